/*
 * Builds the account-search dialog and turns what the operator enters into one condition text:
 * five text criteria, a 住院号 and a visit-date range. GetFind reads the server date first; if that
 * fails, no dialog is built. It then sets the range from that date and runs the dialog modally.
 * confirm copies every box into a FindCriteria, lets FindCondition produce the text, sets mblnOK_
 * and accepts, and GetFind hands the text out only when mblnOK_ is set. pickUnit fills the unit
 * box from a picker over 合约单位. eventFilter is installed on the dialog and each child: it turns
 * Enter into Tab, drops apostrophes and screens keys in the 住院号 box.
 */
#include "frm医保帐户查找.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "accountactions.h"
#include "accountsql.h"
#include "platform/ui/keyascii.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/dialogs/frmPubSel.h"
#include "shared/globals.h"

namespace kv::accounts {

using dialogs::svc::px;

namespace {

// This limit is used twice: by the unit box's typing rule and by pickUnit when it writes a chosen
// name. A picked name is therefore held to the same length as a typed one.
constexpr int kUnitLength = 100;  // what the operator may type in the unit box
// These are the labels of txtEdit_[0..4] in order. confirm and eventFilter address the boxes by
// the same index, so reordering here changes which criterion each box feeds.
const char* const kLabels[] = {"卡号(&A)", "医保号(&Y)", "姓名(&N)", "身份证(&R)", "工作单位(&U)"};

}  // namespace

frm医保帐户查找::frm医保帐户查找(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frm医保帐户查找"));
    setWindowTitle(QStringLiteral("查找医保帐户"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(6300), px(3900));

    frame1_ = new QGroupBox(QStringLiteral("查找条件"), this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setGeometry(px(120), px(60), px(4575), px(3720));

    const int rowH = px(300), labelW = px(1150), boxL = px(1350), boxW = px(3060);
    // Rows are 450 apart, with label and box on the same row index i. The unit box (i == 4) is 300
    // narrower to leave room for cmd单位_ at its right.
    for (int i = 0; i < 5; ++i) {
        auto* label = new QLabel(QString::fromUtf8(kLabels[i]), frame1_);
        label->setObjectName(QStringLiteral("lbl说明(%1)").arg(i));
        label->setGeometry(px(120), px(330) + i * px(450), labelW, rowH);
        txtEdit_[i] = new QLineEdit(frame1_);
        txtEdit_[i]->setObjectName(QStringLiteral("txtEdit(%1)").arg(i));
        // No apostrophe and no longer text, however it arrives.
        ui::TextRule rule = ui::noApostropheRule(i == 4 ? kUnitLength : 20);
        rule.lengthChecked = false;
        ui::setTextRule(txtEdit_[i], rule);
        txtEdit_[i]->setGeometry(boxL, px(300) + i * px(450), i == 4 ? boxW - px(300) : boxW, rowH);
        label->setBuddy(txtEdit_[i]);
    }
    cmd单位_ = new QPushButton(QStringLiteral("…"), frame1_);
    cmd单位_->setObjectName(QStringLiteral("cmd单位"));
    // The button starts where the narrowed unit box ends, boxL + boxW - 300, on row 4.
    cmd单位_->setGeometry(boxL + boxW - px(300), px(300) + 4 * px(450), px(300), rowH);

    auto* lb = new QLabel(QStringLiteral("住院号(&Z)"), frame1_);
    lb->setObjectName(QStringLiteral("lb"));
    lb->setGeometry(px(120), px(330) + 5 * px(450), labelW, rowH);
    text1_ = new QLineEdit(frame1_);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(boxL, px(300) + 5 * px(450), boxW, rowH);
    ui::setTextRule(text1_, ui::digitsRule(-1, false));
    lb->setBuddy(text1_);

    auto* lbl就诊时间 = new QLabel(QStringLiteral("就诊时间(&T)"), frame1_);
    lbl就诊时间->setObjectName(QStringLiteral("lbl就诊时间"));
    lbl就诊时间->setGeometry(px(120), px(330) + 6 * px(450), labelW, rowH);
    dtpBegin_ = new ui::DatePicker(QStringLiteral("yyyy-MM-dd"), frame1_);
    dtpBegin_->setObjectName(QStringLiteral("dtpBegin"));
    dtpBegin_->setGeometry(boxL, px(300) + 6 * px(450), px(1400), rowH);
    lbl就诊时间->setBuddy(dtpBegin_);
    auto* lbl至 = new QLabel(QStringLiteral("至"), frame1_);
    lbl至->setObjectName(QStringLiteral("lbl至"));
    lbl至->setGeometry(boxL + px(1450), px(330) + 6 * px(450), px(200), rowH);
    dtpEnd_ = new ui::DatePicker(QStringLiteral("yyyy-MM-dd"), frame1_);
    dtpEnd_->setObjectName(QStringLiteral("dtpEnd"));
    dtpEnd_->setGeometry(boxL + px(1660), px(300) + 6 * px(450), px(1400), rowH);

    cmdOK_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setGeometry(px(4860), px(150), px(1215), px(375));
    cmdCancel_ = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(px(4860), px(600), px(1215), px(375));
    cmdHelp_ = new QPushButton(QStringLiteral("帮助(&H)"), this);
    cmdHelp_->setObjectName(QStringLiteral("cmdHelp"));
    cmdHelp_->setGeometry(px(4860), px(3300), px(1215), px(375));
    // No button becomes default when focused, so Enter is left to eventFilter, which moves focus
    // on instead of pressing a button.
    for (QPushButton* b : {cmdOK_, cmdCancel_, cmdHelp_, cmd单位_}) b->setAutoDefault(false);

    QWidget* order[] = {txtEdit_[0], txtEdit_[1], txtEdit_[2], txtEdit_[3], txtEdit_[4], cmd单位_,
                        text1_,      dtpBegin_,   dtpEnd_,     cmdOK_,      cmdCancel_,  cmdHelp_};
    // Each widget is chained to the next one in the array. This order is the path that Enter,
    // turned into Tab by eventFilter, follows.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(cmdOK_, &QPushButton::clicked, this, &frm医保帐户查找::confirm);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    setEscapeButton(cmdCancel_);
    connect(cmdHelp_, &QPushButton::clicked, this, [this] {
        if (gobjComLib) gobjComLib->ShowHelp(ProductName(), long(winId()), objectName());
    });
    connect(cmd单位_, &QPushButton::clicked, this, &frm医保帐户查找::pickUnit);
    // The begin picker can never be set past the current end date.
    connect(dtpEnd_, &QDateTimeEdit::dateChanged, this, [this](const QDate& d) { dtpBegin_->setMaximumDate(d); });

    installEventFilter(this);
    // The filter goes only on the children that exist at this point. A widget added later gets
    // neither the Enter-as-Tab handling nor the apostrophe block.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    txtEdit_[0]->setFocus();
}

frm医保帐户查找::~frm医保帐户查找() = default;

bool frm医保帐户查找::GetFind(QString& strFind, QWidget* owner) {
    QDate today;
    try {
        CreateServiceComponents();
        today = gobjDatabase->Currentdate().date();
    } catch (const kv::Error& e) {
        ShowError(e.description(), owner);
        return false;
    }
    dialogs::svc::Owned<frm医保帐户查找> dlg(new frm医保帐户查找(owner));
    dlg->setEnd(today);
    // The range opens one month before the server's date. QDate::addMonths moves to the month's
    // last day when the same day does not exist.
    dlg->dtpBegin_->setDate(today.addMonths(-1));
    dlg->mblnOK_ = false;
    ui::execModal(*dlg);
    // On cancel or close mblnOK_ stays false, and strFind is left as it was.
    if (!dlg || !dlg->mblnOK_) return false;
    strFind = dlg->mstrFind_;
    return true;
}

void frm医保帐户查找::setEnd(const QDate& end) {
    dtpEnd_->setDate(end);
    dtpBegin_->setMaximumDate(end);
}

// No criterion is required. Empty boxes go in as empty text, and FindCondition decides what they
// contribute.
void frm医保帐户查找::confirm() {
    FindCriteria c;
    c.卡号 = txtEdit_[0]->text();
    c.医保号 = txtEdit_[1]->text();
    c.姓名 = txtEdit_[2]->text();
    c.身份证 = txtEdit_[3]->text();
    c.工作单位 = txtEdit_[4]->text();
    c.住院号 = text1_->text();
    c.begin = dtpBegin_->date();
    c.end = dtpEnd_->date();
    mstrFind_ = FindCondition(c);
    mblnOK_ = true;
    accept();
}

void frm医保帐户查找::pickUnit() {
    const QString sql = QStringLiteral(" Select ID,上级ID,末级,编码,名称,地址,电话,开户银行,帐号,联系人 From 合约单位") +
                        QStringLiteral(" Start With 上级ID is NULL Connect by Prior ID=上级ID");
    // The picker gets the unit box's current text. If there is no result or no row, the box keeps
    // its text and gets the focus back.
    RecordsetPtr rs = dialogs::frmPubSel::ShowSelect(this, sql, 2, QStringLiteral("工作单位"), false,
                                                     txtEdit_[4]->text(), QString(), true, false);
    if (!rs || rs->eof()) {
        txtEdit_[4]->setFocus();
        return;
    }
    // Only the 名称 column is used. It is selected afterwards so the next keystroke replaces it.
    ui::setLimitedText(txtEdit_[4], rs->value(QStringLiteral("名称")).toText(), kUnitLength);
    dialogs::svc::selectAll(txtEdit_[4]);
}

bool frm医保帐户查找::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            dialogs::svc::pressTab(this);
            return true;
        }
        // A typed apostrophe is swallowed in every filtered widget, on top of each box's text
        // rule.
        if (k->text() == QStringLiteral("'")) return true;
        // The 住院号 box takes digits; Tab, Delete, the arrows and Esc keep their meaning.
        if (watched == text1_) {
            const int key = ui::keyAscii(k);
            if (key != 0 && key != 27 && ui::digitKeyRefused(key)) return true;
        }
    } else if (e->type() == QEvent::FocusIn) {
        // Focus on a criteria box selects its whole text. OpenIme gets true only for 姓名 (index 2)
        // and 工作单位 (index 4).
        for (int i = 0; i < 5; ++i)
            if (watched == txtEdit_[i]) {
                dialogs::svc::selectAll(txtEdit_[i]);
                if (gobjCommFun) gobjCommFun->OpenIme(i == 2 || i == 4);
            }
    }
    return QDialog::eventFilter(watched, e);
}

}  // namespace kv::accounts
