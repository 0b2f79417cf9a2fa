// Opening a settlement for correction and loading the dialog.
#include "frmMedicareBalance.h"

#include <QLineEdit>
#include <QPushButton>

#include "interface/clsI_TAVRYB.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/limitedtext.h"
#include "platform/ui/messages.h"
#include "shared/correction/correctionstrings.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"

namespace kv::settlements {

using correction::readAmount;

namespace {

const QString kTitle = QStringLiteral("保险结算管理");

// A null value reads as 0; anything else goes through vb::Val, so non-numeric text gives whatever
// Val makes of it.
long longOf(const Variant& v) {
    return v.isNothing() ? 0 : long(vb::Val(v.toText()));
}

QString textOf(const Variant& v) {
    return v.isNothing() ? QString() : v.toText();
}

// The items of the rows passing `keep`, each the fields given by `fields`
// (host texts, made safe for the string), joined by "||"; `methods` gets
// each item's first field (its method) as stored.
template <class Keep, class Fields>
QString joinRows(const RecordsetPtr& rs, Keep keep, Fields fields, QStringList& methods) {
    // keep and fields read the current row of rs, so both lambdas must capture the same recordset
    // that is walked here.
    QStringList items;
    // methods is emptied even when rs has no rows, so it never keeps items from an earlier load.
    methods.clear();
    if (rs->recordCount() > 0) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            if (!keep()) continue;
            const QStringList f = fields();
            items << correction::joinItem(f);
            methods << f.value(0);
        }
    }
    return correction::joinItems(items);
}

}  // namespace

// Only rows of 性质 1 are read, with null balances turned into 0. A null return means
// withErrCenterValue produced no value, and openSettlement treats that as failure.
RecordsetPtr frmMedicareBalance::Get病人余额(long lng病人ID) {
    auto rs = withErrCenterValue([&] {
        return commands_.OpenRecordByParaLocal(
            QStringLiteral("Select Nvl(费用余额,0) as 费用余额,Nvl(预交余额,0) as 预交余额 From 病人余额 Where 性质=1 And 病人ID=[1]"),
            QStringLiteral("mdlOutExse"), {Variant(lng病人ID)});
    });
    return rs ? *rs : nullptr;
}

// Starts from a default sheet and fills it step by step; any failed step returns false, leaving
// the sheet partly filled. The steps run in order: the pooled-fund step rewrites the insurance
// string read before it, and the deposit step needs the patient found in the payment lines.
bool frmMedicareBalance::openSettlement(long lng结帐ID) {
    correction::BalanceSheet& s = sheet_;
    s = correction::BalanceSheet{};
    s.mlng结帐ID = lng结帐ID;
    const Variant id(lng结帐ID);

    // Fee totals of the settlement.
    if (!withErrCenter([&] {
            // Rows whose 附加标志 is 9 count only toward 误差金额, all others only toward 实收金额.
            RecordsetPtr rs = commands_.OpenRecordByParaLocal(
                QStringLiteral("Select Sum(Decode(Nvl(附加标志, 0), 9, 0, 实收金额)) As 实收金额,") +
                    QStringLiteral("       Sum(Decode(Nvl(附加标志, 0), 9, 实收金额, 0)) As 误差金额") +
                    QStringLiteral(" From 病人费用记录") + QStringLiteral(" Where 记录状态 = 1 And 结帐id = [1]"),
                kTitle, {id});
            // Zero and "0" are set first, so an empty result leaves them rather than earlier
            // values.
            s.mcur实收金额 = Currency();
            s.mstr收费误差 = QStringLiteral("0");
            if (rs->recordCount() > 0) {
                rs->moveFirst();
                s.mcur实收金额 = readAmount(textOf(rs->value(QStringLiteral("实收金额"))));
                s.mstr收费误差 = readAmount(textOf(rs->value(QStringLiteral("误差金额")))).toShortString();
            }
        }))
        return false;

    // Payment lines: the patient, the deposit offset and 收费结算串.
    long patient = 0;
    if (!withErrCenter([&] {
            RecordsetPtr rs = commands_.OpenRecordByParaLocal(
                QStringLiteral("Select a.病人ID,a.记录性质,a.结算方式,a.结算号码,b.性质 结算性质,a.冲预交 ") +
                    QStringLiteral("   From 病人预交记录 a,结算方式 b ") +
                    QStringLiteral("   Where a.记录状态 = 1 And a.结算方式 = B.名称 And 结帐id =[1] "),
                kTitle, {id});
            patient = 0;
            s.mcur冲预交额 = Currency();
            if (rs->recordCount() > 0) {
                rs->moveFirst();
                // The patient is taken from the first payment row only.
                patient = longOf(rs->value(QStringLiteral("病人ID")));
                for (; !rs->eof(); rs->moveNext()) {
                    const long nature = longOf(rs->value(QStringLiteral("记录性质")));
                    // Rows of 记录性质 1 and 11 add to the deposit offset: 冲预交 of 50 and 20 give 70.
                    if (nature == 1 || nature == 11)
                        s.mcur冲预交额 += readAmount(textOf(rs->value(QStringLiteral("冲预交"))));
                }
            }
            // joinRows walks the same recordset again from its first row, keeping rows of 记录性质 3
            // whose method nature is neither 3 nor 4; each kept item carries method, amount and
            // number.
            s.mstr收费结算 = joinRows(
                rs,
                [&] {
                    const long kind = longOf(rs->value(QStringLiteral("结算性质")));
                    return longOf(rs->value(QStringLiteral("记录性质"))) == 3 && kind != 3 && kind != 4;
                },
                [&] {
                    return QStringList{textOf(rs->value(QStringLiteral("结算方式"))),
                                       textOf(rs->value(QStringLiteral("冲预交"))),
                                       textOf(rs->value(QStringLiteral("结算号码")))};
                },
                s.chargeMethods);
        }))
        return false;

    // 保险结算串: the centre's amounts.
    if (!withErrCenter([&] {
            // 现金 rows of the check table are left out of the insurance string.
            RecordsetPtr rs = commands_.OpenRecordByParaLocal(
                QStringLiteral("Select 结算方式,金额 From 医保核对表 Where 结帐id =[1] And 结算方式<>'现金'"), kTitle, {id});
            s.mstr保险结算 = joinRows(
                rs, [] { return true; },
                [&] {
                    return QStringList{textOf(rs->value(QStringLiteral("结算方式"))),
                                       textOf(rs->value(QStringLiteral("金额")))};
                },
                s.insuranceMethods);
        }))
        return false;

    // What the write-back checks again: the check rows and payment lines.
    patient_ = patient;
    // patient_ is set before the check basis is read, so the write-back has both.
    if (!withErrCenter([&] { basis_.read(lng结帐ID, kTitle); })) return false;

    // The pooled fund the charge's other bills already recorded.  The other
    // bills are the checkouts of this class and patient settled under the
    // charge's serial (another class's centre may issue the same serial),
    // each counted once; a checkout whose settlement was reversed is none of
    // them, and a reversal record (a total of zero or less) names no bill,
    // whichever checkout it was written on.
    if (!withErrCenter([&] {
            RecordsetPtr rs = commands_.OpenRecordByParaLocal(
                QStringLiteral("Select Nvl(Sum(b.冲预交),0) As 统筹支付 From 病人预交记录 b") +
                    QStringLiteral(" Where b.记录状态=1 And b.记录性质=3 And b.结算方式='统筹支付' And b.结帐ID In (") +
                    QStringLiteral("Select a.记录ID From 保险结算记录 a,保险结算记录 c") +
                    QStringLiteral(" Where c.性质=1 And c.记录ID=[1] And (c.发生费用金额 Is Null Or c.发生费用金额>0)") +
                    QStringLiteral(" And a.性质=1 And a.险类=c.险类 And a.病人ID=c.病人ID And a.支付顺序号=c.支付顺序号") +
                    QStringLiteral(" And a.记录ID<>[1] And (a.发生费用金额 Is Null Or a.发生费用金额>0)") +
                    QStringLiteral(" And Not Exists (Select 1 From 保险结算记录 d") +
                    QStringLiteral(" Where d.性质=1 And d.记录ID=a.记录ID And d.冲销ID Is Not Null))"),
                kTitle, {id});
            // Nvl makes the sum 0 when there are no other bills, and lowerPooledByOtherBills
            // leaves the insurance string untouched for 0.
            if (rs->recordCount() > 0) {
                rs->moveFirst();
                s.lowerPooledByOtherBills(readAmount(textOf(rs->value(QStringLiteral("统筹支付")))));
            }
        }))
        return false;

    // The patient's available deposit and class.
    s.mcur预交余额 = Currency();
    s.mint病人险类 = 0;
    // With no payment lines the patient stays 0, so the deposit and the class keep their zero
    // values.
    if (patient != 0) {
        RecordsetPtr balance = Get病人余额(patient);
        if (!balance) return false;
        if (balance->recordCount() > 0) {
            balance->moveFirst();
            // Available deposit is 预交余额 less 费用余额: 500 and 120 give 380.
            s.mcur预交余额 = readAmount(textOf(balance->value(QStringLiteral("预交余额")))) -
                             readAmount(textOf(balance->value(QStringLiteral("费用余额"))));
        }
        if (!withErrCenter([&] {
                RecordsetPtr rs = commands_.OpenRecordByParaLocal(
                    QStringLiteral("Select nvl(险类,0) as 险类 From 病人信息 Where 病人ID=[1]"), kTitle,
                    {Variant(patient)});
                if (rs->recordCount() > 0) {
                    rs->moveFirst();
                    s.mint病人险类 = int(longOf(rs->value(QStringLiteral("险类"))));
                }
            }))
            return false;
    }

    // Host settings of the twin.
    if (!withErrCenter([&] { s.mstr缺省结算方式 = twin_.defaultMethod(); })) return false;
    // readHostAmounts takes the two parameters as callables and returns nothing when they cannot
    // be read, which fails the opening.
    const auto amounts = correction::readHostAmounts([this] { return twin_.parameter9(); },
                                                     [this] { return twin_.parameter14(); }, twin_.centReading());
    if (!amounts) return false;
    s.mstr缺省金额位数 = amounts->pattern;
    s.mbyt缺省分币方式 = amounts->centMode;
    return true;
}

// Expects openSettlement to have filled the sheet: the class, the default method, the amount
// pattern and both strings are read here. When a step fails it still shows whatever rows the sheet
// holds.
void frmMedicareBalance::loadWindow() {
    correction::BalanceSheet& s = sheet_;
    mblnUnload = false;
    mblnOK = false;
    s.mint缺省行 = 0;
    s.mcur医保合计 = Currency();
    cmdCancel_->setVisible(true);
    cmdOK_->setVisible(true);
    txt预交冲款_->setText(QStringLiteral("0.00"));
    depositAccepted_ = txt预交冲款_->text();
    txtMargin_->setText(QStringLiteral("0.00"));
    txt找补_->setText(QStringLiteral("0.00"));
    txtTmp_->hide();
    {
        // The blocker keeps the change handler of 缴款 from firing while it is reset.
        QSignalBlocker block(txt缴款_);
        txt缴款_->setText(QStringLiteral("0.00"));
    }

    if (!withErrCenter([&] {
            QString advance;
            // The capability answer for the patient's class decides whether cash amounts are
            // rounded by the cent mode.
            s.mbln分币处理 = Insure().GetCapability(25, 0, std::int16_t(s.mint病人险类), advance);
        }))
        return showRows();

    RecordsetPtr methods, charging;
    if (!withErrCenter([&] {
            methods = commands_.OpenRecordByParaLocal(
                QStringLiteral(" Select Distinct B.编码,B.名称,B.性质,A.缺省标志") +
                    QStringLiteral(" From 结算方式应用 A,结算方式 B") +
                    QStringLiteral(" Where ((A.应用场合='收费' And B.性质<>3 And B.性质<>4) OR (B.性质=3 OR B.性质=4)) ") +
                    QStringLiteral(" And B.名称=A.结算方式(+) And B.性质<>5") + QStringLiteral(" Order by B.性质,B.编码"),
                windowTitle());
            charging = commands_.OpenRecordByParaLocal(
                QStringLiteral("Select 应用场合,结算方式 From 结算方式应用 Where 应用场合='收费'"), windowTitle());
        }))
        return showRows();

    // loadRows builds the rows from both recordsets and gathers messages that are shown one by one
    // below.
    s.loadRows(methods, charging);
    for (const QString& m : s.loadMessages) ui::MsgBox(m, ui::vbInformation, gstrSysName, this);
    // OK is hidden when an insurance item has no configured method, so only Cancel remains.
    if (s.okHidden) {
        cmdCancel_->setVisible(true);
        cmdOK_->setVisible(false);
    }
    showRows();

    ui::setLimitedText(txt预交冲款_, correction::money2(s.mcur冲预交额), 10);
    depositAccepted_ = txt预交冲款_->text();
    // The deposit box is editable only when the patient has deposit left and something remains
    // after insurance: with 实收 300 and 医保 300 it stays disabled.
    txt预交冲款_->setEnabled(s.mcur预交余额 > Currency() && s.mcur实收金额 - s.mcur医保合计 > Currency());
    txtTotal_->setText(vb::Format(s.mcur实收金额, s.mstr缺省金额位数));
    txtTotal_->setToolTip(QStringLiteral("预结算时,误差金额:") + vb::Format(s.errorAmount(), s.mstr缺省金额位数));
    ReCalcMoney(true);
    refreshPay();
    if (twin_.version10) txt缴款_->setText(correction::money2(mcur缴款));
}

}  // namespace kv::settlements
