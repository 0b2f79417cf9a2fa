#pragma once
// The pop-up list of kvDatabase.ShowSQLSelect: a borderless list of a
// statement's rows placed at an anchor.  The list takes the keys from the
// moment it shows (Up, Down, Page keys, type-ahead): Enter or a double-click
// chooses the current row; Esc or a click outside closes it without a
// choice, and that click does nothing else.
#include <QDialog>

#include "platform/core/recordset.h"

class QTableView;

namespace kv::comlib {

class SqlSelectPopup : public QDialog {
public:
    SqlSelectPopup(const RecordsetPtr& rows, const QString& title, QWidget* parent = nullptr);
    QTableView* list() const { return list_; }
    // The chosen row (1-based), 0 when nothing was chosen.
    int chosen() const { return chosen_; }
    void choose();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QTableView* list_;
    int chosen_ = 0;
};

}  // namespace kv::comlib
