/*
 * Maps Qt keys and modifiers to the windows' key codes and shift state; Qt's letter and digit keys
 * already equal their capital-letter and digit character codes, so they pass through unchanged.
 */
#include "keytable.h"

#include <QKeyEvent>

namespace kv::ui {

int vbKeyCode(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;
    // Function keys count up from 112, relying on Qt's F1 to F16 values being consecutive: F5
    // gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F16) return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;  // Shift+Tab: Tab with the Shift state
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Minus: return 189;
    case Qt::Key_Period: return 190;
    default: return 0;
    }
}

int vbShiftState(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

int vbShiftState(const QKeyEvent* e) {
    // Backtab adds 1 even when no Shift modifier is reported; the OR keeps it 1 when Shift is also
    // set, so Shift+Backtab gives 1, not 2.
    return vbShiftState(e->modifiers()) | (e->key() == Qt::Key_Backtab ? 1 : 0);
}

}  // namespace kv::ui
