#include "frmIdentifyTAVRYB.h"
#include "guithread.h"

#include "MdlTAVRTB.h"
#include "platform/centre/centre.h"
#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "shared/trace/businesslog.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/patientfiling.h"
#include "shared/texthelpers.h"

#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace kv {
namespace {

const QString kCaption = QStringLiteral("医保卡读取");
constexpr int kIdentityFields = 24;
constexpr int kCardDataFields = 7;

// Twips to pixels (15 twips a pixel).
constexpr int px(int twips) { return (twips + 7) / 15; }

QLabel* caption(QWidget* parent, const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(px(x), px(y), px(w), px(330));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QLabel* valueLabel(QWidget* parent, const char* name, int x, int y, int w) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(px(x), px(y), px(w), px(330));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setTextFormat(Qt::PlainText);  // card data is shown as written, never as markup
    return l;
}

QLineEdit* textBox(QWidget* parent, const char* name, int x, int y, int w) {
    auto* t = new QLineEdit(parent);
    t->setObjectName(QString::fromUtf8(name));
    t->setGeometry(px(x), px(y), px(w), px(330));
    return t;
}

QComboBox* dropDown(QWidget* parent, const char* name, int x, int y, int w) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromUtf8(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setGeometry(px(x), px(y) - 2, px(w), px(330) + 4);
    return c;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int y) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(px(7020), px(y), px(1095), px(450));
    b->setAutoDefault(false);
    return b;
}

// The identity string and the card string are ";"-joined: a ";" inside a
// field travels in its full-width form, so every field keeps its place for
// the filing and for the host.
QString joinedFields(const QStringList& fields) {
    QStringList own;
    own.reserve(fields.size());
    for (const QString& f : fields) own << FullWidthSeparators(f, u";");
    return own.join(u';');
}

}  // namespace

QString IdentityStringOf(const QStringList& identityFields) { return joinedFields(identityFields); }

QString CardStringOf(const QStringList& identityFields) {
    QStringList card = identityFields.mid(0, 8);
    card += identityFields.mid(9);
    return joinedFields(card);
}

QStringList frmIdentifyTAVRYB::VisitTypeItems(int bytType) {
    switch (bytType) {
    case 0: return {QStringLiteral("2-普通门诊"), QStringLiteral("3-慢病门诊")};
    case 1: return {QStringLiteral("4-普通住院")};
    case 2: return {QStringLiteral("2-普通门诊"), QStringLiteral("3-慢病门诊"), QStringLiteral("4-普通住院")};
    case 3: return {QStringLiteral("1-门诊挂号")};
    default: return {};
    }
}

namespace {

int digitsAsNumber(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || text.size() == 0) throw Error(QStringLiteral("类型不匹配"), err::TypeMismatch);
    return n;
}

}  // namespace

int frmIdentifyTAVRYB::BirthYearOf(const QString& idCard) {
    if (idCard.size() == 18) return digitsAsNumber(idCard.mid(6, 4).trimmed());
    // The old 15-character number holds the year's last two digits.
    if (idCard.size() == 15) return 1900 + digitsAsNumber(idCard.mid(6, 2).trimmed());
    return 0;
}

QString frmIdentifyTAVRYB::BirthDateOf(const QString& idCard) {
    if (idCard.size() != 18) return {};
    return idCard.mid(6, 4) + u'-' + idCard.mid(10, 2) + u'-' + idCard.mid(12, 2);
}

frmIdentifyTAVRYB::frmIdentifyTAVRYB(QWidget* parent) : ui::FormDialog(parent) {
    setObjectName(QStringLiteral("frmIdentifyTAVRYB"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(px(8325), px(4110) - px(400));  // client area below the title bar

    com读卡_ = button(this, "Com_读卡", QStringLiteral("读卡"), 300);
    com慢病_ = button(this, "Com_慢病", QStringLiteral("慢病"), 1080);
    com确定_ = button(this, "Com_确定", QStringLiteral("确定"), 1860);
    com退出_ = button(this, "Com_退出", QStringLiteral("退出"), 2640);

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame1_->setGeometry(px(120), px(120), px(6780), px(3480));

    // Rows: left caption and control, right caption and controls.
    const int rowY[6] = {240, 780, 1320, 1860, 2400, 2940};
    constexpr int capL = 60, ctlL = 1140, capR = 3180, ctlR = 4200;
    QWidget* f = frame1_;

    caption(f, QStringLiteral("就诊类型："), capL, rowY[0], 1060);
    comb就诊类型_ = dropDown(f, "Comb_就诊类型", ctlL, rowY[0], 1920);
    caption(f, QStringLiteral("病人年龄："), capR, rowY[0], 1060);
    txt年龄_ = textBox(f, "Txt年龄", ctlR, rowY[0], 420);
    txt出生年月_ = textBox(f, "TXT出生年月", ctlR + 460, rowY[0], 1160);
    comb性别_ = dropDown(f, "Comb_性别", ctlR + 1660, rowY[0], 820);

    caption(f, QStringLiteral("病人姓名："), capL, rowY[1], 1060);
    lab病人姓名_ = valueLabel(f, "Lab病人姓名", ctlL, rowY[1], 1920);
    caption(f, QStringLiteral("个人编号："), capR, rowY[1], 1060);
    lab个人编号_ = valueLabel(f, "Lab个人编号", ctlR, rowY[1], 2480);

    caption(f, QStringLiteral("人员类别："), capL, rowY[2], 1060);
    lab人员类别_ = valueLabel(f, "Lab人员类别", ctlL, rowY[2], 1920);
    caption(f, QStringLiteral("身份证号："), capR, rowY[2], 1060);
    txt身份证号_ = textBox(f, "Txt身份证号", ctlR, rowY[2], 2480);

    caption(f, QStringLiteral("账户余额："), capL, rowY[3], 1060);
    lab账户余额_ = valueLabel(f, "Lab账户余额", ctlL, rowY[3], 1920);
    caption(f, QStringLiteral("行政区域："), capR, rowY[3], 1060);
    lab行政区域_ = valueLabel(f, "Lab行政区域", ctlR, rowY[3], 2480);

    caption(f, QStringLiteral("单位名称："), capL, rowY[4], 1060);
    txt单位名称_ = textBox(f, "Txt单位名称", ctlL, rowY[4], 5540);

    caption(f, QStringLiteral("慢病病种："), capL, rowY[5], 1060);
    txt慢病病种_ = textBox(f, "Txt慢病病种", ctlL, rowY[5], 5540);

    com确定_->setEnabled(false);

    connect(com读卡_, &QPushButton::clicked, this, &frmIdentifyTAVRYB::readCard);
    connect(com慢病_, &QPushButton::clicked, this, &frmIdentifyTAVRYB::approve);
    connect(com确定_, &QPushButton::clicked, this, &frmIdentifyTAVRYB::confirm);
    connect(com退出_, &QPushButton::clicked, this, &QDialog::reject);
    connect(comb就诊类型_, &QComboBox::activated, this, &frmIdentifyTAVRYB::visitTypeChosen);
}

frmIdentifyTAVRYB::~frmIdentifyTAVRYB() = default;

QString frmIdentifyTAVRYB::GetIdentify(std::uint8_t bytType, std::int16_t intInsure, std::int32_t& lng病人ID) {
    Q_UNUSED(intInsure);  // the class in use is gintInsure, set by the caller
    if (!OnGuiThread()) {
        QString identity;
        RunOnGuiThread([&] { identity = GetIdentify(bytType, intInsure, lng病人ID); });
        return identity;
    }
    // The dialog is loaded afresh for every identification and registered
    // among the component's windows while it lives.
    QPointer<frmIdentifyTAVRYB> dlg = new frmIdentifyTAVRYB;
    ui::Forms::add(dlg);
    struct Unload {
        QPointer<frmIdentifyTAVRYB>& p;
        ~Unload() { delete p.data(); }
    } unload{dlg};

    dlg->load(bytType, lng病人ID);
    ui::execModal(*dlg);
    if (!dlg) return {};  // unloaded while open: nothing was confirmed
    lng病人ID = dlg->patientId_;
    return dlg->result_;
}

void frmIdentifyTAVRYB::load(std::uint8_t bytType, std::int32_t lng病人ID) {
    result_.clear();
    patientId_ = lng病人ID;
    cardRead_ = false;
    const QStringList items = VisitTypeItems(bytType);
    comb就诊类型_->clear();
    comb就诊类型_->addItems(items);
    comb就诊类型_->setCurrentIndex(items.isEmpty() ? -1 : 0);
    comb就诊类型_->setEditText(items.isEmpty() ? QString() : items.first());
    comb性别_->clear();
    comb性别_->addItems({QStringLiteral("男"), QStringLiteral("女")});
    comb性别_->setCurrentIndex(0);
    com确定_->setEnabled(false);
}

QChar frmIdentifyTAVRYB::visitType() const {
    const QString text = comb就诊类型_->currentText();
    return text.isEmpty() ? QChar() : text.front();
}

void frmIdentifyTAVRYB::chooseVisitType(int index) {
    comb就诊类型_->setCurrentIndex(index);
    visitTypeChosen(index);
}

void frmIdentifyTAVRYB::visitTypeChosen(int) {
    // A chronic-disease visit waits for its approval; any other type may be
    // confirmed once a card has been read.
    com确定_->setEnabled(visitType() != u'3' && cardRead_);
}

void frmIdentifyTAVRYB::readCard() {
    try {
        // A new read starts without a card: 确定 waits for its outcome.
        cardRead_ = false;
        com确定_->setEnabled(false);
        CallCentreBuffers(&centre::Client::of_readcardinf, QString(), QString());
        if (!centre::isSuccess(gstr返回标志)) {
            ui::MsgBox(gstr返回信息, ui::vbOKOnly, QString(), this);
            return;
        }
        // The card data is read by its field count: cut at its first zero
        // character, its trailing blanks trimmed, it must hold seven fields
        // and nothing after them.  A "|" inside a field cannot be told from a
        // separator, so data of any other shape is refused whole.
        QString text = centre::truncZero(gstr返回数据);
        while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
        const QStringList data = centre::fields(text);
        qsizetype count = data.size();
        while (count > kCardDataFields && data.at(count - 1).trimmed().isEmpty()) --count;
        if (count != kCardDataFields) {
            ui::MsgBox(QStringLiteral("医保卡读取失败：读卡返回的数据应为%1个字段，实际为%"
                                      "2个（字段中含有分隔符“|”或数据不全），"
                                      "无法分辨各字段，没有读入任何内容。\r\n返回的数据：%3")
                           .arg(QString::number(kCardDataFields), QString::number(count), text),
                       ui::vbCritical, gstrSysName, this);
            return;
        }
        // Bytes that are no GBK text cannot be read back as the card holds
        // them: the card is refused, naming the field, and nothing is shown.
        static const char* const names[kCardDataFields] = {"个人编号", "身份证号", "姓名",    "单位名称",
                                                          "人员类别", "账户余额", "行政区域"};
        for (int i = 0; i < kCardDataFields; ++i) {
            if (!data[i].contains(QChar::ReplacementCharacter)) continue;
            ui::MsgBox(QStringLiteral("医保卡读取失败：读卡返回的%1含有不是 GBK 编码的字节，无法读出，"
                                      "没有读入任何内容。")
                           .arg(QString::fromUtf8(names[i])),
                       ui::vbCritical, gstrSysName, this);
            return;
        }
        QWidget* targets[kCardDataFields] = {lab个人编号_, txt身份证号_, lab病人姓名_, txt单位名称_,
                                             lab人员类别_, lab账户余额_, lab行政区域_};
        for (int i = 0; i < kCardDataFields; ++i) {
            if (auto* l = qobject_cast<QLabel*>(targets[i])) l->setText(data[i]);
            else static_cast<QLineEdit*>(targets[i])->setText(data[i]);
        }
        const QString idCard = txt身份证号_->text();
        const int birthYear = BirthYearOf(idCard);
        txt年龄_->setText(birthYear > 0 ? QString::number(QDate::currentDate().year() - birthYear + 1) : QString());
        txt出生年月_->setText(BirthDateOf(idCard));
        cardRead_ = true;
        com确定_->setEnabled(true);
        com确定_->setFocus();
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbCritical, gstrSysName, this);
    }
}

void frmIdentifyTAVRYB::approve() {
    try {
        if (visitType() != u'3') {
            ui::MsgBox(QStringLiteral("病人当前就诊类型不为慢病，请重新选择"), ui::vbOKOnly, QString(), this);
            return;
        }
        CallCentreBuffers(&centre::Client::of_approvetreat, QStringLiteral("3"),
                          lab个人编号_->text() + u'|' + gUserInfo.姓名);
        const bool approved = centre::isSuccess(gstr返回标志);
        if (approved && cardRead_) com确定_->setEnabled(true);
        txt慢病病种_->setText(gstr返回数据);
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbCritical, gstrSysName, this);
    }
}

QStringList frmIdentifyTAVRYB::identityFields(std::int32_t patientId) const {
    QStringList f;
    for (int i = 0; i < kIdentityFields; ++i) f << QString();
    f[1] = lab个人编号_->text();
    f[3] = lab病人姓名_->text();
    f[4] = comb性别_->currentText();
    f[5] = txt出生年月_->text();
    f[6] = txt身份证号_->text();
    f[7] = txt单位名称_->text();
    f[8] = QString::number(patientId);
    f[9] = QStringLiteral("0");
    f[11] = lab人员类别_->text();
    f[13] = QStringLiteral("0");
    f[17] = txt年龄_->text();
    f[20] = QStringLiteral("0");
    return f;
}

void frmIdentifyTAVRYB::confirm() {
    try {
        if (confirmSteps()) accept();
    } catch (const Error& e) {
        try {
            WriteLog(QStringLiteral("验证窗体错误：") + e.description() + QStringLiteral("\r\n") + gstrSQL);
        } catch (const Error&) {
            // The log is a trace: its failure does not hide the real error.
        }
        ui::MsgBox(e.description(), ui::vbInformation, gstrSysName, this);
    }
}

// The confirmation; true when the patient was filed and the dialog may close.
bool frmIdentifyTAVRYB::confirmSteps() {
    const QChar type = visitType();
    if (!type.isDigit()) throw Error(QStringLiteral("类型不匹配"), err::TypeMismatch);
    QString chronic;
    if (type == u'3') {
        const QStringList approval = vb::Split(txt慢病病种_->text(), QStringLiteral("|"));
        if (approval.size() < 5) throw Error(QStringLiteral("下标越界"), err::SubscriptOutOfRange);
        chronic = approval[3] + u'|' + approval[4];
    }

    const QString number = lab个人编号_->text();
    gstrSQL = QStringLiteral("select nvl(当前状态,0) as 状态,顺序号 from 保险帐户 where 险类=") + QString::number(gintInsure)
              + QStringLiteral(" and 医保号='") + SqlText(number) + u'\'';
    RecordsetPtr rs = OpenRecordByPara(
        QStringLiteral("select nvl(当前状态,0) as 状态,顺序号 from 保险帐户 where 险类=[1] and 医保号=[2]"), kCaption,
        Variant(static_cast<long long>(gintInsure)), Variant(number));
    if (rs->recordCount() > 0) {
        rs->moveFirst();
        if (vb::Val(rs->value(QStringLiteral("状态")).toText()) > 0) {
            ui::MsgBox(QStringLiteral("该病人已经在院，不能通过身份验证。"), ui::vbInformation, gstrSysName, this);
            return false;
        }
    }

    // The card verified for this patient, and his name as the hospital
    // held it before the filing below, which may overwrite it with the
    // card's (the name question answered 是).
    // Without a patient the filing finds him through the card's account.
    gVerifiedCard = VerifiedCard{patientId_, lab病人姓名_->text(), QString()};
    RecordsetPtr held =
        patientId_ != 0
            ? OpenRecordByPara(QStringLiteral("select 病人ID,姓名 from 病人信息 where 病人ID=[1]"), kCaption,
                               Variant(static_cast<long long>(patientId_)))
            : OpenRecordByPara(QStringLiteral("select A.病人ID,A.姓名 from 病人信息 A,保险帐户 B where A.病人ID=B.病人ID "
                                              "and B.险类=[1] and B.医保号=[2]"),
                               kCaption, Variant(static_cast<long long>(gintInsure)), Variant(number));
    if (held->recordCount() == 1) {
        held->moveFirst();
        gVerifiedCard.patient = std::int32_t(held->value(0).toLong());
        const Variant& name = held->value(1);
        if (!name.isNothing()) gVerifiedCard.heldName = name.toText();
    }

    const long filed = Save病人信息(0, CardStringOf(identityFields(patientId_)), patientId_, gintInsure);
    // A refused or failed filing has shown its own message; the host's
    // patient stays the one the dialog was opened for.
    if (filed < 1) return false;
    if (gVerifiedCard.patient != std::int32_t(filed)) gVerifiedCard = VerifiedCard{std::int32_t(filed), gVerifiedCard.cardName, QString()};
    patientId_ = std::int32_t(filed);

    result_ = IdentityStringOf(identityFields(patientId_));
    gint就诊类型 = std::int16_t(type.digitValue());
    // The chronic disease belongs to this visit only.
    gstr慢病病种 = type == u'3' ? chronic : QString();
    return true;
}

}  // namespace kv
