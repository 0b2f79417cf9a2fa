/*
 * Turns a key press into the character code a box's key filter sees, and judges codes and texts
 * for the number boxes.
 */
#include "keyascii.h"

#include <QKeyEvent>
#include <algorithm>

namespace kv::ui {

int keyAscii(const QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return 0;
    default:
        break;
    }
    const QString t = e->text();
    if (t.isEmpty()) return 0;
    // Only the first character counts; a DEL character gives 0, as Delete does above.
    const char16_t c = t.at(0).unicode();
    return c == 0x7F ? 0 : int(c);
}

bool digitKeyRefused(int keyAscii) { return !(keyAscii == 8 || (keyAscii >= '0' && keyAscii <= '9')); }

bool amountKeyRefused(int keyAscii, const QString& text) {
    // A second point is refused; a first one passes here although digitKeyRefused would refuse it.
    if (keyAscii == '.') return text.contains(u'.');
    return digitKeyRefused(keyAscii);
}

bool isDigits(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace kv::ui
