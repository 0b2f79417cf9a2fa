// A charge of two bills settled by the simulated centre for more than it
// pre-settled, corrected on its last bill: the correction covers the whole
// charge.
#include "settlements/frmMedicareBalance.h"

#include "interface/road_fixture.h"
#include "platform/hostschema/host_writes.h"
#include "platform/ui/flexgrid.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace kv::test {
namespace {

namespace hs = kv::hostschema;
using settlements::frmMedicareBalance;

// Builds a fee line of the given item and quantity, leaving every other field at its default.
hs::FeeItem item(long long id, int quantity = 1) {
    hs::FeeItem f;
    f.itemId = id;
    f.quantity = Currency::fromInt(quantity);
    return f;
}

class MultiBillCorrection : public RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
        gint就诊类型 = 2;
        // The same insurance number goes into the account and the patient record, and parameter 14
        // is set to 0 before any swap or dialog reads it.
        db->execScript(QStringLiteral("UPDATE 保险帐户 SET 医保号='0101000001' WHERE 病人ID=1001 AND 险类=697;"
                                      "UPDATE 病人信息 SET 医保号='0101000001' WHERE 病人ID=1001;"
                                      "UPDATE 系统参数表 SET 参数值='0' WHERE 参数号=14;"));
        // An error policy returning 0 gives up on a failing call instead of retrying; TearDown
        // restores the default.
        comlib::setErrPolicy([](const Error&) { return 0; });
    }
    void TearDown() override { comlib::setErrPolicy({}); }

    RecordsetPtr detail(const QString& no) { return db->openRecordset(outpatientDetailSql(), {param(no)}); }
    static QString outpatientDetailSql() {
        // Selects a bill's active lines under the column names the pre-settlement reads, with the
        // quantity taken as 数次*付数.
        return QStringLiteral(
            "SELECT 费别, NO AS No, 实际票号, 登记时间 AS 结算时间, 病人ID, 收费类别, 收据费目, 计算单位, 开单人, "
            "收费细目ID, 数次*付数 AS 数量, 标准单价 AS 单价, 实收金额, 统筹金额, 保险大类ID AS 保险支付大类ID, "
            "1 AS 是否医保, 保险编码, 摘要, 是否急诊, 开单部门ID, 执行部门ID "
            "FROM 门诊费用记录 WHERE NO=? AND 记录状态=1 ORDER BY 序号");
    }
    static Parameter param(const QString& no) {
        // The bill number is bound as a varchar sized to its length.
        return Parameter{QStringLiteral("PAR0"), ado::adVarChar, int(no.size()), Variant(no)};
    }
    // The charge's lines by method, over all its checkouts.
    QStringList chargeLines(const std::vector<long long>& checkouts) {
        QStringList ids;
        for (long long c : checkouts) ids << QString::number(c);
        RecordsetPtr rs = db->queryNative(
            QStringLiteral("SELECT 结算方式, TOTAL(冲预交) FROM 病人预交记录 WHERE 记录状态=1 AND 结帐ID IN (%1) "
                           "GROUP BY 结算方式 ORDER BY 结算方式")
                .arg(ids.join(u',')));
        QStringList out;
        // Rows are walked only when there are some. Each line reads the method, then its summed
        // amount in short form (51 rather than 51.00).
        if (rs->recordCount() > 0)
            for (rs->moveFirst(); !rs->eof(); rs->moveNext())
                out << rs->value(0).toText() + u' ' + Currency::fromDouble(rs->value(1).toDouble()).toShortString();
        return out;
    }
};

TEST_F(MultiBillCorrection, TheLastBillsCorrectionCoversTheWholeCharge) {
    const QString first = hs::writeOutpatientBill(*db, 1001, {item(101), item(112)}).no;  // 65.00
    const QString second = hs::writeOutpatientBill(*db, 1001, {item(201, 2)}).no;          // 37.00
    QString methods;
    RecordsetPtr rs = detail(first);
    // Each pre-settlement gets its own advance text, whose second part follows the order of the
    // bills.
    QString advance = QStringLiteral("2|1");
    ASSERT_TRUE(cls.ClinicPreSwap(rs, methods, 697, advance));
    rs = detail(second);
    advance = QStringLiteral("2|2");
    ASSERT_TRUE(cls.ClinicPreSwap(rs, methods, 697, advance));
    // The two pre-settlements add up in one methods text: 51 from the pool and 51 from the
    // account, for the 102 charged.
    ASSERT_EQ(methods, QStringLiteral("统筹支付;51;0|医保帐户;51;0|公务员补偿;0;0|大病补助;0;0"));

    // The host pays the bills in turn from the pre-settlement's funds, as its cashier window does.
    std::vector<hs::Payment> insurance = hs::paymentsOfMethods(methods);
    std::vector<long long> checkouts;
    for (const auto& [no, total] : {std::pair{first, Currency::fromInt(65)}, std::pair{second, Currency::fromInt(37)}})
        checkouts.push_back(hs::checkOutOutpatientBills(*db, {no}, hs::chargePayments(insurance, total, true)));
    EXPECT_EQ(chargeLines(checkouts), (QStringList{u8("医保帐户 51"), u8("统筹支付 51")}));

    // The simulated centre is told to shift a formal settlement by 5, once.
    knob({QStringLiteral("of_balancefee"), QStringLiteral("shift"), QStringLiteral("5"), QStringLiteral("--times"),
          QStringLiteral("1")});
    for (int i = 0; i < 2; ++i) {
        Currency a, b, c, d;
        std::int32_t checkout = std::int32_t(checkouts[std::size_t(i)]);
        advance = QStringLiteral("2|%1").arg(i + 1);
        // Each checkout is settled formally in charge order, its advance text again following the
        // bill.
        ASSERT_TRUE(cls.ClinicSwap(checkout, a, b, c, d, 697, advance));
    }
    // Only the last checkout carries a correction.
    ASSERT_EQ(count(QStringLiteral("SELECT 校正 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkouts[1])), 1);

    // Among the rows with an amount, 5 more must come from the pool and 5 be handed back in cash,
    // and the total shown is the last bill's 37.00.
    ui->dialog(QString(), [](QDialog& d) {
        d.show();
        QApplication::processEvents();
        auto* grid = d.findChild<ui::FlexGrid*>(QStringLiteral("mshBalance"));
        QStringList shown;
        for (int r = 1; r < grid->Rows(); ++r)
            if (!grid->TextMatrix(r, 1).isEmpty()) shown << grid->TextMatrix(r, 0) + u' ' + grid->TextMatrix(r, 1);
        EXPECT_TRUE(shown.contains(u8("统筹金额 5"))) << shown.join(u',').toStdString();
        EXPECT_TRUE(shown.contains(u8("现金 -5.00"))) << shown.join(u',').toStdString();
        EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("txtTotal"))->text(), QStringLiteral("37.00"));
        click(d.findChild<QPushButton*>(QStringLiteral("cmdOK")));
        return 0;
    });
    EXPECT_TRUE(frmMedicareBalance::v10().ShowMeFromOut(nullptr, long(checkouts[1])));
    QStringList lines = chargeLines(checkouts);
    // 统筹 56 in all (51 recorded on the first bill, 5 on the last), the account 51, 5 refunded.
    EXPECT_EQ(lines, (QStringList{u8("医保帐户 51"), u8("现金 -5"), u8("统筹支付 51"), u8("统筹金额 5")}));
}

TEST_F(MultiBillCorrection, ASingleBillChargeIsCorrectedAsBefore) {
    frmMedicareBalance& dialog = frmMedicareBalance::v10();
    // The handler clicks nothing, so ShowMeFromOut returns false, yet the sheet still holds the
    // check rows as they were loaded.
    ui->dialog(QString(), [](QDialog&) { return 0; });
    // Demo checkout 5001 is a charge of one bill: its check rows are taken as they are.
    EXPECT_FALSE(dialog.ShowMeFromOut(nullptr, 5001));
    EXPECT_EQ(dialog.sheet().mstr保险结算, u8("医保帐户|10||统筹金额|43"));
}

}  // namespace
}  // namespace kv::test
