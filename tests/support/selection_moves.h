#pragma once
// The operator's moves in an item view, as one table every window's list
// test walks: each move starts from a row the operator clicked and names the
// row highlighted afterwards.  Rows are positions in the view's visual order
// (for a flat list the model's rows; an expanded tree lists its nodes as
// shown).  The view needs at least three rows, all in sight.
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QString>
#include <functional>
#include <vector>

class QAbstractItemView;

namespace kv::test {

struct SelectionMove {
    const char* name;
    int from;  // the row clicked first
    std::function<void(QAbstractItemView*)> act;
    int now;   // the row highlighted afterwards
};

// Click on a row, click on empty space, Ctrl+Space, Down, Up, Home, End,
// PageDown and type-ahead over `rows` rows; `typed` is typed on the view
// from row 0 and highlights row `typedRow`.  In a table (`cells`) Home and
// End move along the row's cells and keep the row.
std::vector<SelectionMove> selectionMoves(int rows, const QString& typed, int typedRow, bool cells = false);

// The view's rows in visual order.
std::vector<QPersistentModelIndex> visualRows(const QAbstractItemView* view);
// A left click on the centre of a row, and on the view's empty space below
// the rows.
void clickRow(QAbstractItemView* view, int row);
void clickEmptySpace(QAbstractItemView* view);
// The visual position of the highlighted row (the current row when it is
// selected); -1 when no row is highlighted.
int highlightedRow(const QAbstractItemView* view);

}  // namespace kv::test
