// The correction write-backs called as a second desk calls them: a
// correction written already, a reversed settlement, a deposit tied to
// another checkout, a remainder or a deposit balance that does not hold the
// offset are refused and leave nothing written; a remainder item that names
// its method is tied to the remainder of that method.
#include "hostschema_fixture.h"

#include "platform/core/error.h"
#include "support/test_support.h"

namespace kv::test {
namespace {

// Everything a correction writes: payment and deposit lines, check rows,
// rounding lines, deposit balances, cash tendered and change.
QStringList written(SqliteConnection& db) {
    // Each row starts with a letter naming its table, so rows of the five queries cannot be
    // mistaken for one another once joined, and every query is ordered so that two snapshots of an
    // unchanged database compare equal.
    QStringList rows = rowsOf(db, QStringLiteral(
        "SELECT 'P',ID,NO,记录性质,记录状态,结算方式,金额,冲预交,结帐ID,结算号码 FROM 病人预交记录 ORDER BY ID"));
    rows << rowsOf(db, QStringLiteral("SELECT 'K',结帐ID,结算方式,金额 FROM 医保核对表 ORDER BY 结帐ID,结算方式"));
    // Rounding lines are the fee rows with 附加标志=9, from both the outpatient and the inpatient
    // table; ORDER BY 2 sorts the union by its second column, 结帐ID.
    rows << rowsOf(db, QStringLiteral(
        "SELECT 'F',结帐ID,实收金额 FROM 门诊费用记录 WHERE 附加标志=9 UNION ALL "
        "SELECT 'F',结帐ID,实收金额 FROM 住院费用记录 WHERE 附加标志=9 ORDER BY 2"));
    // Balances and the checkout's cash columns are included because a correction that is refused
    // must not move them either.
    rows << rowsOf(db, QStringLiteral("SELECT 'B',病人ID,预交余额,费用余额 FROM 病人余额 ORDER BY 病人ID"));
    rows << rowsOf(db, QStringLiteral("SELECT 'C',ID,缴款,找补 FROM 病人结帐记录 ORDER BY ID"));
    return rows;
}

// Deposit bill Y0000009 of 赵六: 现金 100 and 支票 200, checkout 6000 used
// 50 and 150 of them.
const char* kTwoMethodBill = R"SQL(
INSERT INTO 病人预交记录 (ID, NO, 病人ID, 主页ID, 记录性质, 记录状态, 结算方式, 金额, 冲预交, 结帐ID, 收款时间) VALUES
  (91, 'Y0000009', 1004, 1, 1, 1, '现金', 100, 50, 6000, '2026-03-02 08:00:00'),
  (92, 'Y0000009', 1004, 1, 1, 1, '支票', 200, 150, 6000, '2026-03-02 08:00:00');
)SQL";

// One call that must fail, together with the state that makes it fail.
struct Refusal {
    const char* what;
    const char* fixture;  // native SQL on the demo database
    const char* first;    // a call that goes through first (may be empty)
    const char* refused;  // the call refused
    const char* message;  // a fragment of the error
};

// Each case snapshots everything a correction writes, makes the refused call, then checks the
// error and that the snapshot did not change.
TEST(CorrectionProcedures, RefuseWhatAnotherDeskHasChangedAndWriteNothing) {
    const Refusal cases[] = {
        {"an outpatient correction written a second time", "",
         "kv_门诊收费结算_Update(5001,'现金|25.5| ',0,'医保帐户|10||统筹金额|43',0)",
         "kv_门诊收费结算_Update(5001,'现金|25.5| ',0,'医保帐户|10||统筹金额|43',0)", "结帐单[5001]的结算结果已经校正"},
        {"an inpatient correction written a second time", "", "kv_住院收费结算_Update(6001,'现金|10| ','',0,'')",
         "kv_住院收费结算_Update(6001,'现金|20| ','',0,'')", "结帐单[6001]的结算结果已经校正"},
        {"a reversed outpatient settlement", "UPDATE 保险结算记录 SET 冲销ID=5003 WHERE 记录ID=5001;", "",
         "kv_门诊收费结算_Update(5001,'现金|25.5| ',0,'医保帐户|10||统筹金额|43',0)", "已经冲销"},
        {"the reversal record of an outpatient settlement",
         "INSERT INTO 保险结算记录 (性质, 记录ID, 险类, 病人ID, 发生费用金额, 校正) VALUES (1, 5001, 697, 1003, -78.5, 0);", "",
         "kv_门诊收费结算_Update(5001,'现金|25.5| ',0,'医保帐户|10||统筹金额|43',0)", "已经冲销"},
        {"a reversed stay", "UPDATE 保险结算记录 SET 冲销ID=6002 WHERE 记录ID=6001;", "",
         "kv_住院收费结算_Update(6001,'现金|10| ','',0,'')", "已经冲销"},
        {"a deposit another checkout holds", "", "",
         "kv_住院收费结算_Update(6000,'现金|-700| ','9|Y0000004|300|1||10|Y0000005|400|1',0,'')",
         "预交记录[9]已由结帐单[6001]冲预交"},
        {"a deposit balance that would go below nothing", "UPDATE 病人余额 SET 预交余额=0 WHERE 病人ID=1003;", "",
         "kv_门诊收费结算_Update(5001,'现金|5.5| ',20,'医保帐户|10||统筹金额|43',0)", "病人[王五]的预交余额不足"},
        {"a remainder smaller than its offset", "", "",
         "kv_住院收费结算_Update(6001,'现金|-140| ','0|Y0000005|700|1',0,'')", "预交单[Y0000005]的余额不足700"},
        {"a remainder under a method the bill has none left of", "", "",
         "kv_住院收费结算_Update(6001,'现金|460| ','0|Y0000005|100|1|现金',0,'')", "预交单[Y0000005]的余额不足"},
        {"a method's remainder used up, another method's left", kTwoMethodBill, "",
         "kv_住院收费结算_Update(6001,'现金|460| ','0|Y0000009|60|1|现金',0,'')", "预交单[Y0000009]的余额不足60"},
    };
    for (const Refusal& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh demo database for each case keeps one case's fixture and writes out of the next
        // case.
        auto db = openHostDatabase(QStringLiteral("10.20"), true);
        db->execScript(QString::fromUtf8(k.fixture));
        // An empty first call is skipped; in the two "written a second time" cases the first call
        // writes the correction that the repeated call then finds.
        if (*k.first) db->executeProcedure(QString::fromUtf8(k.first));
        // The snapshot is taken after the first call, so only the refused call is held to writing
        // nothing.
        const QStringList before = written(*db);
        try {
            db->executeProcedure(QString::fromUtf8(k.refused));
            // Reached only when the call returns normally; an exception other than Error is not
            // caught here and ends the test.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().startsWith(QStringLiteral("ORA-20002: "))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(k.message))) << e.description().toStdString();
        }
        // Equal snapshots show that the refused call left no partial write behind, not even a row
        // written before the check that failed.
        EXPECT_EQ(written(*db), before);
    }
}

// A procedure call that must succeed, a query over what it wrote, and that query's rows as rowsOf
// renders them.
struct Written {
    const char* what;
    const char* fixture;
    const char* call;
    QString query;
    QStringList expected;
};

TEST(CorrectionProcedures, WriteWhatTheDepositsHold) {
    // The 记录性质 11 lines of checkout 6001 are the deposit offsets the correction writes, one per
    // bill and method.
    const QString offsets = QStringLiteral(
        "SELECT NO,结算方式,冲预交 FROM 病人预交记录 WHERE 结帐ID=6001 AND 记录性质=11 ORDER BY ID");
    // Left per method = what the 记录性质 1 lines paid minus every 冲预交 on that NO. On kTwoMethodBill:
    // 现金 100−50 = 50 and 支票 200−150 = 50; taking 50 under 支票 leaves 支票|0 and 现金|50.
    const QString leftOfY9 = QStringLiteral(
        "SELECT 结算方式, paid-used FROM (SELECT 结算方式, TOTAL(CASE WHEN 记录性质=1 THEN 金额 END) AS paid, "
        "TOTAL(冲预交) AS used FROM 病人预交记录 WHERE NO='Y0000009' GROUP BY 结算方式) ORDER BY 结算方式");
    // In the four-field case no method is named, and 现金 (ID 91) comes first with 50 left, so the
    // offset goes to 现金.
    const Written cases[] = {
        {"a remainder item naming its method takes that method's remainder", kTwoMethodBill,
         "kv_住院收费结算_Update(6001,'现金|460| ','0|Y0000009|50|1|支票',0,'')", leftOfY9,
         {u8("支票|0"), u8("现金|50")}},
        {"remainder items of both methods, each under its own", kTwoMethodBill,
         "kv_住院收费结算_Update(6001,'现金|430| ','0|Y0000009|30|1|现金||0|Y0000009|50|1|支票',0,'')", offsets,
         {u8("Y0000005|支票|600"), u8("Y0000009|现金|30"), u8("Y0000009|支票|50")}},
        {"an item of four fields takes the first remainder of its bill that holds it", kTwoMethodBill,
         "kv_住院收费结算_Update(6001,'现金|460| ','0|Y0000009|50|1',0,'')", offsets,
         {u8("Y0000005|支票|600"), u8("Y0000009|现金|50")}},
        {"an offset the checkout holds already needs no balance",
         "UPDATE 病人余额 SET 预交余额=0 WHERE 病人ID=1003;"
         "INSERT INTO 病人预交记录 (ID, NO, 病人ID, 记录性质, 记录状态, 结算方式, 冲预交, 结帐ID) "
         "VALUES (93, 'M0000001', 1003, 11, 1, '个人帐户', 20, 5001);",
         "kv_门诊收费结算_Update(5001,'现金|5.5| ',20,'医保帐户|10||统筹金额|43',0)",
         QStringLiteral("SELECT 预交余额 FROM 病人余额 WHERE 病人ID=1003 UNION ALL "
                        "SELECT TOTAL(冲预交) FROM 病人预交记录 WHERE 结帐ID=5001 AND 记录性质 IN (1,11)"),
         {u8("0"), u8("20")}},
        {"a rise of the offset the balance covers", "UPDATE 病人余额 SET 预交余额=20 WHERE 病人ID=1003;",
         "kv_门诊收费结算_Update(5001,'现金|5.5| ',20,'医保帐户|10||统筹金额|43',0)",
         QStringLiteral("SELECT 预交余额 FROM 病人余额 WHERE 病人ID=1003"), {u8("0")}},
    };
    for (const Written& k : cases) {
        SCOPED_TRACE(k.what);
        auto db = openHostDatabase(QStringLiteral("10.20"), true);
        db->execScript(QString::fromUtf8(k.fixture));
        // A call that throws ends the test, since nothing here catches it.
        db->executeProcedure(QString::fromUtf8(k.call));
        EXPECT_EQ(rowsOf(*db, k.query), k.expected);
    }
}

// A correction keeps every line paid as it was paid and writes each change
// as a line of its own: dated with the correction's time, naming the
// operator of the database user that calls it, the rounding line included;
// a correction without cash leaves 缴款 and 找补 empty.
TEST(CorrectionProcedures, ChangesCarryTheCorrectionsTimeAndCashier) {
    // The old lines get a time other than the correction's 2026-03-10 10:00:00, so a rewritten old
    // line would show up as a changed time.
    const QString paidBefore = QStringLiteral("2026-03-09 17:00:00");
    struct Case {
        const char* what;
        const char* call;
        QStringList added;  // 记录性质|结算方式|冲预交 of the new lines, in order
        const char* rounding;  // the new rounding line's amount, "" = none
        QStringList tendered;  // ID|缴款|找补 of the two checkouts afterwards
    };
    // In the first case only 5001 is corrected, without cash, so 5001's 缴款 and 找补 become empty
    // while 6001 keeps the 20 and 25 set below.
    const Case cases[] = {
        {"outpatient: cash up, the pooled fund under another method",
         "kv_门诊收费结算_Update(5001,'现金|25.5| ',0,'医保帐户|10||统筹金额|43',0.02)",
         {u8("3|现金|2"), u8("3|统筹金额|43"), u8("3|统筹支付|-45")}, "0.02", {u8("5001|-|-"), u8("6001|20|25")}},
        {"outpatient: nothing changed, cash tendered",
         "kv_门诊收费结算_Update(5001,'现金|23.5| ',0,'医保帐户|10||统筹支付|45',0,10,10)", {}, "",
         {u8("5001|10|10"), u8("6001|20|25")}},
        {"inpatient: cash down, the deposits as held",
         "kv_住院收费结算_Update(6001,'现金|-440| ||医保帐户|200|某机械厂,农业银行,6228000300||统筹支付|1500|某机械厂,"
         "农业银行,6228000300','9|Y0000004|300|1||0|Y0000005|600|1',0.01,'E0000009')",
         {u8("2|现金|-50")}, "0.01", {u8("5001|20|25"), u8("6001|-|-")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto db = openHostDatabase(QStringLiteral("10.20"), true);
        // The database user's operator (人员表 ID 1) is renamed, and the old lines get a different
        // operator, so new lines can be told from old ones by name as well as by time.
        db->execScript(QStringLiteral("UPDATE 人员表 SET 姓名='校正员' WHERE ID=1;"
                                      "UPDATE 病人预交记录 SET 收款时间='%1', 操作员姓名='收款员' WHERE 结帐ID IN (5001,6001);"
                                      "UPDATE 病人结帐记录 SET 缴款=20, 找补=25 WHERE ID IN (5001,6001);")
                           .arg(paidBefore));
        const QString lines = QStringLiteral(
            "SELECT ID,记录性质,结算方式,冲预交,收款时间,操作员姓名 FROM 病人预交记录 WHERE 结帐ID IN (5001,6001) ORDER BY ID");
        const QStringList before = rowsOf(*db, lines);
        db->executeProcedure(u8(k.call));
        const QStringList after = rowsOf(*db, lines);
        // ASSERT returns from the whole test, so the cases after a failing one do not run.
        ASSERT_GE(after.size(), before.size());
        // Because the query orders by ID, this prefix check works only if the new lines get IDs
        // above every existing one; each old line must come back unchanged.
        EXPECT_EQ(after.mid(0, before.size()), before);
        QStringList added;
        // The fields are ID, 记录性质, 结算方式, 冲预交, 收款时间 and 操作员姓名, so fields 4 and 5 carry the time and
        // operator, and fields 1 to 3 form the added entry.
        for (const QString& l : after.mid(before.size())) {
            const QStringList f = l.split(u'|');
            EXPECT_EQ(f.value(4), QStringLiteral("2026-03-10 10:00:00")) << l.toStdString();
            EXPECT_EQ(f.value(5), u8("校正员")) << l.toStdString();
            added << f.value(1) + u'|' + f.value(2) + u'|' + f.value(3);
        }
        EXPECT_EQ(added, k.added);
        const QStringList rounding = rowsOf(
            *db, QStringLiteral("SELECT 实收金额,登记时间,操作员姓名 FROM 门诊费用记录 WHERE 附加标志=9 AND 结帐ID=5001 "
                                "UNION ALL SELECT 实收金额,登记时间,操作员姓名 FROM 住院费用记录 WHERE 附加标志=9 AND 结帐ID=6001"));
        // An empty rounding string expects no rounding line on either checkout; otherwise exactly
        // one line, with the correction's time and operator.
        EXPECT_EQ(rounding, *k.rounding ? QStringList{QString::fromLatin1(k.rounding) + u8("|2026-03-10 10:00:00|校正员")}
                                        : QStringList());
        // IFNULL renders an empty 缴款 or 找补 as '-', so "5001|-|-" means the correction cleared
        // both.
        EXPECT_EQ(rowsOf(*db, QStringLiteral("SELECT ID,IFNULL(缴款,'-'),IFNULL(找补,'-') FROM 病人结帐记录 "
                                             "WHERE ID IN (5001,6001) ORDER BY ID")),
                  k.tendered);
    }
}

}  // namespace
}  // namespace kv::test
