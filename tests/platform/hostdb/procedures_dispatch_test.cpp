// The procedure dispatcher: names, argument counts, and calls run by the
// connection inside the caller's transaction.
#include "connection_test_util.h"

#include <gtest/gtest.h>

using namespace kv;
using hostdbtest::errorOf;

namespace {

// A context that records what the bodies ask for.
struct RecordingContext : ProcedureContext {
    // Holds the SQL of every exec and query call, in call order. Nothing is run against a
    // database.
    std::vector<QString> statements;
    // Always reports 1 changed row, whatever the statement or its parameters.
    long exec(const QString& sql, const std::vector<Variant>&) override {
        statements.push_back(sql);
        return 1;
    }
    RecordsetPtr query(const QString& sql, const std::vector<Variant>&) override {
        statements.push_back(sql);
        // Always answers with an empty recordset, so a body run in this context sees no data.
        return Recordset::create();
    }
    // A fixed time, so a body's use of now() is deterministic.
    QDateTime now() override { return makeDateTime(2026, 1, 1); }
    QString user() override { return QStringLiteral("KVHIS"); }
};

// Registered once, the name is looked up under four spellings that differ only in ASCII case. Each
// run reaches the same body, which is why calls ends at 4.
TEST(ProcedureRegistry, NamesMatchIgnoringAsciiCase) {
    ProcedureRegistry reg;
    int calls = 0;
    // {3} is the only argument count accepted; each call below passes exactly three values, one of
    // them null.
    reg.add(QStringLiteral("kv_保险参数_Int"), {3}, [&](ProcedureContext&, const std::vector<Variant>&) { ++calls; });
    RecordingContext ctx;
    for (const char* name : {"kv_保险参数_Int", "Kv_保险参数_Int", "KV_保险参数_INT", "kv_保险参数_int"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(reg.contains(QString::fromUtf8(name)));
        reg.run(ctx, ProcedureCall{QString::fromUtf8(name), {697, "a", Variant::null()}});
    }
    EXPECT_EQ(calls, 4);
    // Chinese characters compare exactly.
    EXPECT_FALSE(reg.contains(QStringLiteral("kv_保险參数_Int")));
    // An unknown name raises an error whose text contains PLS-00201 instead of returning quietly.
    EXPECT_TRUE(errorOf([&] { reg.run(ctx, ProcedureCall{QStringLiteral("kv_无此过程"), {}}); })
                    .contains(QLatin1String("PLS-00201")));
}

// Accepts either 4 or 5 arguments. A 4-argument call is padded with a null to 5, 5 passes
// unchanged, and 0, 3 and 6 are refused with PLS-00306.
TEST(ProcedureRegistry, ArityAndTrailingDefaults) {
    ProcedureRegistry reg;
    std::vector<Variant> seen;
    reg.add(QStringLiteral("kv_保险特准项目_INSERT"), {4, 5},
            [&](ProcedureContext&, const std::vector<Variant>& args) { seen = args; });
    RecordingContext ctx;
    reg.run(ctx, ProcedureCall{QStringLiteral("kv_保险特准项目_insert"), {1, 2, 3, 4}});
    ASSERT_EQ(seen.size(), 5u);  // padded to the largest count
    EXPECT_TRUE(seen[4].isNull());
    reg.run(ctx, ProcedureCall{QStringLiteral("kv_保险特准项目_insert"), {1, 2, 3, 4, 5}});
    EXPECT_VARIANT(seen[4], Variant(5));
    for (std::size_t n : {0u, 3u, 6u}) {
        std::vector<Variant> args(n, Variant(1));
        EXPECT_TRUE(errorOf([&] { reg.run(ctx, ProcedureCall{QStringLiteral("kv_保险特准项目_INSERT"), args}); })
                        .contains(QLatin1String("PLS-00306")))
            << n << " arguments";
    }
    // A later registration under another spelling replaces the first.
    reg.add(QStringLiteral("KV_保险特准项目_insert"), {}, [&](ProcedureContext&, const std::vector<Variant>& args) {
        seen = {Variant(int(args.size()))};
    });
    reg.run(ctx, ProcedureCall{QStringLiteral("kv_保险特准项目_INSERT"), {1}});
    EXPECT_VARIANT(seen[0], Variant(1));
    // registeredName answers with the spelling of the latest registration, not the spelling used
    // in the lookup.
    EXPECT_EQ(reg.registeredName(QStringLiteral("kv_保险特准项目_INSERT")), QStringLiteral("KV_保险特准项目_insert"));
}

// Each test gets a connection wired to a registry of three bodies and a 参数 table with no rows. reg
// is declared before db, so db is destroyed first while the registry it points to still exists.
class ProcedureCallsOnConnection : public ::testing::Test {
protected:
    void SetUp() override {
        // Inserts the three arguments with ctx.now() as the time. The time stored is therefore the
        // server clock read through the context.
        reg.add(QStringLiteral("kv_参数_Int"), {3}, [](ProcedureContext& ctx, const std::vector<Variant>& a) {
            ctx.exec(QStringLiteral("INSERT INTO 参数(险类, 名称, 值, 时间) VALUES (?, ?, ?, ?)"),
                     {a[0], a[1], a[2], ctx.now()});
        });
        // Inserts half a row and then throws. Tests use it to show that the insert is undone when
        // the body fails.
        reg.add(QStringLiteral("kv_参数_Fail"), {1}, [](ProcedureContext& ctx, const std::vector<Variant>& a) {
            ctx.exec(QStringLiteral("INSERT INTO 参数(险类, 名称) VALUES (?, 'half')"), {a[0]});
            throw Error(QStringLiteral("ORA-20001: 参数不存在"), err::Database);
        });
        // Stores the count and the context's user in fixture members so that tests can read what
        // the body saw.
        reg.add(QStringLiteral("kv_参数_Count"), {0}, [this](ProcedureContext& ctx, const std::vector<Variant>&) {
            auto rs = ctx.query(QStringLiteral("SELECT count(*) AS n FROM 参数"));
            counted = rs->value(0);
            user = ctx.user();
        });
        SqliteConnection::Options o;
        o.procedures = &reg;
        o.user = QStringLiteral("kvhis");
        // Captures this and reads clock at each call, so a test that changes clock changes the
        // server time the connection sees.
        o.serverClock = [this] { return clock; };
        db = SqliteConnection::open(o);
        db->execScript(QStringLiteral(
            "CREATE TABLE 参数(险类 NUMBER(5), 名称 VARCHAR2(40), 值 VARCHAR2(200), 时间 DATE)"));
    }
    // Counts 参数 through queryNative, which is how each test observes what a procedure left behind.
    long long rows() { return db->queryNative(QStringLiteral("SELECT count(*) FROM 参数"))->value(0).asInt(); }

    ProcedureRegistry reg;
    std::shared_ptr<SqliteConnection> db;
    QDateTime clock = makeDateTime(2026, 3, 27, 8, 30);
    Variant counted;
    QString user;
};

// A call text in mixed case reaches the kv_参数_Int body. Its three literals become the row, '' is
// stored as NULL, and the time is the fixture's clock of 2026-03-27 08:30.
TEST_F(ProcedureCallsOnConnection, RunsWithTheCallsArguments) {
    db->executeProcedure(QStringLiteral("Kv_参数_int(697,'服务器地址','')"));
    auto rs = db->queryNative(QStringLiteral("SELECT 险类, 名称, 值, 时间 FROM 参数"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_VARIANT(rs->value(0), Variant(697));
    EXPECT_VARIANT(rs->value(1), Variant("服务器地址"));
    EXPECT_TRUE(rs->value(2).isNull());  // '' arrives as NULL
    EXPECT_VARIANT(rs->value(3), Variant(clock));
    db->executeProcedure(QStringLiteral("kv_参数_Count()"));
    EXPECT_VARIANT(counted, Variant(1));
    // The connection was opened with user "kvhis", but the body receives it upper-cased as
    // "KVHIS".
    EXPECT_EQ(user, QStringLiteral("KVHIS"));
}

// The name is padded with blanks and given in lower case, yet still reaches kv_参数_Int. The
// apostrophe in O'Neil is stored unchanged, with no quoting applied to typed parameters.
TEST_F(ProcedureCallsOnConnection, ByNameWithTypedParameters) {
    // Numbers arrive as the call parser gives them (whole → Int, four places → Currency).
    struct Case {
        Variant number;
        Variant stored;
    };
    // -0.03 is expected as Currency raw -300, that is four decimal places: -0.03 * 10000 = -300.
    // 697.0 is expected back as the integer 697.
    const Case cases[] = {{Variant(697.0), Variant(697)}, {Variant(-0.03), Variant(Currency::fromRaw(-300))},
                          {Variant::null(), Variant::null()}};
    for (const Case& k : cases) {
        // Emptied before each case so that recordCount is 1 and the row read is this case's own.
        db->execNative(QStringLiteral("DELETE FROM 参数"));
        db->executeStoredProcedure(QStringLiteral(" kv_参数_int "),
                                   {{QStringLiteral("PAR0"), ado::adVarNumeric, 30, k.number},
                                    {QStringLiteral("PAR1"), ado::adVarChar, 200, Variant("O'Neil")},
                                    {QStringLiteral("PAR2"), ado::adVarNumeric, 0, Variant::null()}});
        auto rs = db->queryNative(QStringLiteral("SELECT 险类, 名称, 值 FROM 参数"));
        ASSERT_EQ(rs->recordCount(), 1);
        EXPECT_VARIANT(rs->value(0), k.stored);
        EXPECT_VARIANT(rs->value(1), Variant("O'Neil"));
        EXPECT_TRUE(rs->value(2).isNull());
    }
    db->execNative(QStringLiteral("DELETE FROM 参数"));
    // The body's error description reaches the caller word for word, and the half row it inserted
    // is gone afterwards.
    EXPECT_EQ(errorOf([&] { db->executeStoredProcedure(QStringLiteral("kv_参数_Fail"), {{QStringLiteral("PAR0"), ado::adVarNumeric, 30, Variant(2.0)}}); }),
              QStringLiteral("ORA-20001: 参数不存在"));
    EXPECT_EQ(rows(), 0);  // the failing call left nothing
}

// The procedure's insert joins the open transaction. Rolling back removes it and leaves no nesting
// level behind.
TEST_F(ProcedureCallsOnConnection, RunsInsideTheCallersTransaction) {
    db->beginTrans();
    db->executeProcedure(QStringLiteral("kv_参数_Int(1,'a','b')"));
    EXPECT_EQ(rows(), 1);
    db->rollbackTrans();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(db->transactionLevel(), 0);
}

// A failing body undoes only its own insert. The caller's earlier row and its open transaction
// level survive, and the commit that follows keeps that row.
TEST_F(ProcedureCallsOnConnection, AFailingCallLeavesNoPartialChange) {
    db->beginTrans();
    db->executeProcedure(QStringLiteral("kv_参数_Int(1,'a','b')"));
    EXPECT_EQ(errorOf([&] { db->executeProcedure(QStringLiteral("kv_参数_Fail(2)")); }),
              QStringLiteral("ORA-20001: 参数不存在"));
    EXPECT_EQ(db->transactionLevel(), 1);  // the caller's transaction is still open
    EXPECT_EQ(rows(), 1);                  // its own work kept, the failed call's undone
    db->commitTrans();
    EXPECT_EQ(rows(), 1);
    // Outside a transaction too.
    EXPECT_FALSE(errorOf([&] { db->executeProcedure(QStringLiteral("kv_参数_Fail(3)")); }).isEmpty());
    EXPECT_EQ(rows(), 1);
}

// A wrong argument count, an unknown name, an empty argument and an undoubled apostrophe are each
// refused with an ORA- error. Since the count stays 0, no body ran and no partial insert was left.
TEST_F(ProcedureCallsOnConnection, RefusesBadCallsBeforeRunningAnything) {
    const char* bad[] = {"kv_参数_Int(1,'a')", "kv_参数_Nope(1)", "kv_参数_Int(1,,'b')", "kv_参数_Int(1,'a'b','c')"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(errorOf([&] { db->executeProcedure(QString::fromUtf8(text)); }).startsWith(QLatin1String("ORA-")));
    }
    EXPECT_EQ(rows(), 0);
}

// Every clock read advances the seconds by one. Both the sysdate argument and the body's now()
// show second 1, so the call read the clock once. A second read would have stored 00:00:02.
TEST_F(ProcedureCallsOnConnection, OneServerTimePerCall) {
    int reads = 0;
    db->setServerClock([&] { return makeDateTime(2026, 1, 1, 0, 0, ++reads); });
    db->executeProcedure(QStringLiteral("kv_参数_Int(1,'a',sysdate)"));
    auto rs = db->queryNative(QStringLiteral("SELECT 值, 时间 FROM 参数"));
    // The argument and the time the body stored are the same reading.
    EXPECT_EQ(rs->value(0).asText(), QStringLiteral("2026-01-01 00:00:01"));
    EXPECT_VARIANT(rs->value(1), Variant(makeDateTime(2026, 1, 1, 0, 0, 1)));
}

}  // namespace
