// The outpatient road end to end: pre-settlement bill by bill, settlement
// with its settlement, check and print records, and the reversal, against
// the simulated centre and the in-memory host database, with the centre's
// failure knobs.
#include "interface/MdlTAVRTB.h"
#include "interface/clsI_TAVRYB.h"
#include "interface/settlementrecord.h"
#include "platform/centre/centre.h"
#include "platform/comlib/comlib.h"
#include "platform/hostschema/host_writes.h"
#include "shared/trace/businesslog.h"
#include "shared/globals.h"
#include "support/host_fixture.h"
#include "support/test_support.h"
#include "road_fixture.h"
#include "outpatient_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
namespace hs = kv::hostschema;
using namespace kv::test;

namespace {



// ------------------------------------------------------- pre-settlement

TEST_F(OutpatientRoad, ThreeBillsRegisterOnceAndUploadAndPreSettleOnTheLast) {
    // The first bill alone registers the visit, and the visit count stays 1 through all three
    // bills.
    QStringList nos;
    for (int b = 1; b <= 3; ++b) nos << writeBill(b);
    EXPECT_TRUE(preSettle(nos[0], QStringLiteral("3|1")));
    EXPECT_EQ(visits(), 1);
    const QString serial = gstr就诊流水号;
    EXPECT_TRUE(serial.startsWith(QStringLiteral("MZ"))) << serial.toStdString();
    // The registration call's parameters are a 13-field '|' list. For this ordinary visit
    // positions 2 and 4 carry "1"; the chronic test below sees "4" and the disease id in the same
    // positions.
    const QStringList registration = gstr入参.split(u'|');
    ASSERT_EQ(registration.size(), 13);
    EXPECT_EQ(registration[0], QStringLiteral("HOSP001"));
    EXPECT_EQ(registration[2], QStringLiteral("1"));
    EXPECT_EQ(registration[3], QStringLiteral("0101000001"));
    EXPECT_EQ(registration[4], QStringLiteral("1"));
    EXPECT_EQ(registration[5], QStringLiteral("上呼吸道感染"));
    EXPECT_EQ(registration[6], QStringLiteral("内科门诊"));

    // The second bill calls nothing at the centre: every call would be refused.
    knob({QStringLiteral("*"), QStringLiteral("refuse")});
    // This bill succeeds even though every centre call is refused, so it only adds its lines to
    // grs门诊明细: bill 1's two items plus bill 2's single line (18.5 × 2) make 3.
    EXPECT_TRUE(preSettle(nos[1], QStringLiteral("3|2")));
    centre::simulatorControl({QStringLiteral("clear")});
    EXPECT_EQ(centreLines(), 0);
    EXPECT_EQ(grs门诊明细->recordCount(), 3);

    QString methods;
    EXPECT_TRUE(preSettle(nos[2], QStringLiteral("3|3"), &methods));
    EXPECT_EQ(methods, kMethods);
    EXPECT_EQ(visits(), 1);
    EXPECT_EQ(gstr就诊流水号, serial);
    // 6 is every collected line of the charge: 2 + 1 + 3.
    EXPECT_EQ(centreLines(), 6);  // one upload of every collected line
    EXPECT_EQ(gstr交易类型, QStringLiteral("2"));
    // After the last bill, gstr入参 holds the pre-settlement call's parameters, not the
    // registration's: the hospital code, the visit serial and the operator's name.
    EXPECT_EQ(gstr入参, QStringLiteral("HOSP001|%1|%2").arg(serial, gUserInfo.姓名));
    // 152 = 65 + 37 + 50, as recorded by the host and as totalled by the centre.
    EXPECT_DOUBLE_EQ(gdbl预结算金额, 152);
    EXPECT_DOUBLE_EQ(gdbl医院总额, 152);
    EXPECT_TRUE(businessLog().contains(gstr入参));
    EXPECT_TRUE(ui->shown().empty());
}

// With an empty sequence the bill is treated as a whole one-bill charge: the sequence is written
// back as "1|1", and bill 1's 65 splits 32.5 to the pool and 32.5 to the account.
TEST_F(OutpatientRoad, EmptySequenceIsOneBillAndIsWrittenBack) {
    const QString no = writeBill(1);
    RecordsetPtr rs = detail(no);
    QString methods, advance;
    EXPECT_TRUE(cls.ClinicPreSwap(rs, methods, 697, advance));
    EXPECT_EQ(advance, QStringLiteral("1|1"));
    EXPECT_EQ(methods, QStringLiteral("统筹支付;32.5;0|医保帐户;32.5;0|公务员补偿;0;0|大病补助;0;0"));
    // The detail recordset is read through to its end.
    EXPECT_TRUE(rs->eof());
}

TEST_F(OutpatientRoad, ChronicVisitSendsTheApprovedDisease) {
    centre::simulatorControl({QStringLiteral("approve"), QStringLiteral("0101000001"), QStringLiteral("1001"),
                              QStringLiteral("糖尿病")});
    // Visit type 3 is sent as "4" in registration position 2, while the centre's visit row keeps 3
    // in its fourth tab-separated column.
    gint就诊类型 = 3;
    gstr慢病病种 = QStringLiteral("1001|糖尿病");
    EXPECT_TRUE(preSettle(writeBill(1), QStringLiteral("2|1")));
    const QStringList registration = gstr入参.split(u'|');
    ASSERT_EQ(registration.size(), 13);
    EXPECT_EQ(registration[2], QStringLiteral("4"));
    EXPECT_EQ(registration[4], QStringLiteral("1001"));
    EXPECT_EQ(registration[5], QStringLiteral("糖尿病"));
    const QStringList visit = centreRows({QStringLiteral("visits")});
    ASSERT_EQ(visit.size(), 1);
    EXPECT_EQ(visit[0].section(u'\t', 3, 3), QStringLiteral("3"));
}

// With a count of 2, index 3 is never the last bill, so both bills only collect lines (2 + 1 = 3)
// and nothing is uploaded.
TEST_F(OutpatientRoad, IndexAboveCountOnlyCollects) {
    EXPECT_TRUE(preSettle(writeBill(1), QStringLiteral("2|1")));
    EXPECT_TRUE(preSettle(writeBill(2), QStringLiteral("2|3")));
    EXPECT_EQ(centreLines(), 0);
    EXPECT_EQ(grs门诊明细->recordCount(), 3);
}

// The dropped upload leaves the centre's total at 60 against the host's 65, five short, so
// pre-settlement fails with both totals. No methods come back and gdbl预结算金额 stays 0.
TEST_F(OutpatientRoad, TotalsThatDifferAreRefusedWithBothAmounts) {
    knob({QStringLiteral("of_insertfor_vb"), QStringLiteral("drop")});
    QString methods;
    EXPECT_FALSE(preSettle(writeBill(1), QString(), &methods));
    EXPECT_TRUE(methods.isEmpty());
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt,
              QStringLiteral("门诊预结算失败！\r\n医院发票总额为： 65.00 元\r\n医保发票总额为： 60.00 元\r\n请检测数据！"));
    EXPECT_DOUBLE_EQ(gdbl预结算金额, 0);
}

// The refusal is armed for one call only. After the failed attempt, the retried last bill replaces
// its three lines instead of adding them again: 2 + 3 = 5 lines collected and uploaded, and 65 +
// 50 = 115.
TEST_F(OutpatientRoad, RetriedLastBillReplacesItsLinesAndSucceeds) {
    const QString a = writeBill(1), b = writeBill(3);
    EXPECT_TRUE(preSettle(a, QStringLiteral("2|1")));
    knob({QStringLiteral("of_balancefee"), QStringLiteral("refuse"), QStringLiteral("网络中断"), QStringLiteral("--times"),
          QStringLiteral("1")});
    EXPECT_FALSE(preSettle(b, QStringLiteral("2|2")));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("预结算失败：网络中断"));
    QString methods;
    EXPECT_TRUE(preSettle(b, QStringLiteral("2|2"), &methods));
    EXPECT_EQ(grs门诊明细->recordCount(), 5);
    EXPECT_EQ(centreLines(), 5);  // nothing sent twice
    EXPECT_DOUBLE_EQ(gdbl医院总额, 115);
    std::int32_t checkout = checkOut(b);
    EXPECT_TRUE(settle(checkout, "2|2"));
}

// Deleting bill 1's item 112 from the catalogue makes pre-settlement fail before anything is
// uploaded.
TEST_F(OutpatientRoad, MissingCatalogueItemEndsUnderTheErrorConvention) {
    const QString no = writeBill(1);
    db->execScript(QStringLiteral("DELETE FROM 收费项目目录 WHERE ID=112;"));
    EXPECT_FALSE(preSettle(no, QString()));
    EXPECT_EQ(centreLines(), 0);
}

// ------------------------------------------------------------ settlement

TEST_F(OutpatientRoad, SettlementWritesPlaceholdersTheRecordAndThePrintRows) {
    const QStringList nos = preSettledCharge();
    const QString serial = gstr就诊流水号;
    std::vector<std::int32_t> checkouts;
    for (const QString& no : nos) checkouts.push_back(checkOut(no));

    // The first two bills settle as placeholders. The sequence is cleared to an empty string, and
    // the centre holds no settlement until the last bill.
    for (int b = 0; b < 2; ++b) {
        QString advance = QStringLiteral("3|%1").arg(b + 1);
        EXPECT_TRUE(settle(checkouts[b], advance));
        EXPECT_EQ(advance, QString());
        EXPECT_EQ(settlementState(serial), QString());  // nothing settled at the centre yet
    }
    // A placeholder record carries no amounts, no 校正 and no 病种ID. It does carry the visit serial
    // and the insurance number set in SetUp, as 备注.
    for (int b = 0; b < 2; ++b) {
        const QString row = QStringLiteral("FROM 保险结算记录 WHERE 记录ID=%1").arg(checkouts[b]);
        EXPECT_EQ(records(checkouts[b]), 1);
        EXPECT_TRUE(scalar(QStringLiteral("SELECT 发生费用金额 ") + row).isNull());
        EXPECT_TRUE(scalar(QStringLiteral("SELECT 校正 ") + row).isNull());
        EXPECT_TRUE(scalar(QStringLiteral("SELECT 病种ID ") + row).isNull());  // positions 31 and 32 not passed
        EXPECT_EQ(scalar(QStringLiteral("SELECT 支付顺序号 ") + row).toText(), serial);
        EXPECT_EQ(scalar(QStringLiteral("SELECT 备注 ") + row).toText(), QStringLiteral("0101000001"));
    }

    // The last bill settles the whole charge at the centre: 152, split 76 to the pool and 76 to
    // the account, with 校正 0 because the settled and pre-settled totals agree.
    QString advance = QStringLiteral("3|3");
    EXPECT_TRUE(settle(checkouts[2], advance));
    EXPECT_EQ(advance, QString());
    EXPECT_EQ(settlementState(serial), QStringLiteral("已结算"));
    const QString row = QStringLiteral("FROM 保险结算记录 WHERE 记录ID=%1").arg(checkouts[2]);
    EXPECT_EQ(records(checkouts[2]), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 发生费用金额 ") + row).toCurrency(), Currency::fromInt(152));
    EXPECT_EQ(scalar(QStringLiteral("SELECT 统筹报销金额 ") + row).toCurrency(), Currency::fromInt(76));
    EXPECT_EQ(scalar(QStringLiteral("SELECT 个人帐户支付 ") + row).toCurrency(), Currency::fromInt(76));
    EXPECT_EQ(scalar(QStringLiteral("SELECT 校正 ") + row).toLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 医疗类别 ") + row).toLong(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 病人ID ") + row).toLong(), kZhang);
    // Matching totals write no check row. The 6 print rows match the charge's 2 + 1 + 3 lines, and
    // 字段2 holds the serial.
    EXPECT_EQ(checkRows(checkouts[2]), 0);
    EXPECT_EQ(printRows(checkouts[2]), 6);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 字段2 FROM tvqx_门诊结算数据 WHERE 结帐ID=%1").arg(checkouts[2])).toText(), serial);
    EXPECT_EQ(grs门诊明细->recordCount(), 0);  // the collected lines are cleared once settled
    EXPECT_TRUE(businessLog().contains(QStringLiteral("152|76|76|0|0")));
    EXPECT_TRUE(ui->shown().empty());
}

TEST_F(OutpatientRoad, SettledTotalThatDiffersWritesTheCheckRowFirst) {
    const QStringList nos = preSettledCharge();
    // The one-call shift makes the centre settle 152 + 20 = 172, so the totals differ.
    knob({QStringLiteral("of_balancefee"), QStringLiteral("shift"), QStringLiteral("20"), QStringLiteral("--times"),
          QStringLiteral("1")});
    // The check row must already be there when the settlement record is written.
    db->execScript(QStringLiteral(
        "CREATE TRIGGER t_order BEFORE INSERT ON 保险结算记录 WHEN NEW.校正=1 AND "
        "(SELECT COUNT(*) FROM 医保核对表 WHERE 结帐ID=NEW.记录ID)=0 BEGIN SELECT RAISE(ABORT, '没有核对记录'); END;"));
    // The trigger aborts a record with 校正=1 if no check row exists for it yet, so this only passes
    // when the check row is written before the record.
    const std::int32_t checkout = checkOut(nos[2]);
    QString advance = QStringLiteral("3|3");
    EXPECT_TRUE(settle(checkout, advance));
    // The 20 lands on the pool: 76 + 20 = 96. It is handed back as the check string, stored as the
    // check row's 统筹金额, and the record keeps the settled 172 with 校正 1.
    EXPECT_EQ(advance, QStringLiteral("统筹金额|96"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT 金额 FROM 医保核对表 WHERE 结帐ID=%1 AND 结算方式='统筹金额'").arg(checkout))
                  .toCurrency(),
              Currency::fromInt(96));
    EXPECT_EQ(scalar(QStringLiteral("SELECT 校正 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)).toLong(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 发生费用金额 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)).toCurrency(),
              Currency::fromInt(172));
}

// The settled total differs and the settlement record cannot be written: the
// 核对串 is already handed back; the check row and the record are one unit,
// so given up neither stands (the open entry's completion writes both), and
// a retry writes each once.
TEST_F(OutpatientRoad, RecordWriteFailureAfterTheCheckRow) {
    struct Case {
        const char* name;
        bool retry;
        bool result;
        long records;
    };
    // In each case the record write fails after the centre settled 172. Giving up leaves neither
    // the check row nor the record; a single retry writes exactly one of each.
    const Case cases[] = {{"operator gives up", false, false, 0}, {"operator retries", true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown and SetUp rerun so each case starts from the fixture's initial state.
        TearDown();
        SetUp();
        const QStringList nos = preSettledCharge();
        const std::int32_t checkout = checkOut(nos[2]);
        knob({QStringLiteral("of_balancefee"), QStringLiteral("shift"), QStringLiteral("20"), QStringLiteral("--times"),
              QStringLiteral("1")});
        // The check procedure replaces a row it wrote before: a second write would delete it.
        db->execScript(QString::fromUtf8(
            "CREATE TRIGGER t_fail BEFORE INSERT ON 保险结算记录 BEGIN SELECT RAISE(ABORT, '表空间已满'); END;"
            "CREATE TRIGGER t_once BEFORE DELETE ON 医保核对表 BEGIN SELECT RAISE(ABORT, '核对记录写了两次'); END;"));
        int asked = 0;
        // Return 0 gives up. In the retry case the first ask drops t_fail and returns 1 to retry;
        // any later ask gives up.
        comlib::setErrPolicy([&](const Error&) {
            if (!c.retry || ++asked > 1) return 0;
            db->execScript(QStringLiteral("DROP TRIGGER IF EXISTS t_fail;"));
            return 1;
        });
        QString advance = QStringLiteral("3|3");
        EXPECT_EQ(settle(checkout, advance), c.result);
        // The check string is handed back in both cases, even when the record is never written.
        EXPECT_EQ(advance, QStringLiteral("统筹金额|96"));
        EXPECT_EQ(checkRows(checkout), c.records);
        EXPECT_EQ(records(checkout), c.records);
        if (c.records) {
            EXPECT_EQ(scalar(QStringLiteral("SELECT 校正 FROM 保险结算记录 WHERE 记录ID=%1").arg(checkout)).toLong(), 1);
        }
    }
}

// A print row that fails once and is retried: the rest follow, none twice.
TEST_F(OutpatientRoad, RetriedPrintRowStoresEveryLineOnce) {
    const QStringList nos = preSettledCharge();
    const std::int32_t checkout = checkOut(nos[2]);
    // The trigger fires only on a checkout's third print row, after two are stored. The error
    // policy then drops it and asks for a retry, so the total must come to exactly 6, with no row
    // written twice.
    db->execScript(QStringLiteral(
        "CREATE TRIGGER t_fail BEFORE INSERT ON tvqx_门诊结算数据 WHEN "
        "(SELECT COUNT(*) FROM tvqx_门诊结算数据 WHERE 结帐ID=NEW.结帐ID)=2 BEGIN SELECT RAISE(ABORT, '表空间已满'); END;"));
    comlib::setErrPolicy([&](const Error&) {
        db->execScript(QStringLiteral("DROP TRIGGER IF EXISTS t_fail;"));
        return 1;
    });
    EXPECT_TRUE(settle(checkout, "3|3"));
    EXPECT_EQ(printRows(checkout), 6);
}

TEST_F(OutpatientRoad, SettlementWithoutPendingPreSettlementCallsNothing) {
    const QString no = writeBill(1);
    // With count 2 and index 1, the bill registers and collects lines but never reaches
    // pre-settlement, so nothing is pending.
    EXPECT_TRUE(preSettle(no, QStringLiteral("2|1")));  // registered, never pre-settled
    const std::int32_t checkout = checkOut(no);
    // Any centre call would show the centre's refusal, so the message checked below can only come
    // from the host-side check.
    knob({QStringLiteral("*"), QStringLiteral("refuse")});  // any centre call would show the centre's refusal
    QString advance;
    EXPECT_FALSE(settle(checkout, advance));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_TRUE(ui->last()->message.prompt.contains(QStringLiteral("没有完成医保预结算")));
    EXPECT_EQ(records(checkout), 0);
}

TEST_F(OutpatientRoad, SecondSettlementOfTheChargeIsRefusedWithoutCentreCall) {
    const std::vector<std::int32_t> checkouts = settledCharge();
    // The charge is already settled, so the second settlement fails and the last checkout keeps
    // its single record.
    EXPECT_FALSE(settle(checkouts[2], "3|3"));
    EXPECT_EQ(records(checkouts[2]), 1);
}

TEST_F(OutpatientRoad, InpatientVirtualSettlementInBetweenDoesNotChangeTheCompare) {
    const QStringList nos = preSettledCharge();
    // Overwriting gdbl预结算金额 still yields equal totals and no check row, so the settlement compares
    // against a value other than this global.
    gdbl预结算金额 = 999;  // what an inpatient pre-settlement would leave
    const std::int32_t checkout = checkOut(nos[2]);
    QString advance = QStringLiteral("3|3");
    EXPECT_TRUE(settle(checkout, advance));
    EXPECT_EQ(advance, QString());
    EXPECT_EQ(checkRows(checkout), 0);
}

TEST_F(OutpatientRoad, CheckoutWithoutInsuredPaymentNeedsNoCentre) {
    const QString no = writeBill(1);
    EXPECT_TRUE(preSettle(no, QString()));
    // With the insurance account deleted, the checkout carries no insured payment. The settlement
    // succeeds without the centre, leaves the sequence untouched, writes no record and only shows
    // a notice.
    db->execScript(QStringLiteral("DELETE FROM 保险帐户 WHERE 病人ID=1001;"));
    const std::int32_t checkout = checkOut(no);
    QString advance = QStringLiteral("keep");
    EXPECT_TRUE(settle(checkout, advance));
    EXPECT_EQ(advance, QStringLiteral("keep"));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("没有使用个人帐户或医保基金结算，可以不向医保交易"));
    EXPECT_EQ(records(checkout), 0);
}

// -------------------------------------------------------------- reversal

TEST_F(OutpatientRoad, ReversalRestoresTheCentreAndASecondIsRefused) {
    const std::vector<std::int32_t> checkouts = settledCharge();
    const QString serial = gstr就诊流水号;
    // The refund's checkout is where the negative record goes; the reversal itself is called with
    // the original checkout.
    const std::int32_t refund = std::int32_t(hs::refundOutpatientCheckout(*db, checkouts[2]));
    ui->clear();
    EXPECT_TRUE(reverse(checkouts[2]));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("冲销成功！"));
    EXPECT_EQ(settlementState(serial), QStringLiteral("已冲销"));
    // The reversal record mirrors the settlement with negated amounts, -152 and -76, and keeps the
    // patient, 校正 0 and the serial.
    const QString row = QStringLiteral("FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额<0").arg(refund);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) ") + row), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 发生费用金额 ") + row).toCurrency(), Currency::fromInt(-152));
    EXPECT_EQ(scalar(QStringLiteral("SELECT 统筹报销金额 ") + row).toCurrency(), Currency::fromInt(-76));
    EXPECT_EQ(scalar(QStringLiteral("SELECT 病人ID ") + row).toLong(), kZhang);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 校正 ") + row).toLong(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 支付顺序号 ") + row).toText(), serial);

    ui->clear();
    // A second reversal is refused as already reversed and writes no second negative record for
    // the serial.
    EXPECT_FALSE(reverse(checkouts[2]));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_TRUE(ui->last()->message.prompt.contains(QStringLiteral("已经冲销")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 发生费用金额<0 AND 支付顺序号='%1'").arg(serial)),
              1);
}

// Bill 1's checkout holds only a placeholder. With every centre call refused, reversing it still
// succeeds silently and adds a second record of zeros (records becomes 2); reversing it again
// fails.
TEST_F(OutpatientRoad, PlaceholderReversalCallsNoCentreAndWritesZeros) {
    const std::vector<std::int32_t> checkouts = settledCharge();
    ui->clear();
    knob({QStringLiteral("*"), QStringLiteral("refuse")});
    EXPECT_TRUE(reverse(checkouts[0]));
    EXPECT_TRUE(ui->shown().empty());
    EXPECT_EQ(records(checkouts[0]), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录 WHERE 记录ID=%1 AND 发生费用金额=0 AND 个人帐户支付=0")
                        .arg(checkouts[0])),
              1);
    EXPECT_FALSE(reverse(checkouts[0]));  // reversed already
}

TEST_F(OutpatientRoad, ReversalWithoutPaymentLinesNeedsNoCentre) {
    // A checkout id with no payment lines reverses successfully without the centre and only shows
    // the notice.
    std::int32_t none = 987654;
    EXPECT_TRUE(reverse(none));
    ASSERT_NE(ui->last(), nullptr);
    EXPECT_EQ(ui->last()->message.prompt, QStringLiteral("没有使用个人帐户或医保基金结算，可以不向医保交易"));
}

// ------------------------------------------------------- the record form

TEST(SettlementRecordForm, CentreAmountsAreCheckedAndTextsEscaped) {
    struct Case {
        const char* text;
        bool decimal;
    };
    // Accepted forms are an optional sign with digits and at most one dot, with surrounding spaces
    // allowed. The exponent, group separator, non-ASCII digits, embedded newline, a lone dot or
    // sign, and SQL text are all rejected. CentreAmount throws Error for every rejected text.
    const Case cases[] = {{"96", true},  {"-12.50", true}, {" 80.5 ", true}, {"abc", false},
                          {"1e3", false}, {"", false},      {"1,000", false}, {"0);drop table x;--", false},
                          {".5", true},   {"5.", true},     {"+7", true},     {".", false},
                          {"+", false},   {"1.2.3", false}, {"١٢", false},    {"12\n3", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(settlement::IsDecimalText(QString::fromUtf8(c.text)), c.decimal) << c.text;
        if (!c.decimal) {
            EXPECT_THROW(settlement::CallArg::CentreAmount(QString::fromUtf8(c.text)), Error) << c.text;
        }
    }
    // Text doubles single quotes inside quotes, Amount drops trailing zeros (-12.50 becomes
    // -12.5), and a default CallArg is written as NULL.
    EXPECT_EQ(settlement::CallArg::Text(QStringLiteral("a'b")).written(), QStringLiteral("'a''b'"));
    EXPECT_EQ(settlement::CallArg::Amount(-Currency::parse(QStringLiteral("12.50")).value()).written(),
              QStringLiteral("-12.5"));
    EXPECT_EQ(settlement::CallArg().written(), QStringLiteral("NULL"));
}

TEST(SettlementRecordForm, CheckStringAndComparison) {
    struct Case {
        const char* settled;
        double presettled;
        bool differ;
    };
    // Differences under a cent count as equal (100.00 against 100.004), while 0.01 against 0
    // differs. A settled text that is not a number is reported as no difference.
    const Case cases[] = {{"100.00", 100.004, false}, {"100.50", 100.5, false}, {"120.00", 100, true},
                          {"0.00", 0, false},         {"abc", 0, false},       {"0.01", 0, true}};
    for (const Case& c : cases)
        EXPECT_EQ(settlement::AmountsDiffer(QString::fromUtf8(c.settled), c.presettled), c.differ) << c.settled;
    // The check string is "统筹金额|" followed by the amount without trailing zeros; text that is not
    // a number gives 0.
    EXPECT_EQ(settlement::核对串(QStringLiteral("96.00")), QStringLiteral("统筹金额|96"));
    EXPECT_EQ(settlement::核对串(QStringLiteral("80.50")), QStringLiteral("统筹金额|80.5"));
    EXPECT_EQ(settlement::核对串(QStringLiteral("x")), QStringLiteral("统筹金额|0"));
}

// -------------------------------------------------------- fault injection

enum class Stage { FirstBill, LastBill, Settlement, Reversal };

// One row of the fault table: the stage at which a failure is armed, how it is made to fail, and
// the result, message and final host and centre state expected after that stage.
struct Fault {
    const char* name;
    Stage stage;
    QStringList knob;     // kvcentre fail words (empty: none), armed for one call
    const char* trigger;  // SQL trigger making a host write fail (empty: none)
    bool result;
    const char* message;  // start of the last message shown ("" = none)
    // Expected final state.
    long records;           // 保险结算记录 rows of the last bill's checkout
    long printRows;
    const char* centre;     // state of the settlement at the centre ("" = none)
    bool logsReply;         // the centre's settlement reply is in the business log
};

// Lets gtest print a failing row by its name.
std::ostream& operator<<(std::ostream& os, const Fault& f) { return os << f.name; }

using test::W;

// Aborts every insert into the settlement records; kFailPrint does the same for the print rows.
const char* const kFailRecord =
    "CREATE TRIGGER t_fail BEFORE INSERT ON 保险结算记录 BEGIN SELECT RAISE(ABORT, '表空间已满'); END;";
const char* const kFailPrint =
    "CREATE TRIGGER t_fail BEFORE INSERT ON tvqx_门诊结算数据 BEGIN SELECT RAISE(ABORT, '表空间已满'); END;";

// Each row uses a two-bill charge of bills 1 and 2. Failures after the centre accepted the
// settlement leave it "已结算" and its reply logged even with no record. A print failure still
// returns true with one record and no print rows. Reversal rows start from a settled charge: one
// record and 3 print rows (2 + 1 lines).
const Fault kFaults[] = {
    {"registration refused", Stage::FirstBill, W({"of_registertreat", "refuse", "网络中断"}), "", false, "登记失败:网络中断", 0, 0,
     "", false},
    {"registration status no number", Stage::FirstBill, W({"of_registertreat", "badstatus"}), "", false, "", 0, 0, "", false},
    {"upload dropped", Stage::LastBill, W({"of_insertfor_vb", "drop"}), "", false, "门诊预结算失败！", 0, 0, "", false},
    {"upload unavailable", Stage::LastBill, W({"of_insertfor_vb", "unavailable"}), "", false, "", 0, 0, "", false},
    {"pre-settlement refused", Stage::LastBill, W({"of_balancefee", "refuse", "网络中断"}), "", false, "预结算失败：网络中断", 0, 0,
     "", false},
    {"pre-settlement short reply", Stage::LastBill, W({"of_balancefee", "short"}), "", false, "", 0, 0, "", false},
    {"pre-settlement amount no number", Stage::LastBill, W({"of_balancefee", "badamount"}), "", false, "", 0, 0, "", false},
    {"settlement refused", Stage::Settlement, W({"of_balancefee", "refuse", "网络中断"}), "", false, "门诊结算失败:网络中断", 0, 0,
     "", false},
    {"settlement status no number", Stage::Settlement, W({"of_balancefee", "badstatus"}), "", false,
     "医保中心的门诊结算应答无法识别", 0, 0, "已结算", false},
    {"settlement accepted, record write fails", Stage::Settlement, {}, kFailRecord, false, "医保中心已完成门诊结算", 0, 0,
     "已结算", true},
    {"settlement reply with too few fields", Stage::Settlement, W({"of_balancefee", "short"}), "", false,
     "医保中心已完成门诊结算", 0, 0, "已结算", true},
    {"settlement amount no number", Stage::Settlement, W({"of_balancefee", "badamount"}), "", false, "医保中心已完成门诊结算", 0,
     0, "已结算", true},
    {"print refused", Stage::Settlement, W({"of_mz_print", "refuse"}), "", true, "", 1, 0, "已结算", true},
    {"print row write fails", Stage::Settlement, {}, kFailPrint, true, "", 1, 0, "已结算", true},
    {"reversal refused", Stage::Reversal, W({"of_balancefee", "refuse", "网络中断"}), "", false, "门诊冲销失败:网络中断", 1, 3,
     "已结算", true},
    {"reversal status no number", Stage::Reversal, W({"of_balancefee", "badstatus"}), "", false, "医保中心的门诊冲销应答无法识别",
     1, 3, "已冲销", true},
    {"reversal accepted, record write fails", Stage::Reversal, {}, kFailRecord, false, "医保中心已完成门诊冲销", 1, 3, "已冲销",
     true},
};

class OutpatientFaults : public OutpatientRoad, public ::testing::WithParamInterface<Fault> {};

// Each path runs the charge up to the row's stage, arms the fault just before that step and keeps
// what that step showed. Earlier steps must succeed, and later steps are not run.
TEST_P(OutpatientFaults, EachFailureLeavesAKnownState) {
    const Fault& f = GetParam();
    // Arms the row's centre knob and host trigger, either of which may be empty.
    auto arm = [&] { armFault(f.knob, f.trigger); };
    const long recordsBefore = count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录"));
    const QString first = writeBill(1), last = writeBill(2);
    bool result = false;
    std::vector<ui::ScriptedMessages::Shown> shown;  // what the faulty step showed
    if (f.stage == Stage::FirstBill) arm();
    const bool registered = preSettle(first, QStringLiteral("2|1"));
    const QString serial = gstr就诊流水号;
    std::int32_t checkout = 0;
    if (f.stage == Stage::FirstBill) {
        result = registered;
        shown = ui->shown();
    } else {
        ASSERT_TRUE(registered);
        if (f.stage == Stage::LastBill) arm();
        const bool presettled = preSettle(last, QStringLiteral("2|2"));
        // The last bill is checked out even when its pre-settlement failed, so the settlement
        // afterwards can be shown to do nothing.
        checkout = checkOut(last);
        if (f.stage == Stage::LastBill) {
            result = presettled;
            shown = ui->shown();
            // Nothing is pending: the settlement of the bill calls nothing and writes nothing.
            EXPECT_FALSE(settle(checkout, "2|2"));
        } else {
            ASSERT_TRUE(presettled);
            if (f.stage == Stage::Settlement) arm();
            QString advance = QStringLiteral("2|2");
            const bool settled = settle(checkout, advance);
            if (f.stage == Stage::Settlement) {
                result = settled;
            } else {
                ASSERT_TRUE(settled);
                arm();
                result = reverse(checkout);
            }
            shown = ui->shown();
        }
    }
    EXPECT_EQ(result, f.result);
    const QString expected = QString::fromUtf8(f.message);
    // With no expected message, anything shown at all fails the row.
    if (expected.isEmpty()) {
        for (const auto& s : shown) ADD_FAILURE() << "shown: " << s.message.prompt.toStdString();
    } else {
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown.back().message.prompt.startsWith(expected)) << shown.back().message.prompt.toStdString();
    }
    // checkout stays 0 only when registration failed. In that case no settlement record may have
    // been added anywhere.
    if (checkout) {
        EXPECT_EQ(records(checkout), f.records);
        // No fault in the table leaves a check row, since none shifts the settled total.
        EXPECT_EQ(checkRows(checkout), 0);
        EXPECT_EQ(printRows(checkout), f.printRows);
    } else {
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 保险结算记录")), recordsBefore);
    }
    // An empty serial means no visit was registered, so there is neither a centre settlement nor a
    // reply to look for.
    if (!serial.isEmpty()) {
        EXPECT_EQ(settlementState(serial), QString::fromUtf8(f.centre));
        EXPECT_EQ(businessLog().contains(QStringLiteral("门诊结算：结帐ID=%1").arg(checkout)), f.logsReply);
    }
}

// RowName names each instantiation after its row.
INSTANTIATE_TEST_SUITE_P(Table, OutpatientFaults, ::testing::ValuesIn(kFaults), RowName());

}  // namespace

namespace kv::test {
namespace {

// Across the year's end each record carries the year and time of its own
// write: the bills of one charge settled either side of midnight, a
// one-bill charge, and a reversal written in the new year.
TEST_F(OutpatientRoad, EachRecordIsDatedByItsOwnWriteAcrossTheYearsEnd) {
    // The server clock is driven by this variable, so each step sets the time the host sees for
    // its writes.
    QDateTime clock(QDate(2026, 12, 31), QTime(23, 59, 40));
    db->setServerClock([&clock] { return clock; });
    auto at = [&clock](int year, int month, int day, int h, int m, int s) {
        clock = QDateTime(QDate(year, month, day), QTime(h, m, s));
    };
    const QStringList nos = preSettledCharge();
    std::vector<std::int32_t> checkouts;
    for (const QString& no : nos) checkouts.push_back(checkOut(no));
    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<std::int32_t()> record;  // the checkout whose newest record is checked
        const char* year;
        const char* time;
    };
    std::int32_t refund = 0, single = 0;
    const Step steps[] = {
        {"first bill before midnight",
         [&] { at(2026, 12, 31, 23, 59, 55); EXPECT_TRUE(settle(checkouts[0], "3|1")); }, [&] { return checkouts[0]; },
         "2026", "2026-12-31 23:59:55"},
        {"second bill after midnight",
         [&] { at(2027, 1, 1, 0, 0, 1); EXPECT_TRUE(settle(checkouts[1], "3|2")); }, [&] { return checkouts[1]; },
         "2027", "2027-01-01 00:00:01"},
        {"last bill after midnight",
         [&] { at(2027, 1, 1, 0, 0, 3); EXPECT_TRUE(settle(checkouts[2], "3|3")); }, [&] { return checkouts[2]; },
         "2027", "2027-01-01 00:00:03"},
        {"the charge reversed later that night",
         [&] {
             at(2027, 1, 1, 0, 20, 0);
             refund = std::int32_t(hs::refundOutpatientCheckout(*db, checkouts[2]));
             EXPECT_TRUE(reverse(checkouts[2]));
         },
         [&] { return refund; }, "2027", "2027-01-01 00:20:00"},
        {"a one-bill charge pre-settled before midnight, settled after",
         [&] {
             // The bill is written on New Year's night, pre-settled at the very end of that year
             // and settled at midnight of the next. The record takes 2028 from the settlement's
             // own write, not from the bill or its pre-settlement.
             at(2027, 1, 1, 0, 30, 0);
             const QString no = writeBill(1);
             at(2027, 12, 31, 23, 59, 59);
             QString advance;
             ASSERT_TRUE(preSettle(no, advance));
             single = checkOut(no);
             at(2028, 1, 1, 0, 0, 0);
             EXPECT_TRUE(settle(single, "1|1"));
         },
         [&] { return single; }, "2028", "2028-01-01 00:00:00"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        // Only the newest record of each checkout, ordered by 结算时间, is checked. For the reversal
        // this is the negative record under the refund's checkout.
        const QString newest = QStringLiteral("FROM 保险结算记录 WHERE 记录ID=%1 ORDER BY 结算时间 DESC").arg(s.record());
        EXPECT_EQ(scalar(QStringLiteral("SELECT 年度 ") + newest).toText(), QString::fromLatin1(s.year));
        EXPECT_EQ(scalar(QStringLiteral("SELECT 结算时间 ") + newest).toDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                  QString::fromLatin1(s.time));
    }
}

}  // namespace
}  // namespace kv::test
