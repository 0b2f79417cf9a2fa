/*
 * Shared base of the class editors' dialogs. addBox creates numbered label and box pairs, keeping
 * each box's Box rules in vectors indexed by position. wireButtons connects 确定, 取消 and 帮助 once the
 * subclass has made them. ok runs the subclass's IsValid and then SaveData, and accepts only when
 * both succeed. setBoxText remembers each loaded text, so boxIsValid skips the length check for
 * text left untouched. The event filter, installed on boxes, buttons and check boxes, consumes
 * Enter and selects a box's text when it gains focus.
 */
#include "editorbase.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "memobox.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/globals.h"

namespace kv::classes {

EditorBase::EditorBase(QWidget* parent) : ui::FormDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

QWidget* EditorBase::addBox(QWidget* host, const Box& box, int labelX, int boxX, int y, int width, int height) {
    // The new box's index is its position in boxes_, labels_ and boxTypes_, which all grow
    // together below, and it also numbers the object names.
    const int i = int(boxes_.size());
    auto* label = new QLabel(box.label, host);
    label->setObjectName(QStringLiteral("lblEdit(%1)").arg(i));
    label->move(px(labelX), px(y + 60));
    label->adjustSize();
    QWidget* edit = nullptr;
    if (box.multiLine)
        edit = new MemoBox(host);
    else
        edit = new QLineEdit(host);
    // Typing stops at the box's length, a longer text however it came is
    // refused by 确定's text check, and the number box takes digits only.
    ui::TextRule rule = box.digitsOnly ? ui::digitsRule(box.maxLength, true, box.refusal, gstrSysName) : ui::TextRule{};
    // The limit is set in both branches, so a plain box also stops typing at maxLength.
    rule.limit = box.maxLength;
    ui::setTextRule(edit, rule);
    edit->setObjectName(QStringLiteral("txtEdit(%1)").arg(i));
    edit->setGeometry(px(boxX), px(y), px(width), px(height));
    label->setBuddy(edit);
    // eventFilter depends on this to select text on focus, to consume Enter and to block
    // non-digits in number boxes.
    edit->installEventFilter(this);
    boxes_.push_back(edit);
    labels_.push_back(label);
    boxTypes_.push_back(box);
    return edit;
}

QPushButton* EditorBase::addButton(const QString& name, const QString& caption, int x, int y) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setGeometry(px(x), px(y), px(1100), px(350));
    // With auto-default off, a focused button does not become the default, so Enter is left to the
    // event filter rather than clicking a button.
    b->setAutoDefault(false);
    b->installEventFilter(this);
    return b;
}

// Must run after cmdOK_, cmdCancel_ and cmdHelp_ exist and after every check box is created,
// because findChildren only finds check boxes that already exist.
void EditorBase::wireButtons() {
    connect(cmdOK_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
    setEscapeButton(cmdCancel_);
    connect(cmdHelp_, &QPushButton::clicked, this, [this] {
        // When gobjComLib is not set, the help button does nothing.
        if (gobjComLib) gobjComLib->ShowHelp(ProductName(), long(winId()), objectName());
    });
    for (QCheckBox* c : findChildren<QCheckBox*>()) c->installEventFilter(this);
}

QString EditorBase::boxText(int i) const {
    QWidget* box = txtEdit(i);
    if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
    if (auto* memo = qobject_cast<MemoBox*>(box)) return memo->text();
    // An index whose widget is neither kind of box yields an empty string.
    return QString();
}

void EditorBase::setBoxText(int i, const QString& text) {
    // A stored text longer than its box is shown whole and, left as it is,
    // goes back whole.
    QWidget* box = txtEdit(i);
    if (i >= 0 && i < int(boxes_.size())) {
        // stored_ grows to the box count on first use; an index out of range records nothing but
        // is still passed on.
        stored_.resize(boxes_.size());
        stored_[size_t(i)] = text;
    }
    if (auto* line = qobject_cast<QLineEdit*>(box)) line->setText(text);
    if (auto* memo = qobject_cast<MemoBox*>(box)) memo->setText(text);
}

void EditorBase::selectBoxText(int i) {
    QWidget* box = txtEdit(i);
    if (auto* line = qobject_cast<QLineEdit*>(box)) line->selectAll();
    if (auto* memo = qobject_cast<MemoBox*>(box)) memo->selectAll();
}

void EditorBase::ok() {
    // The checks and the save hold the editor; it closes once they have ended.
    const ui::WorkInProgress work(this);
    // A failed check leaves the dialog open and result_ unchanged.
    if (!IsValid()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = SaveData();
    QApplication::restoreOverrideCursor();
    if (!saved) return;
    result_ = true;
    // accept is deferred until the work in progress has ended, so the dialog does not close while
    // it is still held.
    ui::WorkInProgress::atEnd(this, [this] { accept(); });
}

bool EditorBase::boxIsValid(int i, bool required) {
    QWidget* box = boxes_[size_t(i)];
    const QString text = boxText(i).trimmed();
    // Only what the operator typed is measured: a text left as it was
    // stored goes back as stored.
    const bool asStored = size_t(i) < stored_.size() && boxText(i) == stored_[size_t(i)];
    // Without gobjCommFun the length check is skipped altogether.
    if (!asStored && gobjCommFun && !gobjCommFun->StrIsValid(text, boxTypes_[size_t(i)].maxLength)) {
        box->setFocus();
        selectBoxText(i);
        return false;
    }
    // Whitespace-only text counts as empty, and the box is cleared before the warning so no spaces
    // remain.
    if (required && text.isEmpty()) {
        setBoxText(i, QString());
        showWarning(QStringLiteral("序号或名称都不能为空。"), i, false);
        return false;
    }
    return true;
}

void EditorBase::showWarning(const QString& text, int focusBox, bool selectText) {
    ui::MsgBox(text, ui::vbExclamation, gstrSysName, this);
    if (focusBox >= 0) {
        if (selectText) selectBoxText(focusBox);
        boxes_[size_t(focusBox)]->setFocus();
    }
}

bool EditorBase::canClose(int result) {
    // Closing is allowed without asking when the dialog is accepted or nothing changed; otherwise
    // it needs Yes, and No is the default button.
    if (result == QDialog::Accepted || !changed_) return true;
    return ui::MsgBox(QStringLiteral("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？"),
                      ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this) == ui::vbYes;
}

bool EditorBase::eventFilter(QObject* watched, QEvent* e) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    auto* memo = qobject_cast<MemoBox*>(watched);
    if (box && e->type() == QEvent::FocusIn) {
        // Entering a box selects its text (and would switch the input method).
        QTimer::singleShot(0, box, [box] {
            if (gobjControl) gobjControl->TxtSelAll(box);
        });
    } else if (memo && e->type() == QEvent::FocusIn) {
        QTimer::singleShot(0, memo, [memo] { memo->selectAll(); });
    } else if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // Return and Enter never reach the focused widget; they are consumed here and
            // PressKey(9) is sent instead.
            if (gobjCommFun) gobjCommFun->PressKey(9);
            return true;
        }
        if (box) {
            const auto it = std::find(boxes_.begin(), boxes_.end(), box);
            // A line edit not found in boxes_ counts as accepting any text.
            const bool digits = it != boxes_.end() && boxTypes_[size_t(it - boxes_.begin())].digitsOnly;
            const QString t = ke->text().toUpper();
            // Only printable non-digit characters are blocked; Backspace and other control keys
            // have no printable text and pass through.
            if (digits && !t.isEmpty() && t.at(0).isPrint() && !(t.at(0) >= u'0' && t.at(0) <= u'9'))
                return true;  // the number box takes digits and Backspace only
        }
    }
    // Every event not consumed above goes on to the usual dialog handling.
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::classes
