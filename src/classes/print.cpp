// Printing, preview and Excel output of the class window's two grids.
#include "classwindow.h"
#include "listview.h"

namespace kv::classes {

void frm医保类别::printSetup() {}

void frm医保类别::PrintGrids(int) {
    // With no class listed there is nothing to print.
    if (lvwKind_S_->selectedIndex() < 0) return;
}

}  // namespace kv::classes
