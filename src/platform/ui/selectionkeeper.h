#pragma once
// The highlighted item of an item view stays highlighted against the
// operator's input, as on the host's controls: a click on empty space (below
// the rows, beside the items) only takes the focus, and neither Ctrl+click on
// the highlighted item nor Ctrl+Space takes its highlight away.  For views
// that act on "the highlighted item" and are not the list view (which keeps
// its selection itself): trees, grid selectors.
//
//   kv::ui::keepSelection(tree);
class QAbstractItemView;

namespace kv::ui {

void keepSelection(QAbstractItemView* view);

}  // namespace kv::ui
