// An inpatient correction starts from what the checkout holds and writes
// only what changed.  The demo's checkout 6001 of 赵六 (2210 of fees): its
// deposit Y0000004 (300, tied by ID), its share 600 of the Y0000005
// remainder, 统筹支付 1500 and 医保帐户 200 paid by the centre and a cash
// refund of 390 at the checkout; the centre settled 1450 + 200.  Each case
// changes the checkout, then the centre's pooled amount is set up or down
// and the cashier confirms on 1 January, the day after the checkout.
// Checkout 6000 of the same stay holds 400 of the cheque deposit Y0000005
// (1000, tied by its ID) whose remainder 600 is 6001's share.
#include "checkout/frmMedicareReckoning.h"

#include <QDateTime>

#include "reckoning_fixture.h"
#include "support/host_fixture.h"

namespace kv::test {
namespace {

using checkout::frmMedicareReckoning;

const QDateTime kCheckoutTime(QDate(2026, 12, 31), QTime(23, 55));
const QDateTime kCorrectionTime(QDate(2027, 1, 1), QTime(0, 10, 5));
const QString kCorrectionText = QStringLiteral("2027-01-01 00:10:05");

class ReckoningHeld : public ReckoningTest {
protected:
    // The demo database at the checkout's time; the correcting cashier is
    // 校正员 (the database user's operator), the checkout's was 操作员.
    void openDemo() {
        clock = kCheckoutTime;
        db = openCorrectionDemo(&clock);
        gcnOracle = db;
        db->execScript(QStringLiteral("UPDATE 病人预交记录 SET 操作员姓名='收款员' WHERE 结帐ID=6001;"));
    }
    // Every line of the checkout: ID|记录性质|结算方式|冲预交|结算号码|收款时间|操作员姓名.
    QStringList lines() {
        return rows(QStringLiteral("SELECT ID,记录性质,结算方式,冲预交,IFNULL(结算号码,'-'),收款时间,操作员姓名 "
                                   "FROM 病人预交记录 WHERE 结帐ID=6001 ORDER BY ID"));
    }
    // What the checkout holds of each kind and method.
    QStringList held() {
        return rows(QStringLiteral("SELECT 记录性质,IFNULL(NO,'-'),结算方式,ROUND(TOTAL(冲预交),2) FROM 病人预交记录 "
                                   "WHERE 结帐ID=6001 GROUP BY 记录性质,NO,结算方式 HAVING ROUND(TOTAL(冲预交),2)<>0 "
                                   "ORDER BY 记录性质,NO,结算方式"));
    }
    QDateTime clock;
};

TEST_F(ReckoningHeld, AnUntouchedConfirmationSettlesOnlyTheDifference) {
    struct Case {
        const char* what;
        const char* change;   // native SQL on the demo (may be empty)
        const char* pooled;   // the centre's 统筹金额
        const char* cash;     // the cash row as opened
        const char* now;      // lbl本次现金
        const char* tendered; // typed into 缴款 ("" = none)
        const char* changeShown;
        const char* newCash;  // the new cash line's amount ("" = none)
        QStringList deposits; // NO|offset of the deposit rows as opened
    };
    const char* partlyUsed = "UPDATE 病人预交记录 SET 金额=500 WHERE ID=9;";
    const char* threeDeposits =
        "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 科室ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, "
        "收款时间, 操作员姓名) VALUES (40, 'Y0000006', 1004, 1, 21, 1, 1, '现金', 400, 100, 6001, '2026-12-20 09:00:00', "
        "'收款员');"
        "UPDATE 病人预交记录 SET 冲预交=-490 WHERE ID=13;";
    const char* surplus =
        "DELETE FROM 病人预交记录 WHERE ID=11;"
        "UPDATE 病人预交记录 SET 金额=1000, 冲预交=1000 WHERE ID=9;"
        "UPDATE 病人预交记录 SET 冲预交=-490 WHERE ID=13;";
    const Case cases[] = {
        {"a cash refund, the centre as settled", "", "1450", "-340.00", "本次现金应收：50.00", "50", "0.00", "50",
         {u8("Y0000005|600.00"), u8("Y0000004|300.00")}},
        {"a cash refund, the centre down", "", "1400", "-290.00", "本次现金应收：100.00", "", "0.00", "100",
         {u8("Y0000005|600.00"), u8("Y0000004|300.00")}},
        {"a cash refund, the centre up", "", "1550", "-440.00", "本次现金应退：50.00", "", "0.00", "-50",
         {u8("Y0000005|600.00"), u8("Y0000004|300.00")}},
        {"two deposits partly used, the centre down", partlyUsed, "1400", "-290.00", "本次现金应收：100.00", "100",
         "0.00", "100", {u8("Y0000005|600.00"), u8("Y0000004|300.00")}},
        {"two deposits partly used, the centre up", partlyUsed, "1550", "-440.00", "本次现金应退：50.00", "", "0.00",
         "-50", {u8("Y0000005|600.00"), u8("Y0000004|300.00")}},
        {"three deposits partly used, the centre down", threeDeposits, "1400", "-390.00", "本次现金应收：100.00", "120",
         "20.00", "100", {u8("Y0000005|600.00"), u8("Y0000004|300.00"), u8("Y0000006|100.00")}},
        {"three deposits partly used, the centre up", threeDeposits, "1550", "-540.00", "本次现金应退：50.00", "", "0.00",
         "-50", {u8("Y0000005|600.00"), u8("Y0000004|300.00"), u8("Y0000006|100.00")}},
        {"a deposit surplus refunded, the centre down", surplus, "1400", "-390.00", "本次现金应收：100.00", "", "0.00",
         "100", {u8("Y0000004|1000.00")}},
        {"a deposit surplus refunded, the centre up", surplus, "1550", "-540.00", "本次现金应退：50.00", "", "0.00", "-50",
         {u8("Y0000004|1000.00")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        openDemo();
        db->execScript(QString::fromUtf8(k.change));
        db->execNative(QStringLiteral("UPDATE 医保核对表 SET 金额=? WHERE 结帐ID=6001 AND 结算方式='统筹金额'"),
                       {Variant(QString::fromLatin1(k.pooled).toInt())});
        const QStringList before = lines();
        const QStringList heldBefore = held();
        clock = kCorrectionTime;
        prompts.clear();
        driveWithRealBoxes(
            ui,
            [&](QDialog& d) {
                ReckoningControls c(d);
                QStringList deposits;
                for (int r = 1; r < c.deposit->Rows(); ++r)
                    if (c.deposit->TextMatrix(r, 5) != QStringLiteral("0.00"))
                        deposits << c.deposit->TextMatrix(r, 1) + u'|' + c.deposit->TextMatrix(r, 5);
                EXPECT_EQ(deposits, k.deposits);
                EXPECT_EQ(c.money->TextMatrix(1, 0), u8("现金"));
                EXPECT_EQ(c.money->TextMatrix(1, 1), QString::fromLatin1(k.cash));
                EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
                EXPECT_EQ(c.label("lbl本次现金"), u8(k.now));
                EXPECT_EQ(c.cash->isEnabled(), u8(k.now).contains(u8("应收")));  // asked only when money is taken
                if (*k.tendered) {
                    c.typeInto(c.cash, QString::fromLatin1(k.tendered));
                    EXPECT_EQ(c.change->text(), QString::fromLatin1(k.changeShown));
                }
                click(c.ok);
            },
            prompts, QStringLiteral("cmdCancel"));
        EXPECT_TRUE(frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 6001));
        EXPECT_EQ(prompts, QStringList());
        // Every line paid stays as it was, with its time and cashier.
        const QStringList after = lines();
        ASSERT_GE(after.size(), before.size());
        EXPECT_EQ(after.mid(0, before.size()), before);
        // Every deposit used stays used.
        for (const QString& h : heldBefore)
            if (h.startsWith(QStringLiteral("1|")) || h.startsWith(QStringLiteral("11|"))) {
                EXPECT_TRUE(held().contains(h)) << h.toStdString();
            }
        // The changes, each a line of its own dated now by the correcting cashier.
        QStringList added;
        for (const QString& l : after.mid(before.size())) {
            const QStringList f = l.split(u'|');
            EXPECT_EQ(f.value(5), kCorrectionText) << l.toStdString();
            EXPECT_EQ(f.value(6), u8("校正员")) << l.toStdString();
            added << f.value(1) + u'|' + f.value(2) + u'|' + f.value(3);
        }
        QStringList expected{u8("2|统筹金额|") + QString::fromLatin1(k.pooled), u8("2|统筹支付|-1500")};
        if (*k.newCash) expected.prepend(u8("2|现金|") + QString::fromLatin1(k.newCash));
        EXPECT_EQ(added, expected);
        EXPECT_EQ(rows(QStringLiteral("SELECT IFNULL(缴款,'-'),IFNULL(找补,'-') FROM 病人结帐记录 WHERE ID=6001")),
                  QStringList{*k.tendered ? QString::fromLatin1(k.tendered) + u'|' +
                                                correction::readAmount(QString::fromLatin1(k.changeShown)).toShortString()
                                          : QStringLiteral("-|-")});
    }
}

// Lines the grid would not offer stay: a cheque keeps its number, a method no
// longer offered for checkouts its line, a deposit of a method the deposit
// grid leaves out its tie; an edited confirmation writes what was moved.
TEST_F(ReckoningHeld, WhatTheGridsDoNotOfferStaysAndAnEditIsWrittenAsMoved) {
    const char* lessRefund = "UPDATE 病人预交记录 SET 冲预交=-490 WHERE ID=13;";
    struct Case {
        const char* what;
        QString change;
        std::function<void(ReckoningControls&)> edit;
        QStringList money;  // method|amount|number rows (not insurance) as opened
        QStringList held;   // what the checkout holds afterwards (not insurance)
    };
    const Case cases[] = {
        {"a held cheque keeps its number",
         QString::fromUtf8(lessRefund) +
             u8("INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 结算号码, 冲预交, 结帐ID, 收款时间, "
                "操作员姓名) VALUES (41, 'J0000001', 1004, 2, 1, '支票', 'ZP777', 100, 6001, '2026-12-31 23:55:00', '收款员');"),
         {}, {u8("现金|-440.00|"), u8("支票|100.00|ZP777")},
         {u8("1|Y0000004|现金|300"), u8("2|J0000001|支票|100"), u8("2|J0000001|现金|-440"), u8("11|Y0000005|支票|600")}},
        {"a held method no longer offered keeps its line",
         QString::fromUtf8(lessRefund) +
             u8("INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID, 收款时间, 操作员姓名) "
                "VALUES (41, 'J0000001', 1004, 2, 1, '转帐', 100, 6001, '2026-12-31 23:55:00', '收款员');"),
         {}, {u8("现金|-440.00|"), u8("支票|0.00|"), u8("转帐|100.00|")},
         {u8("1|Y0000004|现金|300"), u8("2|J0000001|现金|-440"), u8("2|J0000001|转帐|100"), u8("11|Y0000005|支票|600")}},
        {"a deposit of a method the grid leaves out stays tied",
         QString::fromUtf8(lessRefund) +
             u8("INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, 收款时间, "
                "操作员姓名) VALUES (41, 'Y0000007', 1004, 1, 1, 1, '转帐', 100, 100, 6001, '2026-12-20 09:00:00', '收款员');"),
         {}, {u8("现金|-440.00|"), u8("支票|0.00|")},
         {u8("1|Y0000004|现金|300"), u8("1|Y0000007|转帐|100"), u8("2|J0000001|现金|-440"), u8("11|Y0000005|支票|600")}},
        {"an edited confirmation: Y0000004 lowered, Y0000005 freed", {},
         [](ReckoningControls& c) {
             c.typeCell(c.deposit, 2, 5, QStringLiteral("200"));
             c.typeCell(c.deposit, 1, 5, QStringLiteral("0"));
             EXPECT_EQ(c.money->TextMatrix(1, 1), QStringLiteral("360.00"));
             EXPECT_EQ(c.label("lbl本次现金"), u8("本次现金应收：750.00"));
         },
         {u8("现金|-340.00|"), u8("支票|0.00|")}, {u8("1|Y0000004|现金|200"), u8("2|J0000001|现金|360")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        openDemo();
        db->execScript(k.change);
        clock = kCorrectionTime;
        prompts.clear();
        driveWithRealBoxes(
            ui,
            [&](QDialog& d) {
                ReckoningControls c(d);
                QStringList money;
                for (int r = 1; r < c.money->Rows(); ++r)
                    if (c.money->RowData(r) != 3 && c.money->RowData(r) != 4)
                        money << c.money->TextMatrix(r, 0) + u'|' + c.money->TextMatrix(r, 1) + u'|' +
                                     c.money->TextMatrix(r, 2);
                EXPECT_EQ(money, k.money);
                if (k.edit) k.edit(c);
                EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
                click(c.ok);
            },
            prompts, QStringLiteral("cmdCancel"));
        EXPECT_TRUE(frmMedicareReckoning::v10().ShowMeFromOut(nullptr, 6001));
        EXPECT_EQ(prompts, QStringList());
        QStringList kept;
        for (const QString& h : held())
            if (!h.contains(u8("统筹")) && !h.contains(u8("医保帐户"))) kept << h;
        EXPECT_EQ(kept, k.held);
        // A held cheque and a method no longer offered keep their own lines.
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM 病人预交记录 WHERE 结帐ID=6001 AND 结算方式 IN ('支票','转帐') "
                                      "AND 记录性质=2 AND 操作员姓名<>'收款员'")),
                  QStringList{QStringLiteral("0")});
    }
}

// A deposit shared by two checkouts is never used beyond what was paid in
// and never freed while the other holds a share.  Y0000005 (1000, 支票) is
// tied to 6000 with 400, its remainder 600 held by 6001.  Each case opens
// one checkout, types its offset of Y0000005, and confirms; "meanwhile" is
// another desk's work on the other checkout while the dialog is open.
TEST_F(ReckoningHeld, ASharedDepositIsUsedOnceAndFreedOnlyByItsLastHolder) {
    struct Case {
        const char* what;
        long checkout;
        const char* before;     // native SQL before the opening ("" = the demo)
        const char* typed;      // the offset typed into Y0000005's row
        const char* balance;    // its 余额 as listed
        const char* total;      // lbl预交余额 as opened
        const char* shown;      // its 冲预交 after the typing
        const char* meanwhile;  // native SQL while the dialog is open
        const char* refusal;    // the box on 确定 ("" = saved)
        QStringList uses;       // Y0000005 afterwards: 记录性质|结帐ID|冲预交
    };
    const char* lowered6000 =
        "UPDATE 病人预交记录 SET 冲预交=100 WHERE ID=10;"
        "UPDATE 病人预交记录 SET 冲预交=-100 WHERE ID=12;";
    const char* raised6001 =
        "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 科室ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID, 收款时间, "
        "操作员姓名) VALUES (50, 'Y0000005', 1004, 1, 21, 11, 1, '支票', 300, 6001, '2026-12-22 00:00:00', '收款员');";
    const char* raised6000 = "UPDATE 病人预交记录 SET 冲预交=400 WHERE ID=10;";
    const QStringList demo{QStringLiteral("1|6000|400"), QStringLiteral("11|6001|600")};
    const Case cases[] = {
        {"6000 raised to 1000: capped at what 6001 left", 6000, "", "1000", "400.00", "预交余额:400.00", "400.00", "",
         "", demo},
        {"6000 raised to 400", 6000, lowered6000, "400", "400.00", "预交余额:400.00", "400.00", "", "", demo},
        {"6000 lowered to 100: still tied", 6000, "", "100", "400.00", "预交余额:400.00", "100.00", "", "",
         {QStringLiteral("1|6000|100"), QStringLiteral("11|6001|600")}},
        {"6000 lowered to 0: still tied, 6001's share untouched", 6000, "", "0", "400.00", "预交余额:400.00", "0.00", "",
         "", {QStringLiteral("1|6000|0"), QStringLiteral("11|6001|600")}},
        {"6000 raised to 400 while 6001 raised its share to 900", 6000, lowered6000, "400", "400.00",
         "预交余额:400.00", "400.00", raised6001,
         "预交单[Y0000005]已有900.00被其他结帐单使用，本次最多冲预交100.00，请刷新后重新输入。",
         {QStringLiteral("1|6000|100"), QStringLiteral("11|6001|900")}},
        {"6001 raised to 1000: capped at what 6000 left", 6001, "", "1000", "600.00", "预交余额:900.00", "600.00", "",
         "", demo},
        {"6001 lowered to 100", 6001, "", "100", "600.00", "预交余额:900.00", "100.00", "", "",
         {QStringLiteral("1|6000|400"), QStringLiteral("11|6001|100")}},
        {"6001 lowered to 0: 6000's tie untouched", 6001, "", "0", "600.00", "预交余额:900.00", "0.00", "", "",
         {QStringLiteral("1|6000|400"), QStringLiteral("11|6001|0")}},
        {"6001 raised to 900 while 6000 raised its offset to 400", 6001, lowered6000, "900", "900.00",
         "预交余额:1200.00", "900.00", raised6000,
         "预交单[Y0000005]已有400.00被其他结帐单使用，本次最多冲预交600.00，请刷新后重新输入。",
         {QStringLiteral("1|6000|400"), QStringLiteral("11|6001|600")}},
    };
    auto uses = [this] {
        return rows(QStringLiteral("SELECT 记录性质,IFNULL(结帐ID,'-'),ROUND(TOTAL(冲预交),2) FROM 病人预交记录 "
                                   "WHERE NO='Y0000005' GROUP BY 记录性质,结帐ID ORDER BY 记录性质,结帐ID"));
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        openDemo();
        db->execScript(u8(k.before));
        clock = kCorrectionTime;
        QStringList afterMeanwhile;
        driveWithRealBoxes(
            ui,
            [&](QDialog& d) {
                ReckoningControls c(d);
                int row = 0;
                for (int r = 1; r < c.deposit->Rows(); ++r)
                    if (c.deposit->TextMatrix(r, 1) == QStringLiteral("Y0000005")) {
                        EXPECT_EQ(row, 0) << "Y0000005 listed twice";
                        row = r;
                    }
                ASSERT_GT(row, 0);
                EXPECT_EQ(c.deposit->TextMatrix(row, 4), QString::fromLatin1(k.balance));
                EXPECT_EQ(c.label("lbl预交余额"), u8(k.total));
                c.typeCell(c.deposit, row, 5, QString::fromLatin1(k.typed));
                EXPECT_EQ(c.deposit->TextMatrix(row, 5), QString::fromLatin1(k.shown));
                EXPECT_EQ(c.margin->text(), QStringLiteral("0.00"));
                db->execScript(u8(k.meanwhile));
                afterMeanwhile = rows(QStringLiteral("SELECT * FROM 病人预交记录 ORDER BY ID"));
                click(c.ok);
            },
            prompts, QStringLiteral("cmdCancel"));
        const bool saved = frmMedicareReckoning::v10().ShowMeFromOut(nullptr, k.checkout);
        EXPECT_EQ(saved, !*k.refusal);
        EXPECT_EQ(prompts, *k.refusal ? QStringList{u8(k.refusal)} : QStringList());
        if (*k.refusal) {
            EXPECT_EQ(rows(QStringLiteral("SELECT * FROM 病人预交记录 ORDER BY ID")), afterMeanwhile);
        }
        EXPECT_EQ(uses(), k.uses);
    }
}

// The host's procedure refuses the same of any caller and writes nothing.
TEST_F(ReckoningHeld, TheProcedureRefusesADepositUsedBeyondWhatWasPaidIn) {
    const struct {
        const char* call;
        const char* refusal;
    } cases[] = {
        {"kv_住院收费结算_Update(6000,'现金|-1000| ','10|Y0000005|1000|1',0,'')",
         "预交单[Y0000005]已有600.00被其他结帐单使用，本次最多冲预交400.00"},
        {"kv_住院收费结算_Update(6001,'现金|-800| ','9|Y0000004|300|1||0|Y0000005|1000|1',0,'')",
         "预交单[Y0000005]的余额不足1000"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.call);
        openDemo();
        const QStringList before = rows(QStringLiteral("SELECT * FROM 病人预交记录 ORDER BY ID"));
        QString error;
        try {
            db->executeProcedure(u8(k.call));
        } catch (const kv::Error& e) {
            error = e.description();
        }
        EXPECT_TRUE(error.contains(u8(k.refusal))) << error.toStdString();
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM 病人预交记录 ORDER BY ID")), before);
    }
}

}  // namespace
}  // namespace kv::test
