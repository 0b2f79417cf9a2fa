/*
 * A modal filter dialog that collects a period and an insurance number for the settlement list.
 * GetTimeScope creates the dialog on the stack and seeds its pickers and text box from the
 * caller's values. In strict mode with a database present, it caps both pickers at the end of the
 * server's current day, then runs the dialog. ok() validates the controls, copies them into the
 * member fields and sets mblnOK. Only then does GetTimeScope write them back to the caller's
 * references. An event filter on every child steers Enter through the fields in a fixed order and
 * swallows apostrophes.
 */
#include "frm医保结算查找.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/ui/datepicker.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "shared/globals.h"

namespace kv::settlements {

namespace {
// Both pickers show and edit seconds, so a period can end at 23:59:59, the cap that strict mode
// sets.
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

frm医保结算查找::frm医保结算查找(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm医保结算查找"));
    setWindowTitle(QStringLiteral("结算过滤"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    imgIcon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    fraScope_ = new QGroupBox(QStringLiteral("时间范围"), this);
    fraScope_->setObjectName(QStringLiteral("fraScope"));
    auto* lblTimeStart = new QLabel(QStringLiteral("开始时间(&B)"), fraScope_);
    lblTimeStart->setObjectName(QStringLiteral("lblTimeStart"));
    auto* lblTimeStop = new QLabel(QStringLiteral("结束时间(&E)"), fraScope_);
    lblTimeStop->setObjectName(QStringLiteral("lblTimeStop"));
    auto* lbl医保号 = new QLabel(QStringLiteral("医保号(&A)"), fraScope_);
    lbl医保号->setObjectName(QStringLiteral("lbl医保号"));
    dtpBegin_ = new ui::DatePicker(kFormat, fraScope_);
    dtpBegin_->setObjectName(QStringLiteral("dtpBegin"));
    dtpEnd_ = new ui::DatePicker(kFormat, fraScope_);
    dtpEnd_->setObjectName(QStringLiteral("dtpEnd"));
    for (QDateTimeEdit* d : {dtpBegin_, dtpEnd_}) {
        d->setCalendarPopup(true);
        d->setMinimumWidth(170);
    }
    txt医保号_ = new QLineEdit(fraScope_);
    txt医保号_->setObjectName(QStringLiteral("txt医保号"));
    ui::setTextRule(txt医保号_, ui::noApostropheRule());  // pasted as typed
    lblTimeStart->setBuddy(dtpBegin_);
    lblTimeStop->setBuddy(dtpEnd_);
    lbl医保号->setBuddy(txt医保号_);

    auto* grid = new QGridLayout(fraScope_);
    grid->addWidget(lblTimeStart, 0, 0);
    grid->addWidget(dtpBegin_, 0, 1);
    grid->addWidget(lblTimeStop, 1, 0);
    grid->addWidget(dtpEnd_, 1, 1);
    grid->addWidget(lbl医保号, 2, 0);
    grid->addWidget(txt医保号_, 2, 1);

    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    // Enter belongs to the dialog's key handling, not to a default button.
    for (QPushButton* b : {cmdOK_, cmdCancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    buttons->addStretch();

    auto* main = new QHBoxLayout(this);
    main->addWidget(imgIcon);
    main->addWidget(fraScope_, 1);
    main->addLayout(buttons);

    // The Tab order matches the chain that Enter follows in eventFilter: begin, end, number, OK,
    // Cancel.
    setTabOrder(dtpBegin_, dtpEnd_);
    setTabOrder(dtpEnd_, txt医保号_);
    setTabOrder(txt医保号_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);

    // The dialog sees every key before its controls (the pickers' inner line
    // edits included).  Alt+Down opens a picker's calendar.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

    connect(cmdOK_, &QPushButton::clicked, this, [this] { ok(); });
    connect(cmdCancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// Only key presses are handled here. Returning true consumes the key, so the watched control never
// receives it.
bool frm医保结算查找::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    // The apostrophe is dropped for every watched control, the pickers and buttons included, not
    // only the number box.
    if (k->text() == QStringLiteral("'")) return true;  // never part of the number
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return QDialog::eventFilter(watched, e);
    auto* w = qobject_cast<QWidget*>(watched);
    if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->click();  // Enter on a button presses it
        return true;
    }
    // A picker's keys arrive from its inner line edit. So a control counts as hit when it is the
    // watched widget or an ancestor of it.
    auto inside = [w](QWidget* control) { return w == control || (w && control->isAncestorOf(w)); };
    // Enter steps begin to end to OK. On the number box it falls to the generic next-field step
    // below.
    if (inside(dtpBegin_)) {
        dtpEnd_->setFocus(Qt::TabFocusReason);
    } else if (inside(dtpEnd_)) {
        cmdOK_->setFocus(Qt::TabFocusReason);
    } else if (gobjCommFun) {
        gobjCommFun->PressKey(9);
    } else {
        focusNextChild();
    }
    // Enter is always consumed, so it never closes the dialog through a default button.
    return true;
}

void frm医保结算查找::ok() {
    // A rejected period leaves the member fields and mblnOK untouched and keeps the dialog open.
    // Equal begin and end times pass.
    if (dtpBegin_->dateTime() > dtpEnd_->dateTime()) {
        ui::MsgBox(QStringLiteral("开始时间大于结束时间了。"), ui::vbExclamation, gstrSysName, this);
        return;
    }
    mdatBegin = dtpBegin_->dateTime();
    mdatEnd = dtpEnd_->dateTime();
    // The number is stored trimmed and upper-cased, e.g. " ab12 " becomes "AB12"; an empty box
    // gives an empty filter.
    mstrCard = txt医保号_->text().trimmed().toUpper();
    mblnOK = true;
    accept();
}

bool frm医保结算查找::GetTimeScope(QDateTime& datBegin, QDateTime& datEnd, QString& strCard, QWidget* frmOwner,
                                   const QString& strCaption, bool& blnStrict) {
    frm医保结算查找 dlg(frmOwner);
    dlg.setWindowModality(Qt::ApplicationModal);
    if (!strCaption.isEmpty()) dlg.setWindowTitle(strCaption);
    dlg.dtpBegin_->setDateTime(datBegin);
    dlg.dtpEnd_->setDateTime(datEnd);
    dlg.txt医保号_->setText(strCard);
    // The cap applies only when a database object exists, so strict mode does nothing without one.
    // Because the caller's values are set first, QDateTimeEdit pulls a later seeded time back to
    // the cap.
    if (blnStrict && gobjDatabase) {
        const QDateTime latest(gobjDatabase->Currentdate().date(), QTime(23, 59, 59));
        dlg.dtpBegin_->setMaximumDateTime(latest);
        dlg.dtpEnd_->setMaximumDateTime(latest);
    }
    // Cancel or closing the window leaves this false, so the caller's references keep their old
    // values.
    dlg.mblnOK = false;
    ui::execModal(dlg);
    if (dlg.mblnOK) {
        datBegin = dlg.mdatBegin;
        datEnd = dlg.mdatEnd;
        strCard = dlg.mstrCard;
    }
    return dlg.mblnOK;
}

}  // namespace kv::settlements
