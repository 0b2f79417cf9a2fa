#pragma once
// The ways text arrives in a box besides a key at a time: a paste (Ctrl+V,
// Shift+Insert, the box's context menu, the middle button where the window
// system has a selection), a drop and an input method's commit, each as the
// operator makes it, for tables of boxes × ways.
#include <QString>
#include <vector>

class QWidget;

namespace kv::test {

enum class Arrival { Keys, CtrlV, ShiftInsert, ContextMenu, MiddleButton, InputMethod, Drop };

struct ArrivalRow {
    const char* name;
    Arrival how;
};
// Every way; the middle button only where the window system has a
// selection clipboard.
std::vector<ArrivalRow> arrivals();

// `text` arrives in `box` (which has the focus), at the caret or over the
// selection; keys are typed one by one.  Events then run.
void arrive(QWidget* box, Arrival how, const QString& text);

}  // namespace kv::test
