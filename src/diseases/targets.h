#pragma once
// What the disease dialogs write into the window that opened them: each
// target is a small interface of that window, so a dialog never reaches into
// another window's controls.
#include <QString>
#include <QStringList>

namespace kv::diseases {

// The catalogue window's disease list, as the editor updates it after a save.
// Columns are name, short code, kind, "有"/"" and the cap text.
class DiseaseListTarget {
public:
    virtual ~DiseaseListTarget() = default;
    // A new row "K" + id with the code as its text, not selected.
    virtual void appendDisease(long id, const QString& code, const QStringList& columns) = 0;
    // The selected row takes the code and the columns.
    virtual void updateSelectedDisease(const QString& code, const QStringList& columns) = 0;
    // The list is read again (the edited disease is gone).
    virtual void refreshDiseases() = 0;
};

// The catalogue window's disease list, as the find dialog steps through it.
class DiseaseFindTarget {
public:
    virtual ~DiseaseFindTarget() = default;
    // Selects and shows the first row of that disease; false when the list
    // has no such row.
    virtual bool selectDisease(long id) = 0;
};

// One entry of the editor's special-item lists, as the picker writes it.
struct SpecialItemEntry {
    long id = 0;
    QString code;
    QString name;
    QString strength;  // charge items only (规格)
    QString nature;  // "1-允许", "2-排斥", "0-不限"
};

// The editor's two special-item lists, as the picker appends to them.
class SpecialItemTarget {
public:
    virtual ~SpecialItemTarget() = default;
    // Appends the entries not listed yet to the charge items (明细) or the
    // payment big classes; returns how many were added.
    virtual int appendSpecialItems(bool 明细, const std::vector<SpecialItemEntry>& entries) = 0;
};

}  // namespace kv::diseases
