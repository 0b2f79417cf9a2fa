// Queries on the host connection, the parameterised query and the
// retry-or-give-up convention.
#include <QFile>
#include <thread>

#include "shared_fixture.h"

using namespace kv;
using kv::test::SharedTest;

using kv::test::u8;

class DatabaseTest : public SharedTest {};

// OpenRecord with only a title runs whatever gstrSQL holds; the test then checks that a second
// call with an explicit statement replaces the recordset and leaves gstrSQL unchanged.
TEST_F(DatabaseTest, OpenRecordRunsGstrSqlOrTheGivenStatementAndTracesIt) {
    gstrSQL = QStringLiteral("Select 参数名 From 系统参数表 Where 参数号=14");
    RecordsetPtr rs;
    OpenRecord(rs, QStringLiteral("标题一"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toText(), QStringLiteral("分币方式"));

    // An open recordset is closed and reopened on the new statement;
    // gstrSQL is left alone.
    RecordsetPtr same = rs;
    // `same` still points at the first recordset, so this shows OpenRecord closes the old object
    // before rs is assigned the new one.
    OpenRecord(rs, QStringLiteral("标题二"), QStringLiteral("Select 参数名 From 系统参数表 Where 参数号=9"));
    EXPECT_FALSE(same->isOpen());
    EXPECT_EQ(rs->value(0).toText(), QStringLiteral("金额位数"));
    EXPECT_EQ(gstrSQL, QStringLiteral("Select 参数名 From 系统参数表 Where 参数号=14"));

    // Each successful OpenRecord leaves two entries in this order: the statement with its title,
    // then a closing entry. Two calls therefore give four.
    const auto& e = comlib::traceSink().entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].product, QStringLiteral("kavlor"));
    EXPECT_EQ(e[0].title, QStringLiteral("标题一"));
    EXPECT_EQ(e[0].statement, gstrSQL);
    EXPECT_TRUE(e[1].closing);
    EXPECT_EQ(e[2].title, QStringLiteral("标题二"));
    EXPECT_TRUE(e[3].closing);
}

// A failed open leaves only the statement entry and no closing one. rs is left non-null but not
// open, so callers may still call isOpen on it.
TEST_F(DatabaseTest, OpenRecordFailureRaisesWithoutClosingTrace) {
    RecordsetPtr rs;
    EXPECT_THROW(OpenRecord(rs, QStringLiteral("t"), QStringLiteral("Select x From 没有的表")), kv::Error);
    EXPECT_FALSE(rs->isOpen());
    ASSERT_EQ(comlib::traceSink().entries().size(), 1u);
}

TEST_F(DatabaseTest, OpenRecordByParaBindsAndTraces) {
    // 'a''b' stores the text a'b, so the first case checks that a bound value with an apostrophe
    // comes back doubled in the traced statement.
    db->execNative(
        QStringLiteral("Insert Into 系统参数表 (参数号, 参数名, 参数值) Values (500, 'a''b', 'X'), "
                       "(501, '六个汉字文本', 'Y')"));
    const QDateTime d = makeDateTime(2012, 3, 27, 10, 5, 0);
    struct Case {
        const char* statement;
        std::vector<Variant> values;
        const char* trace;
        QStringList rows;
    };
    // Placeholders are 1-based [n] indexes into values and may repeat or appear out of order. An
    // array value expands into a comma list, text is quoted with its apostrophes doubled, and a
    // date becomes To_Date. The trace shows the statement with the literals in place.
    const std::vector<Case> cases = {
        {"Select 参数值 From 系统参数表 where 参数名=[1]",
         {Variant("a'b")},
         "Select 参数值 From 系统参数表 where 参数名='a''b'",
         {"X"}},
        {"Select 参数值 From 系统参数表 where 参数名=[1]",
         {Variant(u8("六个汉字文本"))},
         "Select 参数值 From 系统参数表 where 参数名='六个汉字文本'",
         {"Y"}},
        {"Select 参数名 From 系统参数表 where 参数值=[2] And 参数号=[1]",
         {Variant(500), Variant("X")},
         "Select 参数名 From 系统参数表 where 参数值='X' And 参数号=500",
         {"a'b"}},
        {"Select 参数名 From 系统参数表 where 参数号=[1] Or 参数号=[1]+5",
         {Variant(9)},
         "Select 参数名 From 系统参数表 where 参数号=9 Or 参数号=9+5 Order By 参数号",
         {"金额位数", "分币方式"}},
        {"Select 参数号 From 系统参数表 where 参数号 In ([1],[1],[1]) And [2]=[2]",
         {Variant(Variant::Array{Variant(9), Variant(14), Variant(500)}), Variant(1)},
         "Select 参数号 From 系统参数表 where 参数号 In (9,14,500) And 1=1 Order By 参数号",
         {"9", "14", "500"}},
        {"Select 参数名 From 系统参数表 where 参数号=101 And Sysdate>[1]",
         {Variant(d)},
         "Select 参数名 From 系统参数表 where 参数号=101 And Sysdate>To_Date('2012-03-27 "
         "10:05:00','YYYY-MM-DD "
         "HH24:MI:SS')",
         {"缺省结算方式"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        comlib::traceSink().clear();
        QString stmt = u8(c.statement);
        QString trace = u8(c.trace);
        // The two multi-row cases need a fixed row order, so " Order By 参数号" is added to the
        // statement only when the expected trace ends with it. That keeps one string per case.
        if (trace.endsWith(QStringLiteral(" Order By 参数号"))) stmt += QStringLiteral(" Order By 参数号");
        RecordsetPtr rs = OpenRecordByPara(stmt, QStringLiteral("获取系统参数"), c.values);
        QStringList rows;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) rows << rs->value(0).toText();
        EXPECT_EQ(rows, c.rows);
        // Each call traces exactly one statement, plus its closing entry, for two entries in all.
        const auto st = comlib::traceSink().statements();
        ASSERT_EQ(st.size(), 1u);
        EXPECT_EQ(st[0].statement, trace);
        EXPECT_EQ(st[0].title, QStringLiteral("获取系统参数"));
        EXPECT_EQ(comlib::traceSink().entries().size(), 2u);
    }
}

// A null value, an index beyond the values given ([2] with one value), and an unclosed bracket
// each raise instead of running.
TEST_F(DatabaseTest, OpenRecordByParaRaisesForUnboundOrMissingValues) {
    EXPECT_THROW(
        OpenRecordByPara(QStringLiteral("Select 1 From Dual Where 1=[1]"), QString(), Variant::null()),
        kv::Error);
    EXPECT_THROW(OpenRecordByPara(QStringLiteral("Select 1 From Dual Where 1=[2]"), QString(), 1), kv::Error);
    EXPECT_THROW(OpenRecordByPara(QStringLiteral("Select 1 From Dual Where 1=[1"), QString(), 1), kv::Error);
}

// The value of parameter 9 is '2' on db and is set to '5' on the second connection. A '5' result
// therefore proves the query followed gcnOracle rather than the connection handed to initCommon.
TEST_F(DatabaseTest, OpenRecordByParaFollowsTheHostsNewConnection) {
    auto sql = QStringLiteral("Select 参数值 From 系统参数表 where 参数号=[1]");
    EXPECT_EQ(OpenRecordByPara(sql, QString(), 9)->value(0).toText(), QStringLiteral("2"));
    ConnectionPtr first = db;
    gobjComLib->initCommon(first);
    auto second = test::openSharedHost(QStringLiteral("10.19"));
    second->execNative(QStringLiteral("Update 系统参数表 Set 参数值='5' Where 参数号=9"));
    gcnOracle = second;
    EXPECT_EQ(OpenRecordByPara(sql, QString(), 9)->value(0).toText(), QStringLiteral("5"));
    // OpenRecord too.
    RecordsetPtr rs;
    OpenRecord(rs, QString(), QStringLiteral("Select 参数值 From 系统参数表 where 参数号=9"));
    EXPECT_EQ(rs->value(0).toText(), QStringLiteral("5"));
    // And the service components, although initCommon was handed the first.
    EXPECT_EQ(gobjDatabase->GetPara(Variant(9), 100, 0, false, QString(), false), QStringLiteral("5"));
}

// A step that fails a given number of times and then succeeds, under the
// convention, with the error centre answering through the message service.
TEST_F(DatabaseTest, FailingStatementIsRetriedOnOneAndGivenUpOtherwise) {
    // answers are queued for the message service and consumed one per failure. runs counts how
    // often the step body ran, and logLines counts lines in the error log.
    struct Case {
        const char* label;
        int failures;              // failures before the step succeeds
        std::vector<int> answers;  // the operator's answers, in order
        bool completed;
        int runs;
        int logLines;
    };
    // In "retry then cancel" the step would fail five times, but the second answer cancels, so it
    // runs twice. Only a give-up writes a log line.
    const std::vector<Case> cases = {
        {"no failure", 0, {}, true, 1, 0},
        {"retry once", 1, {ui::vbRetry}, true, 2, 0},
        {"retry twice", 2, {ui::vbRetry, ui::vbRetry}, true, 3, 0},
        {"cancel", 1, {ui::vbCancel}, false, 1, 1},
        {"retry then cancel", 5, {ui::vbRetry, ui::vbCancel}, false, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The log is removed first so the line count reflects only this case.
        QFile::remove(comlib::errLogFile());
        for (int a : c.answers) ui->answer(a);
        int runs = 0;
        const bool done = withErrCenter([&] {
            ++runs;
            // The first `failures` runs query a missing table so that the step raises. Later runs
            // do nothing and succeed.
            if (runs <= c.failures)
                OpenRecordByPara(QStringLiteral("Select x From 没有的表 Where a=[1]"), QString(), 1);
        });
        EXPECT_EQ(done, c.completed);
        EXPECT_EQ(runs, c.runs);
        // allAnswersUsed confirms the error centre asked exactly as many times as answers were
        // queued.
        EXPECT_TRUE(ui->allAnswersUsed());
        QFile log(comlib::errLogFile());
        int lines = 0;
        if (log.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts).size();
        EXPECT_EQ(lines, c.logLines);
    }
}

// saveErrLog=false suppresses the log file, and beforeGiveUp receives the error before giving up.
// The first update must not survive the second one's failure.
TEST_F(DatabaseTest, GivingUpInsideOwnTransactionRollsBack) {
    ui->answer(ui::vbCancel);
    QString logged;
    ErrHandling how;
    how.saveErrLog = false;
    how.beforeGiveUp = [&](const kv::Error& e) { logged = e.description(); };
    // The unit is rolled back before the error centre asks.
    const UnitEnd end = inUnitOfWork(
        [&] {
            gcnOracle->execute(QStringLiteral("Update 系统参数表 Set 参数值='9' Where 参数号=9"));
            gcnOracle->execute(QStringLiteral("Update 没有的表 Set x=1"));
            return true;
        },
        how);
    EXPECT_EQ(end, UnitEnd::GaveUp);
    EXPECT_EQ(gcnOracle->transactionLevel(), 0);
    EXPECT_FALSE(logged.isEmpty());
    RecordsetPtr rs = db->queryNative(QStringLiteral("Select 参数值 From 系统参数表 Where 参数号=9"));
    // Parameter 9 still reads '2', so the first update was rolled back with the unit.
    EXPECT_EQ(rs->value(0).toText(), QStringLiteral("2"));
    EXPECT_FALSE(QFile::exists(comlib::errLogFile()));
}

// SqlText doubles apostrophes, so the stored value reads back unchanged. SqlNumber trims spaces
// and raises on anything that is not a plain number.
TEST_F(DatabaseTest, ValueWithApostropheGoesIntoSqlTextDoubled) {
    const QString value = QStringLiteral("O'Brien's");
    gcnOracle->execute(QStringLiteral("Update 系统参数表 Set 参数值='") + SqlText(value) +
                       QStringLiteral("' Where 参数号=101"));
    RecordsetPtr rs = db->queryNative(QStringLiteral("Select 参数值 From 系统参数表 Where 参数号=101"));
    EXPECT_EQ(rs->value(0).toText(), value);
    EXPECT_EQ(SqlNumber(QStringLiteral(" 12.5 ")), QStringLiteral("12.5"));
    EXPECT_THROW(SqlNumber(QStringLiteral("1 or 1=1")), kv::Error);
}

// The call text goes to the host as written. Its doubled '' is an SQL literal, so the stored value
// has a single apostrophe.
TEST_F(DatabaseTest, ExecuteProcedureRunsTheCallTextOnTheHostConnection) {
    ExecuteProcedure(QStringLiteral("kv_保险参数_Int(697,'服务器地址','http://a''b')"),
                     QStringLiteral("参数设置"));
    RecordsetPtr rs =
        db->queryNative(QStringLiteral("Select 参数值 From 保险参数 Where 险类=697 And 参数名='服务器地址'"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toText(), QStringLiteral("http://a'b"));
}

// gstrSQL, gcnOracle and the service components are per thread. A new thread starts with none,
// gets its own on CreateServiceComponents, and resets them on that thread before it ends.
TEST_F(DatabaseTest, ModuleStateAndServiceComponentsArePerThread) {
    const auto mine = gobjComLib;
    gstrSQL = QStringLiteral("mine");
    bool otherHadNone = false;
    bool otherGotItsOwn = false;
    QString otherSql = QStringLiteral("?");
    std::thread t([&] {
        otherHadNone = !gobjComLib && !gcnOracle;
        otherSql = gstrSQL;
        CreateServiceComponents();
        otherGotItsOwn = gobjComLib && gobjComLib != mine;
        gobjComLib.reset();
        gobjCommFun.reset();
        gobjControl.reset();
        gobjDatabase.reset();
        gobjPrintMode.reset();
        gobjReport.reset();
    });
    t.join();
    EXPECT_TRUE(otherHadNone);
    EXPECT_TRUE(otherSql.isEmpty());
    EXPECT_TRUE(otherGotItsOwn);
    EXPECT_EQ(gobjComLib, mine);
    // A second creation on the same thread keeps the instances.
    CreateServiceComponents();
    EXPECT_EQ(gobjComLib, mine);
}

// SqlLiteral renders numbers and currency bare and quotes text with apostrophes doubled. Empty
// text becomes '' while both a null and a default Variant become NULL, true becomes 1, and a date
// becomes To_Date.
TEST_F(DatabaseTest, CallTextLiterals)
{
    struct Case {
        Variant value;
        const char* literal;
    };
    const std::vector<Case> cases = {
        {Variant(697), "697"},
        {Variant(-2.5), "-2.5"},
        {Variant(Currency::fromDouble(80.5)), "80.5"},
        {Variant("a'b"), "'a''b'"},
        {Variant(""), "''"},
        {Variant::null(), "NULL"},
        {Variant(), "NULL"},
        {Variant(true), "1"},
        {Variant(makeDateTime(2012, 3, 27, 10, 5, 0)), "To_Date('2012-03-27 10:05:00','YYYY-MM-DD HH24:MI:SS')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.debugText().toStdString());
        EXPECT_EQ(SqlLiteral(c.value), QString::fromUtf8(c.literal));
    }
    // ProcCall joins the literals with commas inside parentheses after the name. No arguments
    // gives empty parentheses.
    EXPECT_EQ(ProcCall(QStringLiteral("kv_x"), {Variant(1), Variant("b"), Variant::null()}),
              QStringLiteral("kv_x(1,'b',NULL)"));
    EXPECT_EQ(ProcCall(QStringLiteral("kv_x"), {}), QStringLiteral("kv_x()"));

    // A value with apostrophes runs and is stored as it is.
    const QString value = QStringLiteral("http://h/'x'");
    // Both the parameter name and the value contain apostrophes. Reading back through a bound [1]
    // checks that each side quotes consistently.
    ExecuteProcedure(ProcCall(QStringLiteral("kv_保险参数_Int"),
                              {Variant(697), Variant(QStringLiteral("O'Brien")), Variant(value)}),
                     QStringLiteral("参数设置"));
    RecordsetPtr rs = OpenRecordByPara(QStringLiteral("Select 参数值 From 保险参数 Where 险类=697 And 参数名=[1]"),
                                       QString(), QStringLiteral("O'Brien"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toText(), value);
}

// withErrCenterValue yields the step's result on success and nullopt when the operator cancels.
TEST_F(DatabaseTest, StepWithAResultUnderTheConvention)
{
    struct Case {
        std::vector<int> answers;
        std::optional<QString> expected;
        int runs;
    };
    const std::vector<Case> cases = {
        {{}, QStringLiteral("金额位数"), 1},  // no failure
        {{ui::vbRetry}, QStringLiteral("金额位数"), 2},
        {{ui::vbCancel}, std::nullopt, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        for (int a : c.answers) ui->answer(a);
        int runs = 0;
        // Each queued answer needs one failure to be asked for, so a single answer means exactly
        // one failing run.
        const int failures = c.answers.empty() ? 0 : 1;
        auto got = withErrCenterValue([&] {
            // Only the first run, when failures is 1, selects the missing table. The retry then
            // reads parameter 9 from 系统参数表.
            const QString table = ++runs <= failures ? QStringLiteral("没有的表") : QStringLiteral("系统参数表");
            RecordsetPtr rs;
            OpenRecord(rs, QString(), QStringLiteral("Select 参数名 From ") + table + QStringLiteral(" Where 参数号=9"));
            return rs->value(0).toText();
        });
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(runs, c.runs);
    }
}
