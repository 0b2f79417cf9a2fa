// The host maker's service components: placeholder binding, the error
// centre and its log, privileges, window state, numbering and parameters.
#include "platform/comlib/comlib.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QWidget>

#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"
#include "platform/settings/registry.h"
#include "platform/ui/datepicker.h"
#include "support/test_support.h"

using namespace kv;
using namespace kv::comlib;

namespace {

// Each call builds a fresh host database. The schema is registered and the connection opened as
// user demo, with a server clock fixed at now so date-based results are reproducible.
std::shared_ptr<SqliteConnection> openHost(const QDateTime& now = makeDateTime(2026, 3, 10, 10, 0, 0)) {
    hostschema::registerAll();
    SqliteConnection::Options o;
    o.user = QStringLiteral("demo");
    // The clock captures now by value; tests needing another time replace it with setServerClock.
    o.serverClock = [now] { return now; };
    auto db = SqliteConnection::open(o);
    hostschema::createDatabase(*db, QStringLiteral("10.20"), false);
    return db;
}

// One parameter bindPlaceholders should produce: name, ado type code, size and value.
struct ExpectedParam {
    const char* name;
    int type;
    int size;
    Variant value;
};

// One case: a statement with [n] placeholders and the values they index from 1. Then the ?-form
// SQL, the trace with values written as literals, the parameters, and how many placeholders stayed
// unbound.
struct BindCase {
    const char* label;
    const char* statement;
    std::vector<Variant> values;
    const char* sql;
    const char* trace;
    std::vector<ExpectedParam> params;
    int unbound = 0;
};

using kv::test::u8;

}  // namespace

TEST(BindPlaceholders, CasesOfTheParameterisedQuery) {
    const QDateTime d = makeDateTime(2012, 3, 27, 10, 5, 0);
    // An array fills consecutive occurrences of its placeholder in order. Each parameter is named
    // PARk_i, k the occurrence and i the element, and takes its element's own type. Another array
    // placeholder in between restarts i, so ([1],[2],[1]) reads 10, 20, 10.
    const Variant arr(Variant::Array{Variant(1), Variant("x"), Variant(d)});
    // Text size is its byte count, two per Chinese character, so six give 12, but never below 10:
    // "a'b" and "" both get 10. Numbers are adVarNumeric of 30, and dates adDBTimeStamp of 0,
    // shown as To_Date in the trace. Parameters are named by occurrence, not by number, so in
    // "a=[2] and b=[1]" PAR0 holds the second value. Apostrophes are doubled only in the trace.
    const std::vector<BindCase> cases = {
        {"text with apostrophe",
         "Select 参数值 From 系统参数表 where 参数名=[1]",
         {Variant("a'b")},
         "Select 参数值 From 系统参数表 where 参数名=?",
         "Select 参数值 From 系统参数表 where 参数名='a''b'",
         {{"PAR0", ado::adVarChar, 10, Variant("a'b")}}},
        {"six Chinese characters are 12 bytes",
         "x=[1]",
         {Variant(u8("六个汉字文本"))},
         "x=?",
         "x='六个汉字文本'",
         {{"PAR0", ado::adVarChar, 12, Variant(u8("六个汉字文本"))}}},
        {"empty text gets size 10",
         "x=[1]",
         {Variant("")},
         "x=?",
         "x=''",
         {{"PAR0", ado::adVarChar, 10, Variant("")}}},
        {"[2] before [1]",
         "a=[2] and b=[1]",
         {Variant(1), Variant(2)},
         "a=? and b=?",
         "a=2 and b=1",
         {{"PAR0", ado::adVarNumeric, 30, Variant(2)}, {"PAR1", ado::adVarNumeric, 30, Variant(1)}}},
        {"[1] twice",
         "a=[1] or b=[1]",
         {Variant(1)},
         "a=? or b=?",
         "a=1 or b=1",
         {{"PAR0", ado::adVarNumeric, 30, Variant(1)}, {"PAR1", ado::adVarNumeric, 30, Variant(1)}}},
        {"bracketed word stays",
         "select [abc] from t where a=[1]",
         {Variant(2.5)},
         "select [abc] from t where a=?",
         "select [abc] from t where a=2.5",
         {{"PAR0", ado::adVarNumeric, 30, Variant(2.5)}}},
        {"date",
         "d=[1]",
         {Variant(d)},
         "d=?",
         "d=To_Date('2012-03-27 10:05:00','YYYY-MM-DD HH24:MI:SS')",
         {{"PAR0", ado::adDBTimeStamp, 0, Variant(d)}}},
        {"no placeholder", "select 1 from dual", {}, "select 1 from dual", "select 1 from dual", {}},
        {"array over consecutive occurrences",
         "id in ([1],[1],[1])",
         {arr},
         "id in (?,?,?)",
         "id in (1,'x',To_Date('2012-03-27 10:05:00','YYYY-MM-DD HH24:MI:SS'))",
         {{"PAR0_0", ado::adVarNumeric, 30, Variant(1)},
          {"PAR1_1", ado::adVarChar, 10, Variant("x")},
          {"PAR2_2", ado::adDBTimeStamp, 0, Variant(d)}}},
        {"array index restarts when another array placeholder comes between",
         "([1],[2],[1])",
         {Variant(Variant::Array{Variant(10), Variant(11)}), Variant(Variant::Array{Variant(20)})},
         "(?,?,?)",
         "(10,20,10)",
         {{"PAR0_0", ado::adVarNumeric, 30, Variant(10)},
          {"PAR1_0", ado::adVarNumeric, 30, Variant(20)},
          {"PAR2_0", ado::adVarNumeric, 30, Variant(10)}}},
        {"Null is not bound", "a=[1]", {Variant::null()}, "a=?", "a=[1]", {}, 1},
        {"Boolean is not bound", "a=[1]", {Variant(true)}, "a=?", "a=[1]", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const BoundStatement b = bindPlaceholders(u8(c.statement), c.values);
        EXPECT_EQ(b.sql, u8(c.sql));
        EXPECT_EQ(b.trace, u8(c.trace));
        // Null and Boolean are not bound: the SQL still gets ?, the trace keeps [1], no parameter
        // is added and unbound counts them.
        EXPECT_EQ(b.unbound, c.unbound);
        ASSERT_EQ(b.params.size(), c.params.size());
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(b.params[i].name, u8(c.params[i].name));
            EXPECT_EQ(b.params[i].type, c.params[i].type);
            EXPECT_EQ(b.params[i].size, c.params[i].size);
            // Values compare with Variant's ==; debugText prints the actual one on failure.
            EXPECT_TRUE(b.params[i].value == c.params[i].value)
                << b.params[i].value.debugText().toStdString();
        }
    }
}

TEST(BindPlaceholders, MalformedStatementsRaise) {
    // Three ways to fail: an unclosed bracket, a placeholder number above the count of values, and
    // an array with fewer elements than occurrences.
    const std::vector<std::pair<const char*, std::vector<Variant>>> cases = {
        {"a=[1", {Variant(1)}},                                     // no "]"
        {"a=[2]", {Variant(1)}},                                    // placeholder above the values
        {"a in ([1],[1])", {Variant(Variant::Array{Variant(1)})}},  // array too short
    };
    for (const auto& [stmt, values] : cases) {
        SCOPED_TRACE(stmt);
        EXPECT_THROW(bindPlaceholders(u8(stmt), values), kv::Error);
    }
}

// A statement run row after row is bound afresh each time, also after a
// different or a broken statement came in between.
TEST(BindPlaceholders, ARepeatedStatementBindsEachCallsValues) {
    const QString stmt = QStringLiteral("Select Id from T where a = [1] and b = [2]");
    struct Call {
        std::vector<Variant> values;
        const char* trace;
    } calls[] = {{{Variant(1), Variant(QStringLiteral("x"))}, "Select Id from T where a = 1 and b = 'x'"},
                 {{Variant(QStringLiteral("O'K")), Variant(2)}, "Select Id from T where a = 'O''K' and b = 2"}};
    for (int round = 0; round < 2; ++round) {
        for (const Call& c : calls) {
            const BoundStatement b = bindPlaceholders(stmt, c.values);
            EXPECT_EQ(b.sql, QStringLiteral("Select Id from T where a = ? and b = ?"));
            EXPECT_EQ(b.trace, QString::fromUtf8(c.trace));
        }
        // The unclosed bracket raises on every round and must not spoil the bindings that follow.
        EXPECT_THROW(bindPlaceholders(QStringLiteral("Select [1 from T"), {Variant(1)}), kv::Error);
        EXPECT_EQ(bindPlaceholders(QStringLiteral("Select [1] from T"), {Variant(7)}).trace, QStringLiteral("Select 7 from T"));
    }
}

// Each test gets a new host database as the current connection, default error policy, an error log
// in its own temporary folder and no current error from earlier tests.
class ComlibDb : public ::testing::Test {
protected:
    void SetUp() override {
        db = openHost();
        setConnection(db);
        // SetUp only empties the sink; its capacity persists, so tests that change it put 2000
        // back themselves.
        traceSink().clear();
        setErrPolicy({});
        setErrLogFolder(logDir.path());
        clearCurrentError();
    }
    // Connection and log folder are reset so nothing outlives this test's database and temporary
    // directory.
    void TearDown() override {
        setConnection(nullptr);
        setErrLogFolder(QString());
    }
    test::TempSettings settings;
    test::ScriptedUi ui;
    QTemporaryDir logDir;
    std::shared_ptr<SqliteConnection> db;
    ComLib lib;
    Database database;
};

TEST_F(ComlibDb, ErrCenterAsksRetryOrCancelThroughTheMessageService) {
    setCurrentError(kv::Error(QStringLiteral("ORA-00942: table or view does not exist"), err::Database));
    // The scripted service answers the next message with Retry, which ErrCenter reports as 1.
    ui->answer(ui::vbRetry);
    EXPECT_EQ(lib.ErrCenter(), 1);
    ui->answer(ui::vbCancel);
    EXPECT_NE(lib.ErrCenter(), 1);
    // Both calls showed a message; the first carries the error text and offers Retry and Cancel.
    ASSERT_EQ(ui->shown().size(), 2u);
    EXPECT_TRUE(ui->shown()[0].message.prompt.contains(QStringLiteral("ORA-00942")));
    EXPECT_EQ(ui->shown()[0].message.buttons(), ui::vbRetryCancel);
}

TEST_F(ComlibDb, SaveErrLogAppendsOneLinePerError) {
    // The newline in this description becomes a space in the log, keeping one line per error.
    setCurrentError(kv::Error(QStringLiteral("first\nfailure"), 5, QStringLiteral("src")));
    lib.SaveErrLog();
    setCurrentError(kv::Error(QStringLiteral("second"), 6));
    lib.SaveErrLog();
    QFile f(errLogFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Lines end in number, source and description, tab-separated; the second error has no source
    // and leaves an empty field between two tabs.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\t5\tsrc\tfirst failure")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t6\t\tsecond")));
}

TEST_F(ComlibDb, GetPrivFuncReadsThePrivilegesOfTheConnectionsUser) {
    // Privileges are read for the connection's user, demo from openHost, and come back as one
    // ;-separated text; numbers with no entry give an empty text.
    EXPECT_EQ(lib.GetPrivFunc(100, 1605), QStringLiteral("增删改;校正"));
    EXPECT_EQ(lib.GetPrivFunc(100, 1699), QString());
    EXPECT_EQ(lib.GetPrivFunc(300, 1605), QString());
}

TEST_F(ComlibDb, TraceKeepsStatementsAndTitlesInMemory) {
    // A call with program, title and statement records a statement entry; the call without
    // arguments records a closing entry, which statements() leaves out.
    lib.SQLTest(QStringLiteral("kavlor"), QStringLiteral("标题"), QStringLiteral("select 1 from dual"));
    lib.SQLTest();
    ASSERT_EQ(traceSink().entries().size(), 2u);
    const auto st = traceSink().statements();
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0].title, QStringLiteral("标题"));
    EXPECT_EQ(st[0].statement, QStringLiteral("select 1 from dual"));
    EXPECT_TRUE(traceSink().entries()[1].closing);
    // With capacity 3, ten more calls leave only the newest three, the last titled 9.
    traceSink().setCapacity(3);
    for (int i = 0; i < 10; ++i) lib.SQLTest(QString(), QString::number(i), QString());
    EXPECT_EQ(traceSink().entries().size(), 3u);
    EXPECT_EQ(traceSink().entries().back().title, QStringLiteral("9"));
    traceSink().setCapacity(2000);
}

// A full sink writes over its oldest entries, a statement's text into the
// storage of the one it replaces: what is kept is the newest, oldest first,
// each text exactly as traced (a short one over a long one included), and
// a copy taken before stays as it was.
TEST_F(ComlibDb, FullTraceKeepsTheNewestStatementsExactly) {
    // Each OpenSQLRecord leaves an opening and a closing entry, so capacity 4 holds the last two
    // opens: after four, only the '' and '短' statements remain.
    traceSink().setCapacity(4);
    const QString sql = QStringLiteral("Select 参数名 From 系统参数表 Where 参数名=[1] And 参数号=[2]");
    auto open = [&](const char* name, int number) {
        database.OpenSQLRecord(sql, QStringLiteral("t"), {Variant(QString::fromUtf8(name)), Variant(number)});
    };
    open("一个很长很长的参数名,比后面的都长", 123456);
    // Copied while the long statement is still in the sink; the check at the end shows later
    // overwrites do not reach the copy.
    const std::vector<TraceEntry> before = traceSink().statements();
    // The O'Brien statement falls out of the window and is never among the kept entries.
    for (const char* name : {"O'Brien", "", "短"}) open(name, 7);
    const std::vector<TraceEntry> kept = traceSink().entries();
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].statement, QStringLiteral("Select 参数名 From 系统参数表 Where 参数名='' And 参数号=7"));
    EXPECT_FALSE(kept[0].closing);
    EXPECT_TRUE(kept[1].closing);
    EXPECT_EQ(kept[2].statement, QStringLiteral("Select 参数名 From 系统参数表 Where 参数名='短' And 参数号=7"));
    EXPECT_EQ(kept[2].title, QStringLiteral("t"));
    EXPECT_TRUE(kept[3].closing);
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].statement,
              QStringLiteral("Select 参数名 From 系统参数表 Where 参数名='一个很长很长的参数名,比后面的都长' And 参数号=123456"));
    // Shrinking keeps the newest.
    traceSink().setCapacity(1);
    ASSERT_EQ(traceSink().entries().size(), 1u);
    EXPECT_TRUE(traceSink().entries()[0].closing);
    // The sink is shared with later tests, so the default capacity is restored.
    traceSink().setCapacity(2000);
}

// A loop opens the same statement row after row with one vector of values
// it writes over: each entry shows its own call's statement and values, also
// after the values changed, another statement came in between, or a call
// failed for a value it could not bind; each call finds its own rows.
TEST_F(ComlibDb, TraceOfBoundStatementsShowsEachCallAsItWas) {
    traceSink().setCapacity(8);
    const QString byNumber = QStringLiteral("Select 参数名 From 系统参数表 Where 参数号=[1] And 参数名<>[2]");
    const QString byNames = QStringLiteral("Select 参数号 From 系统参数表 Where 参数名 in ([1],[1]) Or 参数号=[2]");
    // One vector written over between calls, as a loop over rows would do.
    std::vector<Variant> values{Variant(14), Variant(QStringLiteral("O'K"))};
    RecordsetPtr rs = database.OpenSQLRecord(byNumber, QStringLiteral("a"), values);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toText(), QStringLiteral("分币方式"));
    // Changed in place after the first call; the next call's trace must show -3 and '短'.
    values[0] = Variant(-3);
    values[1] = Variant(QStringLiteral("短"));
    EXPECT_EQ(database.OpenSQLRecord(byNumber, QStringLiteral("a"), values)->recordCount(), 0);
    // The array's two values fill both occurrences of [1]; '分币方式' matches the row numbered 14, and
    // 2.5 matches nothing.
    rs = database.OpenSQLRecord(byNames, QStringLiteral("b"),
                                {Variant(Variant::Array{Variant(QStringLiteral("分币方式")), Variant(QStringLiteral("x"))}),
                                 Variant(2.5)});
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toText(), QStringLiteral("14"));
    // Null cannot be bound, so this call raises, yet its statement still reaches the trace with
    // [2] left in place.
    EXPECT_THROW(database.OpenSQLRecord(byNumber, QStringLiteral("c"), {Variant(14), Variant::null()}), kv::Error);
    values[0] = Variant(14);
    EXPECT_EQ(database.OpenSQLRecord(byNumber, QStringLiteral("d"), values)->recordCount(), 1);

    std::vector<QString> opened;
    for (const TraceEntry& e : traceSink().statements()) opened.push_back(e.title + u' ' + e.statement);
    const std::vector<QString> expected = {
        QStringLiteral("a Select 参数名 From 系统参数表 Where 参数号=-3 And 参数名<>'短'"),
        QStringLiteral("b Select 参数号 From 系统参数表 Where 参数名 in ('分币方式','x') Or 参数号=2.5"),
        QStringLiteral("c Select 参数名 From 系统参数表 Where 参数号=14 And 参数名<>[2]"),
        QStringLiteral("d Select 参数名 From 系统参数表 Where 参数号=14 And 参数名<>'短'"),
    };
    // The sink keeps eight entries: the first call's opening is gone.
    EXPECT_EQ(opened, expected);
    // Two entries left: the last call's opening and closing, hence one statement.
    traceSink().setCapacity(2);
    ASSERT_EQ(traceSink().statements().size(), 1u);
    // mid(2) drops the "d " title prefix that was put in front when building expected.
    EXPECT_EQ(traceSink().statements()[0].statement, expected.back().mid(2));
    traceSink().setCapacity(2000);
}

// Long and short values written over each other's entries in a full sink.
TEST_F(ComlibDb, TraceOfBoundStatementsKeepsLongAndShortValuesWhole) {
    traceSink().setCapacity(4);
    const QString sql = QStringLiteral("Select 1 From 系统参数表 Where 参数名=[1] Or 参数名=[2]");
    // 70 long characters plus an apostrophe and a tail make this trace far longer than the short
    // one, so entries of both sizes overwrite each other.
    const QString longName = QString(70, QChar(u'长')) + QStringLiteral("'尾");
    // The expected literal: quoted, with the apostrophe doubled.
    const QString literal = QStringLiteral("'") + QString(70, QChar(u'长')) + QStringLiteral("''尾'");
    std::vector<QString> expected;
    for (bool isLong : {true, false, false, true, true, false, true}) {
        const QString name = isLong ? longName : QStringLiteral("短");
        database.OpenSQLRecord(sql, QStringLiteral("t"), {Variant(name), Variant(7)});
        expected.push_back(QStringLiteral("Select 1 From 系统参数表 Where 参数名=") +
                           (isLong ? literal : QStringLiteral("'短'")) + QStringLiteral(" Or 参数名=7"));
        std::vector<QString> kept;
        for (const TraceEntry& e : traceSink().statements()) kept.push_back(e.statement);
        // Capacity 4 holds two statements; on the first round only one exists, hence the min.
        EXPECT_EQ(kept, std::vector<QString>(expected.end() - std::min<std::ptrdiff_t>(2, std::ssize(expected)),
                                             expected.end()));
    }
    traceSink().setCapacity(2000);
}

TEST_F(ComlibDb, WindowStateRoundTripsThroughTheSettingsStore) {
    QWidget w;
    w.setGeometry(100, 120, 400, 300);
    // Geometry is stored under the program and window name; restoring by the same names into
    // another widget gives it the saved 400×300.
    lib.SaveWinState(&w, QStringLiteral("kavlor"), QStringLiteral("医保结算管理"));
    QWidget other;
    other.setGeometry(0, 0, 50, 50);
    lib.RestoreWinState(&other, QStringLiteral("kavlor"), QStringLiteral("医保结算管理"));
    EXPECT_EQ(other.size(), QSize(400, 300));
    // A window never saved keeps its geometry.
    QWidget fresh;
    fresh.setGeometry(0, 0, 60, 70);
    // No entry under this name, so the widget keeps 60×70.
    lib.RestoreWinState(&fresh, QStringLiteral("kavlor"), QStringLiteral("没有保存过"));
    EXPECT_EQ(fresh.size(), QSize(60, 70));
}

TEST_F(ComlibDb, WindowStateKeepsTheColumnsOfAVariableList) {
    // Two lists: only the one tagged "可变化的" keeps its columns.
    auto makeWindow = [](QWidget& w, QTreeView*& kept, QTreeView*& plain) {
        kept = new QTreeView(&w);
        kept->setObjectName(QStringLiteral("lvwKept"));
        kept->setModel(new QStandardItemModel(kept));
        // Only a list whose Tag property is this text has its columns saved.
        kept->setProperty("Tag", QStringLiteral("可变化的"));
        plain = new QTreeView(&w);
        plain->setObjectName(QStringLiteral("lvwPlain"));
        plain->setModel(new QStandardItemModel(plain));
    };
    Control control;
    QWidget w;
    QTreeView *kept = nullptr, *plain = nullptr;
    makeWindow(w, kept, plain);
    // Columns are given as name,width,… and separated by ";".
    control.LvwSelectColumns(kept, QStringLiteral("名称,2010,0,1;序号,810,1,2"), true);
    control.LvwSelectColumns(plain, QStringLiteral("名称,2000,0,1"), true);
    ASSERT_EQ(kept->model()->columnCount(), 2);
    EXPECT_EQ(kept->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("序号"));
    // Width 810 appears as 54 pixels, a factor of 15; 2010 gives 134 the same way.
    EXPECT_EQ(kept->header()->sectionSize(1), 54);
    // The spec reads back exactly as given.
    EXPECT_EQ(control.LvwColumnSpec(kept), QStringLiteral("名称,2010,0,1;序号,810,1,2"));
    lib.SaveWinState(&w, QStringLiteral("kavlor"), QStringLiteral("保险类别设置"));

    QWidget again;
    makeWindow(again, kept, plain);
    // The new window's lists are empty; restore fills the tagged one and leaves the other with no
    // columns.
    lib.RestoreWinState(&again, QStringLiteral("kavlor"), QStringLiteral("保险类别设置"));
    EXPECT_EQ(control.LvwColumnSpec(kept), QStringLiteral("名称,2010,0,1;序号,810,1,2"));
    EXPECT_EQ(plain->model()->columnCount(), 0);
}

TEST_F(ComlibDb, GetMaxTakesAConditionWithOrWithoutWhere) {
    const struct {
        const char* condition;
        const char* expected;
    } cases[] = {{"ID<30", "04"}, {" where ID<30", "04"}, {"WHERE ID<30", "04"}, {"", "07"}};
    // The condition may come with or without a leading where in any case, and an empty one covers
    // all rows; the result is padded to the given width.
    for (const auto& c : cases)
        EXPECT_EQ(database.GetMax(QStringLiteral("部门表"), QStringLiteral("编码"), 2, QString::fromUtf8(c.condition)),
                  QString::fromUtf8(c.expected))
            << c.condition;
}

TEST_F(ComlibDb, DatabaseObjectRunsProceduresAndQueries) {
    // The procedure text runs as written, its apostrophe already doubled; the value is read back
    // through a plain query that fills rs by reference.
    database.ExecuteProcedure(QStringLiteral("kv_保险参数_Int(697,'O''Brien地址','http://x')"),
                              QStringLiteral("参数设置"));
    RecordsetPtr rs;
    database.OpenRecordset(
        rs, QStringLiteral("Select 参数值 From 保险参数 Where 险类=697 And 参数名='O''Brien地址'"),
        QStringLiteral("t"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(0).toText(), QStringLiteral("http://x"));

    // [1] is bound to 14 and finds the parameter named 分币方式.
    RecordsetPtr p = database.OpenSQLRecord(QStringLiteral("Select 参数名 From 系统参数表 Where 参数号=[1]"),
                                            QStringLiteral("t"), {Variant(14)});
    ASSERT_EQ(p->recordCount(), 1);
    EXPECT_EQ(p->value(0).toText(), QStringLiteral("分币方式"));
    // Currentdate returns the server clock set in openHost, not the local time.
    EXPECT_EQ(database.Currentdate(), makeDateTime(2026, 3, 10, 10, 0, 0));
}

TEST_F(ComlibDb, GetParaByNameOrNumberWithDefault) {
    struct Case {
        Variant parameter;
        const char* def;
        const char* expected;
    };
    // A name or a number selects the parameter, and 9 and 9.0 find the same one; unknown names and
    // numbers return the default given.
    const std::vector<Case> cases = {
        {Variant(QStringLiteral("缺省结算方式")), "", "现金"},
        {Variant(9), "7", "2"},
        {Variant(9.0), "7", "2"},
        {Variant(QStringLiteral("没有的参数")), "默认", "默认"},
        {Variant(4711), "0", "0"},
        {Variant(QStringLiteral("x' or '1'='1")), "d", "d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter.debugText().toStdString());
        // The text with apostrophes is looked up as a name like any other, finds nothing and
        // returns the default d.
        EXPECT_EQ(database.GetPara(c.parameter, 100, 0, false, u8(c.def), false), u8(c.expected));
    }
}

TEST_F(ComlibDb, GetNextNoHandsOutPatientIdsAboveEveryFiledOne) {
    // Patients 1, 2, 3 and 57 are on file before numbering starts.
    for (int id : {1, 2, 3, 57})
        db->execNative(QStringLiteral("Insert Into 病人信息 (病人ID, 姓名) Values (?, 'x')"), {Variant(id)});
    // The first number is one above the highest filed id: 57 + 1 = 58.
    EXPECT_TRUE(database.GetNextNO(1) == Variant(58));
    // The next call gives 59 although 58 was never filed, so numbers handed out are not reused.
    EXPECT_TRUE(database.GetNextNO(1) == Variant(59));
    db->execNative(QStringLiteral("Insert Into 病人信息 (病人ID, 姓名) Values (100, 'x')"));
    // A patient filed as 100 outside numbering lifts the next number to 101.
    EXPECT_TRUE(database.GetNextNO(1) == Variant(101));
    // An item with no numbering gives Null.
    EXPECT_TRUE(database.GetNextNO(99).isNull());
}

TEST_F(ComlibDb, GetNextNoDocumentNumbersFollowTheServerYearPast2025) {
    struct Case {
        QDateTime now;
        Variant rule;
        Variant last;
        const char* expected;
    };
    // Numbers are two year digits and six more. Without a rule they count on within the year
    // (26000041 → 26000042) and restart at 000001 in a new year. Rule 1 puts the server's day of
    // the year in digits 3 to 5. 10 March 2026 is day 31 + 28 + 10 = 69, so 26069007 → 26069008,
    // and on 11 March, day 70, numbering restarts at 26070001. A last number of another form
    // starts fresh: 60000001 in 2060.
    const std::vector<Case> cases = {
        {makeDateTime(2026, 3, 10), Variant::null(), Variant::null(), "26000001"},
        {makeDateTime(2026, 3, 10), Variant::null(), Variant("26000041"), "26000042"},
        {makeDateTime(2027, 1, 1), Variant::null(), Variant("26999999"), "27000001"},
        {makeDateTime(2026, 3, 10), Variant(1), Variant("26069007"), "26069008"},
        {makeDateTime(2026, 3, 11), Variant(1), Variant("26069007"), "26070001"},
        {makeDateTime(2060, 3, 11), Variant::null(), Variant("M0001234"), "60000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The clock is replaced for each case, so openHost's time is not used here.
        db->setServerClock([now = c.now] { return now; });
        // The control row for item 30 is rewritten each case so only that case's last number and
        // rule apply.
        db->execNative(QStringLiteral("Delete From 号码控制表 Where 项目序号=30"));
        db->execNative(
            QStringLiteral("Insert Into 号码控制表 (项目序号, 最大号码, 编号规则) Values (30, ?, ?)"),
            {c.last, c.rule});
        EXPECT_TRUE(database.GetNextNO(30) == Variant(u8(c.expected)))
            << database.GetNextNO(30).debugText().toStdString();
    }
}

TEST_F(ComlibDb, GetMaxAndGetNextIdPropose) {
    // The width pads the result: 4 gives "0007", the default gives "07".
    EXPECT_EQ(database.GetMax(QStringLiteral("部门表"), QStringLiteral("编码"), 4), QStringLiteral("0007"));
    EXPECT_EQ(database.GetMax(QStringLiteral("部门表"), QStringLiteral("编码")), QStringLiteral("07"));
    EXPECT_EQ(database.GetMax(QStringLiteral("部门表"), QStringLiteral("编码"), 2, QStringLiteral("ID<30")),
              QStringLiteral("04"));
    EXPECT_EQ(database.GetMax(QStringLiteral("部门表"), QStringLiteral("编码"), 2, QStringLiteral(" where ID<30")),
              QStringLiteral("04"));
    EXPECT_EQ(database.GetNextId(QStringLiteral("部门表")), 51);
    // A table name carrying more SQL raises instead of being run.
    EXPECT_THROW(database.GetNextId(QStringLiteral("部门表 where 1=1 --")), kv::Error);
}

// Enter turned into Tab (PressKey 9) moves on as Tab does: into a date box
// and out of it again, never onto the box's own text, which hands its focus
// back to the box.
TEST(CommFun, PressKeyTabLeavesADateBox)
{
    test::ScriptedUi ui;
    CommFun fun;
    QWidget w;
    auto* before = new QLineEdit(&w);
    auto* date = new ui::DatePicker(QStringLiteral("yyyy-MM-dd"), &w);
    auto* after = new QLineEdit(&w);
    date->move(0, 30);
    after->move(0, 60);
    // Focus only moves inside a shown, active window, hence show and setActiveWindow before the
    // key presses.
    w.show();
    QApplication::setActiveWindow(&w);
    before->setFocus();
    // Tab from the first box lands on the date picker itself, not on its text editor.
    fun.PressKey(9);
    EXPECT_EQ(QApplication::focusWidget(), date);
    // A second Tab goes on past the picker to the next box.
    fun.PressKey(9);
    EXPECT_EQ(QApplication::focusWidget(), after);
}

TEST(CommFun, StrIsValidRefusesApostrophesAndOverlongTexts)
{
    test::ScriptedUi ui;
    CommFun fun;
    struct Case {
        const char* text;
        int maxBytes;
        bool valid;
    };
    // maxBytes 0 sets no length limit; Chinese characters count two bytes, so 中文 fits in 4 and 中文字
    // needs 6.
    const std::vector<Case> cases = {
        {"abc", 0, true}, {"a'b", 0, false}, {"中文", 4, true}, {"中文字", 4, false}, {"", 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui->clear();
        // An apostrophe is refused even with no length limit.
        EXPECT_EQ(fun.StrIsValid(u8(c.text), c.maxBytes, nullptr, QStringLiteral("入院诊断")), c.valid);
        // Each refusal shows exactly one message, starting with the field name passed in; valid
        // texts show none.
        EXPECT_EQ(ui->shown().size(), c.valid ? 0u : 1u);
        if (!c.valid) {
            EXPECT_TRUE(ui->shown()[0].message.prompt.startsWith(QStringLiteral("入院诊断")));
        }
    }
    // ActualLen counts bytes the same way: 1 + 2 + 1 = 4.
    EXPECT_EQ(fun.ActualLen(QStringLiteral("a中b")), 4);
}
