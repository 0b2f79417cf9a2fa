// Opening an outpatient charge for correction reads every payment line into
// its own row, whatever its number holds, and an untouched 确定 writes the
// lines back as they were; a charge corrected once opens as it was saved.
#include "settlements/frmMedicareBalance.h"

#include "balance_fixture.h"

namespace kv::test {
namespace {

using settlements::frmMedicareBalance;

class BalanceLoad : public BalanceTest {
protected:
    bool open(const std::function<void(BalanceControls&)>& drive) { return openWithRealBoxes(drive); }
    QStringList written() {
        // What the charge holds of each method: its lines summed.
        return rows(QStringLiteral("SELECT 记录性质,结算方式,ROUND(TOTAL(冲预交),2),IFNULL(NULLIF(MAX(结算号码),''),'-') FROM 病人预交记录 "
                                   "WHERE 结帐ID=1001 AND 记录状态=1 GROUP BY 记录性质,结算方式 "
                                   "HAVING ROUND(TOTAL(冲预交),2)<>0 ORDER BY 记录性质,结算方式"));
    }
    QString balance() { return rows(QStringLiteral("SELECT 预交余额 FROM 病人余额 WHERE 病人ID=7")).value(0); }
};

// A line the correction leaves as it stands keeps its number as stored.
TEST_F(BalanceLoad, EveryPaymentLineLoadsIntoItsRowAndIsSavedAsItWas) {
    struct Case {
        const char* what;
        const char* lines;     // the charge's payment lines besides 统筹支付 60 (ID 2)
        QStringList shown;     // 现金 and 支票: amount|number
        QStringList saved;
    };
    const Case cases[] = {
        {"cash without a number, then a cheque with one",
         "(1, 'A0001', 7, 3, 1, '现金', 37.03, NULL, 1001), (3, 'A0001', 7, 3, 1, '支票', 5, 'ZP01', 1001)",
         {u8("37.03|"), u8("5|ZP01")},
         {u8("3|支票|5|ZP01"), u8("3|现金|37.03|-"), u8("3|统筹金额|58|-")}},
        {"a cheque, then cash",
         "(1, 'A0001', 7, 3, 1, '支票', 5, 'ZP01', 1001), (3, 'A0001', 7, 3, 1, '现金', 37.03, NULL, 1001)",
         {u8("37.03|"), u8("5|ZP01")},
         {u8("3|支票|5|ZP01"), u8("3|现金|37.03|-"), u8("3|统筹金额|58|-")}},
        {"two lines without numbers",
         "(1, 'A0001', 7, 3, 1, '现金', 37.03, NULL, 1001), (3, 'A0001', 7, 3, 1, '支票', 5, '', 1001)",
         {u8("37.03|"), u8("5|")},
         {u8("3|支票|5|-"), u8("3|现金|37.03|-"), u8("3|统筹金额|58|-")}},
        {"a number holding a bar",
         "(1, 'A0001', 7, 3, 1, '现金', 37.03, NULL, 1001), (3, 'A0001', 7, 3, 1, '支票', 5, 'ZP|01', 1001)",
         {u8("37.03|"), u8("5|ZP｜01")},
         {u8("3|支票|5|ZP|01"), u8("3|现金|37.03|-"), u8("3|统筹金额|58|-")}},
        // The cash line stays as stored, its number included.
        {"a cash number holding bars, then a cheque",
         "(1, 'A0001', 7, 3, 1, '现金', 37.03, '||', 1001), (3, 'A0001', 7, 3, 1, '支票', 5, 'ZP01', 1001)",
         {u8("37.03|｜｜"), u8("5|ZP01")},
         {u8("3|支票|5|ZP01"), u8("3|现金|37.03|||"), u8("3|统筹金额|58|-")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SetUp();
        db->execScript(QStringLiteral("DELETE FROM 病人预交记录 WHERE ID=1;"
                                      "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, "
                                      "结算号码, 结帐ID) VALUES ") +
                       QString::fromUtf8(k.lines) + u';');
        const bool saved = open([&](BalanceControls& c) {
            ASSERT_EQ(c.cell(1, 0), u8("现金"));
            ASSERT_EQ(c.cell(2, 0), u8("支票"));
            EXPECT_EQ((QStringList{c.cell(1, 1) + u'|' + c.cell(1, 2), c.cell(2, 1) + u'|' + c.cell(2, 2)}), k.shown);
            EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
            click(c.ok);
        });
        EXPECT_EQ(prompts, QStringList());
        EXPECT_TRUE(saved);
        EXPECT_EQ(written(), k.saved);
    }
}

TEST_F(BalanceLoad, AChargeCorrectedWithADepositOffsetOpensAsItWasSaved) {
    EXPECT_TRUE(open([](BalanceControls& c) {
        c.deposit->setFocus();
        c.deposit->selectAll();
        QTest::keyClicks(c.deposit, QStringLiteral("20"));
        click(c.ok);
    }));
    const QStringList first = written();
    EXPECT_EQ(first, (QStringList{u8("3|现金|22.03|-"), u8("3|统筹金额|58|-"), u8("11|现金|20|-")}));
    EXPECT_EQ(balance(), QStringLiteral("30"));
    // The centre's rows are gone with the first correction: put them back
    // as a second settlement would.
    db->execScript(QStringLiteral("INSERT INTO 医保核对表 (结帐ID, 结算方式, 金额) VALUES (1001, '统筹金额', 58);"));
    EXPECT_TRUE(open([](BalanceControls& c) {
        EXPECT_EQ(c.deposit->text(), QStringLiteral("20.00"));
        EXPECT_EQ(c.cell(1, 1), QStringLiteral("22.03"));
        EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
        click(c.ok);
    }));
    EXPECT_EQ(written(), first);
    EXPECT_EQ(balance(), QStringLiteral("30"));
}

}  // namespace
}  // namespace kv::test
