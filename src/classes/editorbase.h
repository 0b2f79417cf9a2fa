#pragma once
// What the class and centre editors share: the boxes with their labels, the
// three buttons, the key handling of the boxes (Enter moves on, the number
// box takes digits only, entering a box selects its text) and the question
// on closing when something was changed.
#include "platform/ui/formbase.h"
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv::classes {

class EditorBase : public ui::FormDialog {
    Q_OBJECT
public:
    explicit EditorBase(QWidget* parent = nullptr);

    // Box i: a QLineEdit, or a MemoBox for a box of several lines.
    QWidget* txtEdit(int i) const { return i >= 0 && i < int(boxes_.size()) ? boxes_[size_t(i)] : nullptr; }
    QString boxText(int i) const;
    void setBoxText(int i, const QString& text);
    QLabel* lblEdit(int i) const { return i >= 0 && i < int(labels_.size()) ? labels_[size_t(i)] : nullptr; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QPushButton* cmdHelp() const { return cmdHelp_; }
    bool result() const { return result_; }

protected:
    struct Box {
        QString label;
        int maxLength;
        bool digitsOnly;
        bool imeOpen;
        bool multiLine = false;
        QString refusal{};  // a number box's message, also for a pasted text that is no number
    };
    // Creates box i (objectName "txtEdit(i)") with its label inside `host`;
    // `height` in twips (one line: 300).
    QWidget* addBox(QWidget* host, const Box& box, int labelX, int boxX, int y, int width, int height = 300);
    QPushButton* addButton(const QString& name, const QString& caption, int x, int y);
    void wireButtons();

    // The box text passes the common text check (unless it is the text
    // setBoxText put there) and, when `required`, is not empty; otherwise
    // the box has the focus and false is returned.
    bool boxIsValid(int i, bool required);
    void showWarning(const QString& text, int focusBox, bool selectText);

    // 确定: the editor's checks, then its save; it closes once both have
    // ended, with result() true.
    void ok();
    virtual bool IsValid() = 0;
    virtual bool SaveData() = 0;
    // Unsaved edits ask before any close but 确定.
    bool canClose(int result) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

    void selectBoxText(int i);

    std::vector<QWidget*> boxes_;
    std::vector<QLabel*> labels_;
    std::vector<Box> boxTypes_;
    std::vector<QString> stored_;  // what setBoxText put in each box
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdHelp_ = nullptr;
    bool result_ = false;
    bool changed_ = false;  // no input sets it: the editors close without asking
};

// Twips to pixels (15 twips per pixel).
constexpr int px(int twips) {
    return (twips + 7) / 15;
}

}  // namespace kv::classes
