#pragma once
// A text box of several lines, for the editors' description boxes: it wraps
// at the box's width and scrolls when the text is longer than the box.  Its
// length limit is a typing limit like every box's (platform/ui/limitedtext.h):
// a pasted or stored text stays whole, and the editor's check refuses one
// that is too long.
#include <QPlainTextEdit>

namespace kv::classes {

class MemoBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoBox(QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    void setText(const QString& text) { setPlainText(text); }
};

}  // namespace kv::classes
