/*
 * Tests CorrectionCommands, which runs correction queries and procedure calls on whatever
 * connection gcnOracle holds. The fixture installs a RecordingConnection there, so each query,
 * procedure call and direct run is captured with its SQL text and bound parameters instead of
 * reaching a database. The query tests check that each [n] marker becomes a "?" with a parameter
 * named by occurrence, while the trace shows the values inlined as literals. The procedure tests
 * check that call text is split into typed parameters, that text it cannot split runs directly,
 * and that malformed or oversize text raises kv::Error.
 */
#include "shared/correction/correctioncommands.h"

#include <gtest/gtest.h>

#include "platform/comlib/comlib.h"
#include "recording_connection.h"
#include "shared/globals.h"
#include "support/test_support.h"

namespace kv::correction {
namespace {

using test::u8;

class CorrectionCommandsTest : public ::testing::Test {
protected:
    // The recording connection goes into the global gcnOracle because the routines read it at each
    // call, as the last test shows. Clearing the trace sink means lastTrace sees only this test's
    // statements.
    void SetUp() override {
        cn = std::make_shared<test::RecordingConnection>();
        gcnOracle = cn;
        CreateServiceComponents();
        comlib::traceSink().clear();
    }
    // Dropping gcnOracle keeps the next test from reaching this test's recording connection.
    void TearDown() override { gcnOracle.reset(); }

    // The statement the trace received last.
    QString lastTrace() const {
        // An empty trace gives an empty string, so a comparison fails instead of reading past the
        // end of the list.
        const auto s = comlib::traceSink().statements();
        return s.empty() ? QString() : s.back().statement;
    }

    std::shared_ptr<test::RecordingConnection> cn;
    CorrectionCommands commands;
};

// One expected bound parameter: its name, its ado type and its size.
struct Par {
    const char* name;
    int type;
    int size;
};

// The size assertion stops the test before got is indexed past its end. Each mismatch reports the
// index or the parameter name, so a failing case can be found.
void expectParams(const std::vector<Parameter>& got, std::initializer_list<Par> want) {
    ASSERT_EQ(got.size(), want.size());
    std::size_t i = 0;
    for (const Par& p : want) {
        EXPECT_EQ(got[i].name, QString::fromLatin1(p.name)) << i;
        EXPECT_EQ(got[i].type, p.type) << p.name;
        EXPECT_EQ(got[i].size, p.size) << p.name;
        ++i;
    }
}

TEST_F(CorrectionCommandsTest, QueryWithoutMarkersRunsAsWritten) {
    const QString sql = u8("Select 应用场合,结算方式 From 结算方式应用 Where 应用场合='收费'");
    commands.OpenRecordByParaLocal(sql, u8("医保病人收费结算校对"));
    ASSERT_EQ(cn->queries.size(), 1u);
    EXPECT_EQ(cn->queries[0].sql, sql);
    EXPECT_TRUE(cn->queries[0].params.empty());
    EXPECT_EQ(lastTrace(), sql);
    EXPECT_EQ(comlib::traceSink().statements().back().title, u8("医保病人收费结算校对"));
}

// Numbers bind as adVarNumeric of size 30 and texts as adVarChar of size 200. A repeated [1] gets
// one parameter per occurrence (PAR0, PAR1). An array value expands to ?,?,? with the names
// PAR0_0, PAR1_1 and PAR2_2.
TEST_F(CorrectionCommandsTest, QueryMarkersBecomeParametersNamedByOccurrence) {
    struct Case {
        const char* sql;
        std::vector<Variant> values;
        const char* command;
        const char* trace;
        std::initializer_list<Par> params;
    };
    const Variant::Array three{Variant(7), Variant(8), Variant(9)};
    const Case cases[] = {
        {"Select 1 From 病人余额 Where 性质=1 And 病人ID=[1]", {Variant(1003)},
         "Select 1 From 病人余额 Where 性质=1 And 病人ID=?", "Select 1 From 病人余额 Where 性质=1 And 病人ID=1003",
         {{"PAR0", ado::adVarNumeric, 30}}},
        {"Select 1 From T Where a=[1] Or b=[1]", {Variant(5)}, "Select 1 From T Where a=? Or b=?",
         "Select 1 From T Where a=5 Or b=5", {{"PAR0", ado::adVarNumeric, 30}, {"PAR1", ado::adVarNumeric, 30}}},
        {"Select 1 From T Where a In ([1],[1],[1])", {Variant(three)}, "Select 1 From T Where a In (?,?,?)",
         "Select 1 From T Where a In (7,8,9)",
         {{"PAR0_0", ado::adVarNumeric, 30}, {"PAR1_1", ado::adVarNumeric, 30}, {"PAR2_2", ado::adVarNumeric, 30}}},
        {"Select 1 From T Where a=[1]", {Variant("abcde")}, "Select 1 From T Where a=?",
         "Select 1 From T Where a='abcde'", {{"PAR0", ado::adVarChar, 200}}},
        {"Select 1 From T Where a=[1]", {Variant("O'Neil")}, "Select 1 From T Where a=?",
         "Select 1 From T Where a='O''Neil'", {{"PAR0", ado::adVarChar, 200}}},
    };
    // Clearing before each case keeps this case's query at index 0. After the loop, index 0 holds
    // the last case, the O'Neil one.
    for (const Case& k : cases) {
        cn->queries.clear();
        commands.OpenRecordByParaLocal(u8(k.sql), QStringLiteral("t"), k.values);
        ASSERT_EQ(cn->queries.size(), 1u) << k.sql;
        EXPECT_EQ(cn->queries[0].sql, u8(k.command));
        EXPECT_EQ(lastTrace(), u8(k.trace));
        expectParams(cn->queries[0].params, k.params);
    }
    // The apostrophe is doubled in the trace only: the bound value is the text.
    EXPECT_EQ(cn->queries[0].params[0].value, Variant("O'Neil"));
}

// The size is the text's length in GBK bytes, never below 200. For example, 125 Chinese characters
// at two bytes each give 250. A text of 32768 bytes overflows, so 32767 bytes is the largest size
// accepted.
TEST_F(CorrectionCommandsTest, TextParameterIsSizedByItsGbkBytesAtLeastTwoHundred) {
    EXPECT_EQ(textParameterSize(QStringLiteral("abcde")), 200);
    EXPECT_EQ(textParameterSize(QString(250, u'x')), 250);
    EXPECT_EQ(textParameterSize(QString(125, QChar(0x4E2D))), 250);  // two bytes a Chinese character
    try {
        textParameterSize(QString(32768, u'x'));
        FAIL() << "a text over 32,767 bytes must overflow";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::err::Overflow);
    }
}

// Splitting happens at the commas between arguments. Numbers become doubles (1001 becomes 1001.0),
// and quoted text keeps its inner "|" and trailing space. The procedure name is the text before
// "(", and the trace holds the original call unchanged.
TEST_F(CorrectionCommandsTest, CallTextIsSplitIntoTypedParameters) {
    commands.ExecuteProcedure(u8("kv_门诊收费结算_Update(1001,'现金|12.5| ',0,'统筹支付|50',-0.02)"),
                              u8("医保病人收费结算校对"));
    ASSERT_EQ(cn->procedures.size(), 1u);
    EXPECT_TRUE(cn->directRuns.empty());
    const auto& p = cn->procedures[0];
    EXPECT_EQ(p.name, u8("kv_门诊收费结算_Update"));
    expectParams(p.params, {{"PAR0", ado::adVarNumeric, 30},
                            {"PAR1", ado::adVarChar, 200},
                            {"PAR2", ado::adVarNumeric, 30},
                            {"PAR3", ado::adVarChar, 200},
                            {"PAR4", ado::adVarNumeric, 30}});
    EXPECT_EQ(p.params[0].value, Variant(1001.0));
    EXPECT_EQ(p.params[1].value, Variant(u8("现金|12.5| ")));
    EXPECT_EQ(p.params[2].value, Variant(0.0));
    EXPECT_EQ(p.params[3].value, Variant(u8("统筹支付|50")));
    EXPECT_EQ(p.params[4].value, Variant(-0.02));
    EXPECT_EQ(lastTrace(), u8("kv_门诊收费结算_Update(1001,'现金|12.5| ',0,'统筹支付|50',-0.02)"));
}

// Commas and parentheses inside quotes do not split an argument, and '' turns into '. A To_Date
// with a format binds as a timestamp. An empty To_Date, null and NULL all bind as a numeric null
// of size 0, and 1E3 binds as 1000.0.
TEST_F(CorrectionCommandsTest, CallArgumentsOfEveryForm) {
    struct Case {
        const char* call;
        std::vector<Variant> values;  // expected values, in order
        std::vector<int> types;
    };
    const QDateTime date = makeDateTime(2026, 3, 4, 5, 6, 7);
    const Case cases[] = {
        {"p('a,b', 'x(y')", {Variant("a,b"), Variant("x(y")}, {ado::adVarChar, ado::adVarChar}},
        {"p('it''s')", {Variant("it's")}, {ado::adVarChar}},
        {"p(To_Date('2026-03-04 05:06:07','YYYY-MM-DD HH24:MI:SS'))", {Variant(date)}, {ado::adDBTimeStamp}},
        {"p(TO_DATE('','YYYY-MM-DD'))", {Variant::null()}, {ado::adVarNumeric}},
        {"p(null, NULL)", {Variant::null(), Variant::null()}, {ado::adVarNumeric, ado::adVarNumeric}},
        {"p(1E3, -3.5)", {Variant(1000.0), Variant(-3.5)}, {ado::adVarNumeric, ado::adVarNumeric}},
    };
    for (const Case& k : cases) {
        cn->procedures.clear();
        commands.ExecuteProcedure(u8(k.call), QStringLiteral("t"));
        ASSERT_EQ(cn->procedures.size(), 1u) << k.call;
        const auto& ps = cn->procedures[0].params;
        ASSERT_EQ(ps.size(), k.values.size()) << k.call;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            EXPECT_EQ(ps[i].value, k.values[i]) << k.call << " #" << i;
            EXPECT_EQ(ps[i].type, k.types[i]) << k.call << " #" << i;
            if (ps[i].value.isNull()) {
                EXPECT_EQ(ps[i].size, 0);
            }
        }
    }
}

// SYSDATE is matched regardless of case. Every occurrence in one call binds the connection's
// serverTime, and the clock is read only once for the call.
TEST_F(CorrectionCommandsTest, TwoSysdatesCarryOneServerTimeReadOnce) {
    commands.ExecuteProcedure(QStringLiteral("p(SYSDATE, sysdate)"), QStringLiteral("t"));
    ASSERT_EQ(cn->procedures.size(), 1u);
    const auto& ps = cn->procedures[0].params;
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].type, ado::adDBTimeStamp);
    EXPECT_EQ(ps[0].value, Variant(cn->serverTime));
    EXPECT_EQ(ps[1].value, ps[0].value);
    EXPECT_EQ(cn->clockReads, 1);
}

TEST_F(CorrectionCommandsTest, TextsItCannotSplitRunDirectly) {
    // These are a nested function, an empty argument list, a missing ")", an impossible date and a
    // bare word. Each one is sent unchanged as a direct run and traced, and no procedure is
    // recorded.
    for (const char* call : {"p(Nvl(1,2))", "p()", "p(1,2", "p(To_Date('2026-13-45','YYYY-MM-DD'))", "p(abc)"}) {
        cn->directRuns.clear();
        cn->procedures.clear();
        commands.ExecuteProcedure(QString::fromLatin1(call), QStringLiteral("t"));
        ASSERT_EQ(cn->directRuns.size(), 1u) << call;
        EXPECT_EQ(cn->directRuns[0], QString::fromLatin1(call));
        EXPECT_TRUE(cn->procedures.empty()) << call;
        EXPECT_EQ(lastTrace(), QString::fromLatin1(call));
    }
}

TEST_F(CorrectionCommandsTest, DirectRunErrorReachesTheCaller) {
    // With direct runs refused by the connection, the resulting kv::Error must propagate out of
    // ExecuteProcedure rather than be swallowed.
    cn->refuseDirectRuns = true;
    EXPECT_THROW(commands.ExecuteProcedure(QStringLiteral("p(Nvl(1,2))"), QStringLiteral("t")), kv::Error);
}

// A ")" with no "(" is refused with InvalidProcedureCall before anything runs. In contrast, a
// missing ")" as in "p(1,2" is run directly.
TEST_F(CorrectionCommandsTest, ClosingParenthesisWithoutOpeningIsRefused) {
    try {
        commands.ExecuteProcedure(QStringLiteral("p 1,2)"), QStringLiteral("t"));
        FAIL() << "expected an invalid-argument error";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::err::InvalidProcedureCall);
    }
    EXPECT_TRUE(cn->directRuns.empty());
    EXPECT_TRUE(cn->procedures.empty());
}

// A quoted argument of 32768 bytes exceeds the same 32767-byte limit as textParameterSize. It
// overflows before any procedure is recorded.
TEST_F(CorrectionCommandsTest, QuotedArgumentOverTheSizeLimitOverflows) {
    const QString call = QStringLiteral("p('") + QString(32768, u'x') + QStringLiteral("')");
    try {
        commands.ExecuteProcedure(call, QStringLiteral("t"));
        FAIL() << "expected an overflow";
    } catch (const kv::Error& e) {
        EXPECT_EQ(e.number(), kv::err::Overflow);
    }
    EXPECT_TRUE(cn->procedures.empty());
}

// gcnOracle is swapped between calls, and only the first query lands on cn. This shows the
// commands object does not keep the connection it used first.
TEST_F(CorrectionCommandsTest, RoutinesRunOnTheConnectionTheThreadHoldsAtEachCall) {
    commands.OpenRecordByParaLocal(QStringLiteral("Select 1 From Dual"), QStringLiteral("t"));
    auto second = std::make_shared<test::RecordingConnection>();
    gcnOracle = second;
    commands.OpenRecordByParaLocal(QStringLiteral("Select 2 From Dual"), QStringLiteral("t"));
    commands.ExecuteProcedure(QStringLiteral("p(1)"), QStringLiteral("t"));
    EXPECT_EQ(cn->queries.size(), 1u);
    EXPECT_EQ(second->queries.size(), 1u);
    EXPECT_EQ(second->procedures.size(), 1u);
}

}  // namespace
}  // namespace kv::correction
