#pragma once
// frm科室 ("农合科室对应"): maps the hospital's clinical departments to the
// rural scheme's department codes; each choice is stored at once, replacing
// the department's mappings while they are still as listed.
#include "platform/ui/formbase.h"

#include "platform/core/recordset.h"

class QLineEdit;

namespace kv::ui {
class FlexGrid;
}

namespace kv::items {

class frm科室 : public ui::FormDialog {
    // No Q_OBJECT: moc takes no Chinese class names (nothing here needs it).
public:
    explicit frm科室(QWidget* parent = nullptr);
    // Column widths of the grid.
    void init();

    ui::FlexGrid* msh() const { return msh_; }
    QLineEdit* txt() const { return txt_; }
    // Enter in the editor: the pop-up list of scheme departments and the
    // choice.
    void chooseFromList();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Load科室();
    // The list read again, the current row on the department `id`.
    void reloadAt(const QString& id);
    void PlaceEditor();

    ui::FlexGrid* msh_;
    QLineEdit* txt_;
};

}  // namespace kv::items
