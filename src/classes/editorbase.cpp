#include "editorbase.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/ui/messages.h"
#include "shared/globals.h"

namespace kv::classes {

EditorBase::EditorBase(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
}

QLineEdit* EditorBase::addBox(QWidget* host, const Box& box, int labelX, int boxX, int y, int width) {
    const int i = int(boxes_.size());
    auto* label = new QLabel(box.label, host);
    label->setObjectName(QStringLiteral("lblEdit(%1)").arg(i));
    label->move(px(labelX), px(y + 60));
    label->adjustSize();
    auto* edit = new QLineEdit(host);
    edit->setObjectName(QStringLiteral("txtEdit(%1)").arg(i));
    edit->setGeometry(px(boxX), px(y), px(width), px(300));
    edit->setMaxLength(box.maxLength);
    label->setBuddy(edit);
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
    b->setAutoDefault(false);
    b->installEventFilter(this);
    return b;
}

void EditorBase::wireButtons() {
    connect(cmdOK_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdHelp_, &QPushButton::clicked, this, [this] {
        if (gobjComLib) gobjComLib->ShowHelp(ProductName(), long(winId()), objectName());
    });
    for (QCheckBox* c : findChildren<QCheckBox*>()) c->installEventFilter(this);
}

bool EditorBase::boxIsValid(int i, bool required) {
    QLineEdit* box = boxes_[size_t(i)];
    const QString text = box->text().trimmed();
    if (gobjCommFun && !gobjCommFun->StrIsValid(text, boxTypes_[size_t(i)].maxLength)) {
        box->setFocus();
        box->selectAll();
        return false;
    }
    if (required && text.isEmpty()) {
        box->setText(QString());
        showWarning(QStringLiteral("序号或名称都不能为空。"), i, false);
        return false;
    }
    return true;
}

void EditorBase::showWarning(const QString& text, int focusBox, bool selectText) {
    ui::MsgBox(text, ui::vbExclamation, gstrSysName, this);
    if (focusBox >= 0) {
        QLineEdit* box = boxes_[size_t(focusBox)];
        if (selectText) box->selectAll();
        box->setFocus();
    }
}

void EditorBase::done(int r) {
    if (r != QDialog::Accepted && changed_) {
        const int answer = ui::MsgBox(QStringLiteral("如果你就这样退出的话，所有的修改都不会生效。\r\n是否确认退出？"),
                                      ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this);
        if (answer != ui::vbYes) return;
    }
    QDialog::done(r);
}

bool EditorBase::eventFilter(QObject* watched, QEvent* e) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && e->type() == QEvent::FocusIn) {
        // Entering a box selects its text (and would switch the input method).
        QTimer::singleShot(0, box, [box] {
            if (gobjControl) gobjControl->TxtSelAll(box);
        });
    } else if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            if (auto* button = qobject_cast<QPushButton*>(watched)) {
                button->click();
                return true;
            }
            if (gobjCommFun) gobjCommFun->PressKey(9);
            return true;
        }
        if (box) {
            const auto it = std::find(boxes_.begin(), boxes_.end(), box);
            const bool digits = it != boxes_.end() && boxTypes_[size_t(it - boxes_.begin())].digitsOnly;
            const QString t = ke->text().toUpper();
            if (digits && !t.isEmpty() && t.at(0).isPrint() && !(t.at(0) >= u'0' && t.at(0) <= u'9'))
                return true;  // the number box takes digits and Backspace only
        }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::classes
