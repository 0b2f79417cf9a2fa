#pragma once
// A text box of several lines with a maximum length, for the editors'
// description boxes: it wraps at the box's width, scrolls when the text is
// longer than the box, and keeps at most maxLength() characters, however the
// text arrives (typed, pasted or set).
#include <QPlainTextEdit>

namespace kv::classes {

class MemoBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoBox(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text);
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n);

private:
    void clip();

    int maxLength_ = 32767;
};

}  // namespace kv::classes
