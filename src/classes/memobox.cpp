/*
 * Wraps at the box width, scrolls vertically only as needed, and lets Tab move the focus instead
 * of typing a tab.
 */
#include "memobox.h"

namespace kv::classes {

MemoBox::MemoBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
}

}  // namespace kv::classes
