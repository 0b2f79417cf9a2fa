#pragma once
// The character code a key press hands a box's key filter (the toolkit's
// KeyPress): the character typed, Enter 13, Esc 27, Backspace 8, and 0 for
// every key that is no character for the box: Tab and Shift+Tab (they move
// the focus), Delete and the arrows (they edit), function keys, modifiers.
// A filter passes a key of code 0 on untouched, so no filter can keep the
// focus in its box or take Delete away from it.
#include <QString>

class QKeyEvent;

namespace kv::ui {

int keyAscii(const QKeyEvent* e);

// The filters of the number boxes; true when the typed character is refused.
// Digits and Backspace pass.
bool digitKeyRefused(int keyAscii);
// Digits, Backspace and one decimal point (none when `text` holds one).
bool amountKeyRefused(int keyAscii, const QString& text);
// Whether a text is a whole number as a number box takes it: digits only,
// at least one (no sign, no blank, no decimal point, no exponent).
bool isDigits(const QString& text);

}  // namespace kv::ui
