#pragma once
// The key codes the windows know (the toolkit's: 13 Enter, 27 Esc, 16 Shift,
// 17 Ctrl, 18 Alt, 37–40 the arrows, 112… the function keys, letters as
// capitals) and the shift state (1 Shift, 2 Ctrl, 4 Alt), from Qt's keys and
// modifiers.  Every control that raises key notifications takes its codes
// from here.
#include <Qt>

class QKeyEvent;

namespace kv::ui {

// The code of a Qt key; 0 for a key without one (Meta, punctuation the
// windows do not name, …).  A 0 is never raised as a key notification.
int vbKeyCode(int qtKey);

// 1 Shift, 2 Ctrl, 4 Alt, added.
int vbShiftState(Qt::KeyboardModifiers modifiers);
// The shift state of a key press: Shift+Tab arrives as Backtab, which is
// Tab with Shift whether or not the modifier came with it.
int vbShiftState(const QKeyEvent* e);

}  // namespace kv::ui
