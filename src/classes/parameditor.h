#pragma once
// frm参数: adds a run-time parameter of the class shown in the insurance
// class window, or changes the value of one.
#include "platform/ui/formbase.h"
#include "shared/loadedrows.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::classes {

class frm参数 : public ui::FormDialog {
    // No meta-object: moc takes ASCII class names only.
public:
    explicit frm参数(QWidget* parent = nullptr);

    // 1 adds; any other value modifies (the name box is read-only).
    int md = 1;
    int int序号 = 0;

    // Shows the dialog modally for `md`, with the boxes as the opener set
    // them; a save refreshes the class window's parameter grid.  Refused
    // with a message while the class window shows no class.
    // `stored`: the parameter as the opener read it (ReadStored), which a
    // modify writes over only while it is still so.
    static void Show(int md, const QString& name = QString(), const QString& value = QString(),
                     bool keepStoredValue = false, LoadedRows stored = {});
    // The stored value of parameter `name` of a class and centre.
    static LoadedRows ReadStored(int cls, int centre, const QString& name, const QString& title);

    QLineEdit* Text1() const { return text1_; }
    QLineEdit* Text2() const { return text2_; }
    QPushButton* Command1() const { return command1_; }

private:
    void applyMode();
    void save();
    // Another desk saved or deleted the parameter meanwhile: told, and the
    // dialog and the class window show it as it stands.
    void refused(const QString& name, int cls, int centre);

    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QPushButton* command1_ = nullptr;
    // A masked value: an empty box keeps the stored value.
    bool keepStoredValue_ = false;
    LoadedRows kept_;  // the parameter as the opener read it
};

}  // namespace kv::classes
