// Call texts of the stored procedures: every argument form, and the texts
// that must be refused rather than guessed at.
#include "connection_test_util.h"
#include "platform/hostdb/procedures.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

const QDateTime kCallTime = makeDateTime(2026, 3, 27, 10, 5, 9);

ProcedureCall parse(const QString& text) {
    return parseProcedureCall(text, [] { return kCallTime; });
}

struct GoodCall {
    const char* text;
    const char* name;
    std::vector<Variant> args;
};

TEST(ProcedureCallText, ParsesEveryArgumentForm) {
    const std::vector<GoodCall> cases = {
        {"kv_保险参数_Int(697,'服务器地址','http://x')", "kv_保险参数_Int", {697, "服务器地址", "http://x"}},
        {"kv_x()", "kv_x", {}},
        {"kv_x( )", "kv_x", {}},
        // numbers: negative, decimal, the centre's trailing zeros, leading dot
        {"kv_x(-120,-0.02,120.00,0.00,96.5,.5,+7)", "kv_x",
         {-120, Currency::fromRaw(-200), 120, 0, Currency::fromRaw(965000), Currency::fromRaw(5000), 7}},
        {"kv_x(0.123456,1e2)", "kv_x", {0.123456, 100}},
        {"kv_x(12345678901234)", "kv_x", {12345678901234LL}},
        // texts: '' is Null, doubled apostrophes, separators inside quotes
        {"kv_x('','O''Neil参数','a,b)(c','现金|399.9| ||统筹金额|3600|某单位,工行,6222001')", "kv_x",
         {Variant::null(), "O'Neil参数", "a,b)(c", "现金|399.9| ||统筹金额|3600|某单位,工行,6222001"}},
        {"kv_x('1;起付段;0;1000;','http://h/NcmsService?wsdl','x\r\ny','  ')", "kv_x",
         {"1;起付段;0;1000;", "http://h/NcmsService?wsdl", "x\r\ny", "  "}},
        // NULL and SYSDATE in any case
        {"kv_x(NULL,null,Null,sysdate,SYSDATE,SysDate)", "kv_x",
         {Variant::null(), Variant::null(), Variant::null(), kCallTime, kCallTime, kCallTime}},
        // To_Date in any case and with the formats the calls use
        {"kv_x(To_Date('1980-05-10','YYYY-MM-DD'),to_date('2012-03-27 10:05:00','YYYY-MM-DD HH24:MI:SS'),"
         "TO_DATE( '2012-3-7 0:00:00' , 'yyyy-mm-dd HH24:mi:ss' ),To_Date('','YYYY-MM-DD'))",
         "kv_x",
         {makeDateTime(1980, 5, 10), makeDateTime(2012, 3, 27, 10, 5), makeDateTime(2012, 3, 7), Variant::null()}},
        // blanks before "(", around commas, after ")"; a Chinese name
        {"  Kv_疾病病种对应_沅岚合医 (697,1234,56)  ", "Kv_疾病病种对应_沅岚合医", {697, 1234, 56}},
        {"kv_保险病种_沅岚合医 (1201 ,697 ,'A01','伤寒','SH','0')\r\n", "kv_保险病种_沅岚合医",
         {1201, 697, "A01", "伤寒", "SH", "0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ProcedureCall call = parse(QString::fromUtf8(c.text));
        EXPECT_EQ(call.name, QString::fromUtf8(c.name));
        ASSERT_EQ(call.args.size(), c.args.size());
        for (std::size_t i = 0; i < c.args.size(); ++i) EXPECT_VARIANT(call.args[i], c.args[i]) << "argument " << i;
    }
}

TEST(ProcedureCallText, RefusesMalformedTexts) {
    const char* bad[] = {
        "",                               // nothing
        "kv_x",                           // no argument list
        "kv_x(1,2",                       // unclosed
        "kv_x(1,,2)",                     // empty argument (an empty bare value)
        "kv_x(,1)",                       // empty first argument
        "kv_x(1,)",                       // empty last argument
        "kv_x('O'Neil')",                 // undoubled apostrophe inside a text
        "kv_x('abc)",                     // unterminated text
        "kv_x(停用)",                     // a bare word is not a value
        "kv_x(abc)",                      // nor an ASCII one
        "kv_x(12a)",                      // number followed by text
        "kv_x(1-2)",                      // an expression
        "kv_x(1) extra",                  // text after the call
        "kv_x(1);",                       // a statement separator
        "kv_x(To_Date('2012-02-30','YYYY-MM-DD'))",     // impossible date
        "kv_x(To_Date('2012-13-01','YYYY-MM-DD'))",     // impossible month
        "kv_x(To_Date('2012-01-01 25:00:00','YYYY-MM-DD HH24:MI:SS'))",
        "kv_x(To_Date('2012-01-01 x','YYYY-MM-DD'))",   // text left over
        "kv_x(To_Date('2012-01-01'))",    // no format
        "kv_x(To_Date('2012-01-01','Q'))",  // unknown format element
        "(1,2)",                          // no name
        "1kv(1)",                         // name must start with a letter
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const QString error = hostdbtest::errorOf([&] { parse(QString::fromUtf8(text)); });
        EXPECT_TRUE(error.startsWith(QLatin1String("ORA-"))) << error.toStdString();
    }
}

TEST(ProcedureCallText, SysdateIsOneValuePerCall) {
    int reads = 0;
    const ProcedureCall call = parseProcedureCall(QStringLiteral("kv_x(sysdate,1,sysdate)"), [&] {
        ++reads;
        return makeDateTime(2026, 1, 1, 0, 0, reads);
    });
    EXPECT_EQ(reads, 1);
    EXPECT_VARIANT(call.args[0], call.args[2]);
}

TEST(OracleToDate, FormatsAndLeniency) {
    struct Case {
        const char* text;
        const char* format;
        QDateTime expected;
    };
    const Case cases[] = {
        {"2012-03-27", "YYYY-MM-DD", makeDateTime(2012, 3, 27)},
        {"2012-03-27", "yyyy-MM-dd", makeDateTime(2012, 3, 27)},
        {"2012-03-27 10:05:00", "YYYY-MM-DD HH24:MI:SS", makeDateTime(2012, 3, 27, 10, 5)},
        {"2012-3-7 0:5:9", "yyyy-mm-dd hh24:mi:ss", makeDateTime(2012, 3, 7, 0, 5, 9)},
        {"2012-03-27", "YYYY-MM-DD HH24:MI:SS", makeDateTime(2012, 3, 27)},  // missing time is midnight
        {"2012/03/27", "YYYY-MM-DD", makeDateTime(2012, 3, 27)},           // any punctuation
        {"20120327", "YYYYMMDD", makeDateTime(2012, 3, 27)},
        {" 2012-03-27 ", "YYYY-MM-DD", makeDateTime(2012, 3, 27)},
        {"2024-02-29", "YYYY-MM-DD", makeDateTime(2024, 2, 29)},
        {"", "YYYY-MM-DD", QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(oracleToDate(QString::fromUtf8(c.text), QString::fromUtf8(c.format)), c.expected);
    }
    EXPECT_TRUE(hostdbtest::errorOf([] { oracleToDate(QStringLiteral("2023-02-29"), QStringLiteral("YYYY-MM-DD")); })
                    .startsWith(QLatin1String("ORA-01847")));
}

}  // namespace
