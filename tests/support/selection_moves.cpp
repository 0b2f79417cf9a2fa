/*
 * Drives and reads item views by visual row position. `visualRows` walks the model depth-first
 * from the root index, taking column 0 of each row and descending only into the expanded nodes of
 * a tree view. `clickRow` and `highlightedRow` both go through that list, so a position means the
 * same row to both. `selectionMoves` builds the table of moves, each with its starting row and
 * expected result.
 */
#include "selection_moves.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <QTreeView>

#include "platform/ui/selectionkeeper.h"
#include "test_support.h"

namespace kv::test {

std::vector<QPersistentModelIndex> visualRows(const QAbstractItemView* view) {
    std::vector<QPersistentModelIndex> rows;
    const QAbstractItemModel* model = view->model();
    const auto* tree = qobject_cast<const QTreeView*>(view);
    // A view that is not a `QTreeView` never descends, so only the root's direct rows are listed.
    const std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            rows.emplace_back(i);
            if (tree && tree->isExpanded(i)) walk(i);
        }
    };
    walk(view->rootIndex());
    return rows;
}

void clickRow(QAbstractItemView* view, int row) {
    const std::vector<QPersistentModelIndex> rows = visualRows(view);
    // A position outside the list does nothing: there is no click and no failure.
    if (row < 0 || row >= int(rows.size())) return;
    // Scrolling first puts the row in the viewport, so its `visualRect` centre is a point on
    // screen.
    view->scrollTo(rows[std::size_t(row)]);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(rows[std::size_t(row)]).center());
    QApplication::processEvents();
}

void clickEmptySpace(QAbstractItemView* view) {
    QWidget* vp = view->viewport();
    // The click lands 3 px inside the bottom-right corner. If a row covers that point, a failure
    // is recorded, but the click still goes ahead.
    const QPoint empty(vp->width() - 3, vp->height() - 3);
    if (view->indexAt(empty).isValid()) ADD_FAILURE() << "the rows fill the view: no empty space to click";
    QTest::mouseClick(vp, Qt::LeftButton, {}, empty);
    QApplication::processEvents();
}

int highlightedRow(const QAbstractItemView* view) {
    const QModelIndex h = ui::highlightedIndex(view);
    if (!h.isValid()) return -1;
    // The highlighted index may be in any column, while `visualRows` holds only column-0 indices,
    // so it is compared through its column-0 sibling.
    const QModelIndex first = h.sibling(h.row(), 0);
    const std::vector<QPersistentModelIndex> rows = visualRows(view);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == first) return int(i);
    return -1;
}

std::vector<SelectionMove> selectionMoves(int rows, const QString& typed, int typedRow, bool cells) {
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        return [k, m](QAbstractItemView* v) {
            QTest::keyClick(v, k, m);
            QApplication::processEvents();
        };
    };
    // With `rows` = 5, `last` is 4. End from row 0 expects row 4 in a list, but row 0 in a table.
    // PageDown expects `last` because every row is in sight.
    const int last = rows - 1;
    return {
        {"click on a row", 0, [](QAbstractItemView* v) { clickRow(v, 2); }, 2},
        {"click on empty space", 1, [](QAbstractItemView* v) { clickEmptySpace(v); }, 1},
        {"Ctrl+Space", 1, key(Qt::Key_Space, Qt::ControlModifier), 1},
        {"Down", 0, key(Qt::Key_Down), 1},
        {"Up", 2, key(Qt::Key_Up), 1},
        {"Home", 2, key(Qt::Key_Home), cells ? 2 : 0},
        {"End", 0, key(Qt::Key_End), cells ? 0 : last},
        {"PageDown", 0, key(Qt::Key_PageDown), last},
        {"type-ahead", 0, [typed](QAbstractItemView* v) { typeText(v, typed); }, typedRow},
    };
}

}  // namespace kv::test
