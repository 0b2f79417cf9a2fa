/*
 * Builds the 下载上传 dialog and drives the catalogue query from a one-shot timer and two buttons. The
 * 10 ms timer stops itself and calls action once the event loop runs. 中断 turns its caption into 开始
 * and enables 退出; 开始 turns it back, disables 退出 and runs action again. 退出 and Esc reject the
 * dialog, which canClose allows only while 退出 is enabled.
 */
#include "frmLoad.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "platform/centre/centre.h"
#include "platform/comlib/comlib.h"
#include "platform/ui/forms.h"
#include "platform/ui/workinprogress.h"

namespace kv::items {

namespace {
// Twips to pixels at 15 twips a pixel, rounding up from 8 twips: px(5400) = 5407/15 = 360, px(240)
// = 247/15 = 16.
constexpr int px(int twips) { return (twips + 7) / 15; }
}  // namespace

frmLoad::frmLoad(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frmLoad"));
    setWindowTitle(QStringLiteral("下载上传"));
    setFixedSize(px(5400), px(2200));
    ui::Forms::add(this);
    lbTip_ = new QLabel(this);
    lbTip_->setObjectName(QStringLiteral("lbTip"));
    lbTip_->setGeometry(px(240), px(240), px(4900), px(300));
    pg_ = new QProgressBar(this);
    pg_->setObjectName(QStringLiteral("pg"));
    pg_->setGeometry(px(240), px(700), px(4900), px(300));
    pg_->setTextVisible(false);
    command1_ = new QPushButton(QStringLiteral("中断"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command1_->setGeometry(px(2520), px(1450), px(1200), px(400));
    command2_ = new QPushButton(QStringLiteral("退出"), this);
    command2_->setObjectName(QStringLiteral("Command2"));
    command2_->setGeometry(px(3900), px(1450), px(1200), px(400));
    command2_->setEnabled(false);
    // Without autoDefault, Enter presses neither button.
    for (QPushButton* b : {command1_, command2_}) b->setAutoDefault(false);
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(10);
    connect(timer1_, &QTimer::timeout, this, [this] {
        // Stopping first makes the timer fire once, so the query runs a single time after
        // construction.
        timer1_->stop();
        action();
    });
    connect(command1_, &QPushButton::clicked, this, [this] {
        // The caption is the button's state: 中断 means the work may be interrupted, anything else
        // means start again.
        if (command1_->text() == QStringLiteral("中断")) {
            bCut = true;
            command1_->setText(QStringLiteral("开始"));
            command2_->setEnabled(true);
        } else {
            bCut = false;
            command1_->setText(QStringLiteral("中断"));
            command2_->setEnabled(false);
            action();
        }
    });
    connect(command2_, &QPushButton::clicked, this, [this] { reject(); });
    setEscapeButton(command2_);
    timer1_->start();
}

bool frmLoad::canClose(int) { return command2_->isEnabled(); }

void frmLoad::action() {
    // The centre call holds the window; 中断 is the work's own button.
    const ui::WorkInProgress work(this, {command1_});
    // The output text starts as the centre's blank output; the call fills it and rows.
    QString text = centre::blankOutput();
    Variant rows;
    try {
        centre::Client().of_mitem_query(QStringLiteral("2"), QStringLiteral("0"),
                                        QStringLiteral(">to_date('20120101','yyyymmdd')"),
                                        QStringLiteral("<to_date('20120327','yyyymmdd')"), text, rows);
    } catch (const Error& e) {
        // The window shows nothing of the call, failures included.
        comlib::setCurrentError(e);
    }
}

}  // namespace kv::items
