#include "memobox.h"

#include <QTextCursor>

namespace kv::classes {

MemoBox::MemoBox(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, &MemoBox::clip);
}

void MemoBox::setText(const QString& text) {
    setPlainText(text.left(maxLength_));
}

void MemoBox::setMaxLength(int n) {
    maxLength_ = n;
    clip();
}

// Cuts the text back to the maximum, keeping the cursor where it was (or at
// the new end).
void MemoBox::clip() {
    const QString t = toPlainText();
    if (t.size() <= maxLength_) return;
    const int position = textCursor().position();
    QSignalBlocker block(this);
    setPlainText(t.left(maxLength_));
    QTextCursor c = textCursor();
    c.setPosition(std::min(position, maxLength_));
    setTextCursor(c);
}

}  // namespace kv::classes
