#pragma once
// The highlighted item of an item view stays highlighted against the
// operator's input, as on the host's controls: a click on empty space (below
// the rows, beside the items) only takes the focus, and neither Ctrl+click on
// the highlighted item nor Ctrl+Space takes its highlight away.  For views
// that act on "the highlighted item" and are not the list view (which keeps
// its selection itself): trees, grid selectors.
//
//   kv::ui::keepSelection(tree);
//
// A window reads "the highlighted item" with highlightedIndex (never the
// current index alone: Ctrl+arrow moves the current item without
// highlighting it) and hears of every move, by mouse, key or type-ahead,
// from the selection model's selectionChanged.
class QAbstractItemView;
class QModelIndex;

namespace kv::ui {

void keepSelection(QAbstractItemView* view);

// The highlighted item: the current index when it is selected, else the
// first selected one; invalid when nothing is highlighted.
QModelIndex highlightedIndex(const QAbstractItemView* view);

}  // namespace kv::ui
