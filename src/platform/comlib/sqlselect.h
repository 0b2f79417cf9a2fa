#pragma once
// The selector the database object's ShowSQLSelect shows: the rows of one
// statement in a virtualised table, one column per field; the operator takes
// one row with 确定 (or a double-click / Enter) or leaves with 取消.
#include <QDialog>

#include "platform/core/recordset.h"

class QTableView;
class QPushButton;

namespace kv::comlib {

class SqlSelectDialog : public QDialog {
    Q_OBJECT
public:
    SqlSelectDialog(const RecordsetPtr& rows, const QString& title, QWidget* parent = nullptr);

    QTableView* list() const { return list_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    // The 1-based row chosen, 0 while none.
    long chosenRow() const { return chosen_; }
    // Selects the 1-based row as the current one (tests, callers).
    void selectRow(long row);

private:
    void take();

    RecordsetPtr rows_;
    QTableView* list_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    long chosen_ = 0;
};

// A recordset of one row: the fields of `rows` and its row `row` (1-based).
RecordsetPtr singleRow(const RecordsetPtr& rows, long row);

}  // namespace kv::comlib
