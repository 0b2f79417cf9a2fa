/*
 * A modeless find dialog that looks up 保险病种 rows of the class in lng险类 whose code or name contains
 * the typed text, then moves the target's selection from one matched ID to the next. The Find
 * button has two modes, kept in its "Tag" property. "0" means the next click runs a new query. "1"
 * means the next click steps through matches_. The first query that finds rows switches the button
 * to "1", and reset() and closing() switch it back to "0". The event filter turns Enter into a
 * focus move, drops apostrophe keystrokes, and selects the whole text when the box gets focus.
 */
#include "frm病种查找.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "targets.h"

namespace kv::diseases {

frm病种查找::frm病种查找(QWidget* owner, DiseaseFindTarget* target) : ui::FormDialog(owner), target_(target) {
    ui::Forms::add(this);
    setObjectName(QStringLiteral("frm病种查找"));
    setWindowTitle(QStringLiteral("查找"));
    setModal(false);
    auto* lbl = new QLabel(QStringLiteral("内容"));
    lbl->setObjectName(QStringLiteral("lbl内容"));
    txt内容_ = new QLineEdit;
    txt内容_->setObjectName(QStringLiteral("txt内容"));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    cmdFind_ = new QPushButton(QStringLiteral("查找(&F)"));
    cmdFind_->setObjectName(QStringLiteral("cmdFind"));
    cmdFind_->setProperty("Tag", QStringLiteral("0"));
    // Enter never presses a button: the event filter turns it into a focus move instead.
    cmdFind_->setAutoDefault(false);
    cmd取消_ = new QPushButton(QStringLiteral("取消(&C)"));
    cmd取消_->setObjectName(QStringLiteral("cmd取消"));
    cmd取消_->setAutoDefault(false);
    auto* top = new QHBoxLayout;
    top->addWidget(lbl);
    top->addWidget(txt内容_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdFind_);
    buttons->addWidget(cmd取消_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(line);
    layout->addLayout(buttons);
    setFixedSize(320, 110);
    connect(cmdFind_, &QPushButton::clicked, this, &frm病种查找::find);
    connect(cmd取消_, &QPushButton::clicked, this, &QWidget::close);
    setEscapeButton(cmd取消_);
    // The filter is installed on all three controls, so Enter and apostrophe handling apply
    // whichever control has focus.
    for (QWidget* w : {static_cast<QWidget*>(txt内容_), static_cast<QWidget*>(cmdFind_), static_cast<QWidget*>(cmd取消_)})
        w->installEventFilter(this);
}

// Puts the button back into search mode but keeps matches_ and current_; closing() clears those.
void frm病种查找::reset() {
    cmdFind_->setProperty("Tag", QStringLiteral("0"));
    cmdFind_->setText(QStringLiteral("查找(&F)"));
}

void frm病种查找::find() {
    const ui::WorkInProgress work(this);
    // Leading and trailing spaces are trimmed and the text is uppercased, so " ab " becomes "AB".
    // The text is only used when a new search runs: while Tag is "1", editing the box does not
    // change the matches.
    const QString text = txt内容_->text().trimmed().toUpper();
    if (cmdFind_->property("Tag").toString().toInt() != 0) {
        // Steps to the next match. Past the end, the operator is asked whether to restart, with No
        // as the default. For example, with 3 matches and current_ at 2, the step gives 3, so the
        // question is shown. Yes wraps to 0; No returns to search mode so the next click queries
        // again.
        ++current_;
        if (current_ >= matches_.size()) {
            if (ui::MsgBox(QStringLiteral("你需要从头开始查找吗？"), ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2,
                           gstrSysName, this) == ui::vbNo) {
                txt内容_->setFocus();
                reset();
                return;
            }
            current_ = 0;
        }
    } else {
        // The text is the operator's: its apostrophes are doubled.
        QString literal = text;
        literal.replace(u'\'', QStringLiteral("''"));
        gstrSQL = QStringLiteral(" Select ID From 保险病种 ") + QStringLiteral(" Where (编码 Like '%") + literal +
                  QStringLiteral("%' Or 名称 Like '%") + literal + QStringLiteral("%') And 险类=") +
                  QString::number(lng险类);
        RecordsetPtr rs;
        // If the query fails, the dialog's mode and matches stay as they were.
        if (!withErrCenter([&] { OpenRecord(rs, QStringLiteral("获取查找记录集")); })) return;
        std::vector<long> found;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) found.push_back(rs->value(0).toLong());
        // With no rows, Tag stays "0", so the next click searches again.
        if (found.empty()) {
            ui::MsgBox(QStringLiteral("没有找到任何记录，请重输！"), ui::vbInformation, gstrSysName, this);
            txt内容_->setFocus();
            return;
        }
        matches_ = std::move(found);
        current_ = 0;
        cmdFind_->setProperty("Tag", QStringLiteral("1"));
        cmdFind_->setText(QStringLiteral("下一条(&N)"));
    }
    // current_ is in range here: matches_ is only filled when non-empty, and stepping wraps or
    // resets at the end.
    if (target_) target_->selectDisease(matches_[current_]);
}

bool frm病种查找::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
        // Apostrophe keystrokes are swallowed, so one can only reach the text box by pasting.
        if (ke->text() == QStringLiteral("'")) return true;
    }
    // Selecting all is queued with a zero timer, so it runs from the event loop after the focus
    // change has been handled.
    if (watched == txt内容_ && e->type() == QEvent::FocusIn)
        QTimer::singleShot(0, txt内容_, [edit = txt内容_] { gobjControl->TxtSelAll(edit); });
    return QDialog::eventFilter(watched, e);
}

// The dialog's result is ignored; every close drops the matches and returns to search mode.
void frm病种查找::closing(int) {
    matches_.clear();
    current_ = 0;
    reset();
}

}  // namespace kv::diseases
