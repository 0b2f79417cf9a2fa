#pragma once
// frm查询未对码项目 ("查询未对码项目"): the charge items without a match for
// one insurance class, listed and copied into a new workbook.
#include "platform/ui/formbase.h"

#include "platform/core/recordset.h"

class QPushButton;

namespace kv::ui {
class FlexGrid;
}

namespace kv::items {

// The unmatched rows of `收费细目` for a class, in the order of category
// and code.
QString UnmatchedItemsStatement(int intInsure);

class frm查询未对码项目 : public ui::FormDialog {
    // No Q_OBJECT: moc takes no Chinese class names (nothing here needs it).
public:
    // Loads the list for the class and shows the window modally over the
    // owner.
    static void showMe(QWidget* objParent, std::int16_t intInsure);
    // Writes the rows of rsTemp, from its current row on, into a new
    // workbook (no header; the six columns in order) in the output folder
    // and hands it to the opener.  The workbook's path, "" on a failure
    // (the operator is told why).
    static QString fntoExcel(const RecordsetPtr& rsTemp, QWidget* parent = nullptr);

    frm查询未对码项目(QWidget* parent, std::int16_t intInsure);

    ui::FlexGrid* mshList() const { return mshList_; }
    QPushButton* cmdExcel() const { return cmdExcel_; }
    QPushButton* cmd退出() const { return cmd退出_; }
    void cmdExcel_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    RecordsetPtr query();
    void load();

    std::int16_t intInsure_;
    ui::FlexGrid* mshList_;
    QPushButton* cmdExcel_;
    QPushButton* cmd退出_;
};

}  // namespace kv::items
