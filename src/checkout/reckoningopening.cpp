// Opening a checkout for correction, the twins' differences and the set-up.
#include "frmMedicareReckoning.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "interface/clsI_TAVRYB.h"
#include "platform/core/vb.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messages.h"
#include "shared/correction/correctionstrings.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/hostfacts.h"

namespace kv::checkout {

using correction::money2;
using correction::readAmount;

namespace {

const QString kTitle = QStringLiteral("保险结算管理");

QString textOf(const Variant& v) {
    return v.isNothing() ? QString() : v.toText();
}

comlib::Database& database() {
    CreateServiceComponents();
    return *gobjDatabase;
}

}  // namespace

// ---------------------------------------------------------------- twins

QString ReckoningTwin::formName() const {
    return version10 ? QStringLiteral("frmMedicareReckoning") : QStringLiteral("frmMedicareReckoning9");
}

QString ReckoningTwin::parameter9() const {
    return correction::hostParameter(9, version10, QStringLiteral("2"));
}

QString ReckoningTwin::parameter14() const {
    return correction::hostParameter(14, version10, QStringLiteral("0"));
}

// ThirdChar when version10 and WholeText otherwise; openCheckout passes it to readHostAmounts
// along with parameters 9 and 14.
correction::CentReading ReckoningTwin::centReading() const {
    return version10 ? correction::CentReading::ThirdChar : correction::CentReading::WholeText;
}

// ---------------------------------------------------------------- opening

bool frmMedicareReckoning::openCheckout(long lng结帐ID) {
    // Fills sheet_ for one checkout, one query at a time, each inside withErrCenter. The first
    // failure returns false and leaves the sheet partly filled, so callers must not run setUp
    // after a false. The steps read the patient and unit text, the held lines, the checkout total,
    // the insurance check rows, the basis, the insurance type and the host amount settings.
    correction::ReckoningSheet& s = sheet_;
    // Set before any query because Get预交记录 later binds this ID.
    s.mlng结帐ID = lng结帐ID;
    const std::vector<Variant> id{Variant(lng结帐ID)};

    if (!withErrCenter([&] {
            RecordsetPtr rs = database().OpenSQLRecord(
                QStringLiteral("Select a.病人ID,a.记录性质,a.结算方式,a.结算号码,b.性质 结算性质,a.冲预交,a.缴款单位,a.单位开户行,a.单位帐号 ") +
                    QStringLiteral("   From 病人预交记录 a,结算方式 b ") +
                    QStringLiteral("   Where a.记录状态 = 1 And a.结算方式 = B.名称 And 结帐id = [1]"),
                kTitle, id);
            rs->moveFirst();  // no payment line: no current record, an error
            // The patient ID comes from the first state-1 line, whatever its kind.
            s.mlng病人ID = long(vb::Val(textOf(rs->value(QStringLiteral("病人ID")))));
            s.mstr保险信息.clear();
            // Only the first line with 记录性质 2 and 结算性质 3 or 4 supplies the unit text; with none,
            // mstr保险信息 stays empty.
            for (; !rs->eof(); rs->moveNext()) {
                const long kind = long(vb::Val(textOf(rs->value(QStringLiteral("结算性质")))));
                if (long(vb::Val(textOf(rs->value(QStringLiteral("记录性质"))))) != 2 || (kind != 3 && kind != 4))
                    continue;
                // Each part as stored: the write-back finds the line it came
                // from by the joined text, so a "," inside a part stays.
                auto part = [&](const char* f) {
                    const Variant& v = rs->value(QString::fromUtf8(f));
                    // A null part becomes a single space, so a missing field still keeps its place
                    // between the two commas.
                    return v.isNothing() ? QStringLiteral(" ") : v.toText();
                };
                s.mstr保险信息 = part("缴款单位") + u',' + part("单位开户行") + u',' + part("单位帐号");
                break;
            }
        }))
        return false;

    // What the checkout holds: the correction starts from it.
    if (!withErrCenter([&] {
            // The outer join on 结算方式 keeps lines whose method no longer exists; their 性质 is null
            // and loadHeld reads it as 0.
            s.loadHeld(database().OpenSQLRecord(
                QStringLiteral("Select a.ID,a.记录性质,a.记录状态,a.NO,a.结算方式,a.冲预交,a.结算号码,b.性质 ") +
                    QStringLiteral(" From 病人预交记录 a,结算方式 b") +
                    QStringLiteral(" Where a.结算方式 = b.名称(+) And a.记录性质 In (1,2,11) And a.结帐id = [1]") +
                    QStringLiteral(" Order by a.ID"),
                kTitle, id));
        }))
        return false;

    if (!withErrCenter([&] {
            RecordsetPtr rs = database().OpenSQLRecord(QStringLiteral("Select Sum(结帐金额) As 结帐金额") +
                                                           QStringLiteral(" From 病人费用记录") +
                                                           QStringLiteral(" Where Nvl(附加标志,0)<>9 And 结帐id = [1]"),
                                                       kTitle, id);
            // Reset before reading so the total never carries over from a checkout opened earlier
            // on this form.
            s.mcur结帐金额 = Currency();
            if (rs->recordCount() > 0) {
                rs->moveFirst();
                s.mcur结帐金额 = readAmount(textOf(rs->value(QStringLiteral("结帐金额"))));
            }
        }))
        return false;

    // Each non-cash check row becomes a (method, amount) item. The method also goes into
    // insuranceMethods in the same order, because loadMethods matches items by their index against
    // that list.
    if (!withErrCenter([&] {
            RecordsetPtr rs = database().OpenSQLRecord(
                QStringLiteral("Select 结算方式,金额 From 医保核对表 Where 结帐id = [1] And 结算方式<>'现金'"), kTitle, id);
            QStringList items;
            s.insuranceMethods.clear();
            if (rs->recordCount() > 0)
                for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
                    const QString method = textOf(rs->value(QStringLiteral("结算方式")));
                    items << correction::joinItem({method, textOf(rs->value(QStringLiteral("金额")))});
                    s.insuranceMethods << method;
                }
            s.mstr保险结算 = correction::joinItems(items);
        }))
        return false;

    // What the write-back checks again: the check rows and payment lines.
    if (!withErrCenter([&] { basis_.read(lng结帐ID, kTitle); })) return false;

    // Stays 0 when the patient ID is 0; otherwise 险类 comes from the patient's highest 主页id.
    s.mintInsure = 0;
    if (s.mlng病人ID != 0 && !withErrCenter([&] {
            RecordsetPtr rs = database().OpenSQLRecord(
                QStringLiteral("Select 险类 From 病案主页 Where 病人id = [1]") +
                    QStringLiteral(" And 主页id = (Select Max(主页id) From 病案主页 Where 病人id = [1])"),
                kTitle, {Variant(s.mlng病人ID)});
            if (rs->recordCount() > 0) {
                rs->moveFirst();
                s.mintInsure = int(vb::Val(textOf(rs->value(QStringLiteral("险类")))));
            }
        }))
        return false;

    // The parameters are read through lambdas inside readHostAmounts. An empty result aborts the
    // opening; pattern and centMode later drive the total's format and the cent rounding in
    // CalcMoney.
    const auto amounts = correction::readHostAmounts([this] { return twin_.parameter9(); },
                                                     [this] { return twin_.parameter14(); }, twin_.centReading());
    if (!amounts) return false;
    s.mstr缺省金额位数 = amounts->pattern;
    s.mbyt缺省分币方式 = amounts->centMode;
    return true;
}

// Binds the checkout ID and the patient ID set by openCheckout. It gives nullptr when the query
// fails inside the error centre, and setUp treats that as failure.
RecordsetPtr frmMedicareReckoning::Get预交记录() {
    const QString sql = correction::depositGridStatement();
    auto rs = withErrCenterValue([&] {
        return database().OpenSQLRecord(sql, windowTitle(), {Variant(sheet_.mlng结帐ID), Variant(sheet_.mlng病人ID)});
    });
    return rs ? *rs : nullptr;
}

// ---------------------------------------------------------------- set-up

bool frmMedicareReckoning::setUp() {
    // Resets the dialog state, builds both grids, loads deposits and then methods. It returns
    // false only when the deposit query fails; a failing method query still returns true, and the
    // dialog then shows only the deposits and the placeholder money row.
    correction::ReckoningSheet& s = sheet_;
    {
        QString advance;
        // Capability 25 is asked with mintInsure, so openCheckout must have run first; the answer
        // switches cent rounding for nature-1 rows on or off.
        s.mbln分币处理 = Insure().GetCapability(25, 0, std::int16_t(s.mintInsure), advance);
    }
    s.mcur误差 = Currency();
    mblnOK = false;
    mblnUnload = false;
    s.mint缺省行 = 0;
    s.mcur医保支付 = Currency();
    cmdCancel_->setVisible(true);
    cmdOK_->setVisible(true);
    txt找补_->setText(QStringLiteral("0.00"));
    {
        // Blocking signals keeps handlers connected to txt缴款_ from running on this reset.
        QSignalBlocker block(txt缴款_);
        txt缴款_->setText(QStringLiteral("0.00"));
    }
    txtMargin_->setText(QStringLiteral("0.00"));
    txtMoney_->hide();
    InitDepositGrid();
    InitMoneyGrid();
    RecordsetPtr deposits = Get预交记录();
    if (!deposits) return false;
    s.loadDeposits(deposits);
    // Row 0 of money stays a placeholder; every loop over settlement rows starts at 1.
    s.money.assign(1, correction::MoneyRow{});
    showDeposits();
    showMoney();

    RecordsetPtr methods, applications;
    // A failure here is logged and the dialog opens with the grids filled so far.
    if (!withErrCenter([&] {
            database().OpenRecordset(
                methods,
                QStringLiteral(" Select Distinct B.编码,B.名称,B.性质,A.缺省标志") + QStringLiteral(" From 结算方式应用 A,结算方式 B") +
                    QStringLiteral(" Where ((A.应用场合='结帐' And B.性质<>3 And B.性质<>4) OR (B.性质=3 OR B.性质=4)) And B.名称=A.结算方式(+) ") +
                    QStringLiteral(" Order by B.性质,B.编码"),
                windowTitle());
            database().OpenRecordset(applications,
                                     QStringLiteral("Select 应用场合,结算方式 From 结算方式应用 Where 应用场合='结帐'"),
                                     windowTitle());
        }))
        return true;
    // Uses mstr保险结算 and insuranceMethods as openCheckout left them.
    s.loadMethods(methods, applications);
    for (const QString& m : s.loadMessages) ui::MsgBox(m, ui::vbInformation, gstrSysName, this);
    // okHidden is set when an insurance item matched no offered method: the user can only cancel.
    if (s.okHidden) {
        cmdCancel_->setVisible(true);
        cmdOK_->setVisible(false);
    }
    showMoney();
    txtTotal_->setText(vb::Format(s.mcur结帐金额, s.mstr缺省金额位数));
    // With true, CalcMoney first rebuilds offsets and amounts from the held lines, then lets the
    // default row take the difference.
    CalcMoney(true);
    if (s.money.size() > 1) {
        // Row 1 is current when no default row was found; otherwise the default row is current and
        // its column-0 cell is bold.
        mshMoney_->setRow(s.mint缺省行 > 0 ? s.mint缺省行 : 1);
        mshMoney_->setCol(1);
        if (s.mint缺省行 > 0) {
            mshMoney_->setCol(0);
            mshMoney_->setCellFontBold(true);
            mshMoney_->setCol(1);
        }
    } else {
        // No settlement method at all: there is no row 1 to make current.
        // The set-up ends here (logged) and the dialog opens as it is.
        GiveUp(kv::Error(QStringLiteral("无效的行值"), 381, QStringLiteral("mshMoney")), {});
    }
    return true;
}

}  // namespace kv::checkout
