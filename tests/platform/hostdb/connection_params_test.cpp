// Command parameters bound by position: what each type and value stores.
#include "connection_test_util.h"

#include <gtest/gtest.h>

using namespace kv;
using hostdbtest::errorOf;

namespace {

class BoundParameters : public ::testing::Test {
protected:
    void SetUp() override {
        db = hostdbtest::memoryDb();
        // No affinity: the stored value is exactly what was bound.
        db->execScript(QStringLiteral("CREATE TABLE p(k INTEGER, v);"));
    }
    // Binds one parameter, returns typeof(v) and quote(v) of what was stored.
    std::pair<QString, QString> store(int type, const Variant& value) {
        db->execNative(QStringLiteral("DELETE FROM p"));
        db->execute(QStringLiteral("Insert Into p(k, v) Values (1, ?)"), {Parameter{QStringLiteral("PAR0"), type, 0, value}});
        auto rs = db->queryNative(QStringLiteral("SELECT typeof(v), quote(v) FROM p"));
        return {rs->value(0).asText(), rs->value(1).asText()};
    }
    std::shared_ptr<SqliteConnection> db;
};

TEST_F(BoundParameters, EachTypeBindsAsTheProviderConvertsIt) {
    struct Case {
        const char* what;
        int type;
        Variant value;
        const char* storedType;
        const char* stored;
    };
    const Case cases[] = {
        {"integral number", ado::adVarNumeric, 697, "integer", "697"},
        {"integral double", ado::adVarNumeric, 2.0, "integer", "2"},
        {"fraction", ado::adVarNumeric, 2.5, "real", "2.5"},
        {"amount", ado::adVarNumeric, Currency::fromRaw(805000), "real", "80.5"},
        {"whole amount", ado::adVarNumeric, Currency::fromRaw(960000), "integer", "96"},
        {"number as text", ado::adVarNumeric, " 12 ", "integer", "12"},
        {"decimal as text", ado::adVarNumeric, "0.1", "real", "0.1"},
        {"empty number text", ado::adVarNumeric, "", "null", "NULL"},
        {"Null number", ado::adVarNumeric, Variant::null(), "null", "NULL"},
        {"text", ado::adVarChar, "a'b", "text", "'a''b'"},
        {"Chinese text", ado::adVarChar, "服务器地址", "text", "'服务器地址'"},
        {"empty text is NULL", ado::adVarChar, "", "null", "NULL"},
        {"blank text is kept", ado::adVarChar, " ", "text", "' '"},
        {"number as text", ado::adVarChar, 12, "text", "'12'"},
        {"Empty value", ado::adVarChar, Variant(), "null", "NULL"},
        {"date", ado::adDBTimeStamp, makeDateTime(2012, 3, 27, 10, 5), "text", "'2012-03-27 10:05:00'"},
        {"midnight", ado::adDBTimeStamp, makeDateTime(2012, 3, 27), "text", "'2012-03-27 00:00:00'"},
        {"empty date", ado::adDBTimeStamp, "", "null", "NULL"},
        {"Null date", ado::adDBTimeStamp, Variant::null(), "null", "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [type, stored] = store(c.type, c.value);
        EXPECT_EQ(type, QString::fromUtf8(c.storedType));
        EXPECT_EQ(stored, QString::fromUtf8(c.stored));
    }
    EXPECT_TRUE(errorOf([&] { store(ado::adVarNumeric, "12abc"); }).startsWith(QLatin1String("ORA-01722")));
}

TEST_F(BoundParameters, BoundAmountsSumExactly) {
    db->execScript(QStringLiteral("CREATE TABLE a(金额 NUMBER(16,5));"));
    for (int raw : {1000, 2000, -3000, 805000, -805000})
        db->execute(QStringLiteral("Insert Into a Values (?)"),
                    {Parameter{QStringLiteral("PAR0"), ado::adVarNumeric, 30, Currency::fromRaw(raw)}});
    auto rs = db->queryNative(QStringLiteral("SELECT sum(金额) FROM a"));
    EXPECT_VARIANT(rs->value(0), Variant(0));
    // A NUMBER column compares with a bound amount as the same value.
    auto hit = db->openRecordset(QStringLiteral("Select count(*) From a Where 金额 = ?"),
                                 {Parameter{QStringLiteral("PAR0"), ado::adVarNumeric, 30, "0.1"}});
    EXPECT_VARIANT(hit->value(0), Variant(1));
}

TEST_F(BoundParameters, BindByPositionAndCountMarkers) {
    db->execScript(QStringLiteral("INSERT INTO p VALUES (1, 'a'), (2, 'b'), (3, NULL);"));
    const QString sql = QStringLiteral("Select k From p Where v = ? Or k = ? Order By k");
    auto rs = db->openRecordset(sql, {Parameter{QStringLiteral("PAR0"), ado::adVarChar, 10, "b"},
                                      Parameter{QStringLiteral("PAR1"), ado::adVarNumeric, 30, 1}});
    ASSERT_EQ(rs->recordCount(), 2);
    EXPECT_VARIANT(rs->value(0), Variant(1));
    // '' never matches: it is NULL.
    auto none = db->openRecordset(QStringLiteral("Select k From p Where v = ?"),
                                  {Parameter{QStringLiteral("PAR0"), ado::adVarChar, 10, ""}});
    EXPECT_EQ(none->recordCount(), 0);
    EXPECT_TRUE(errorOf([&] { db->openRecordset(sql, {Parameter{QStringLiteral("PAR0"), ado::adVarChar, 10, "b"}}); })
                    .startsWith(QLatin1String("ORA-01008")));
    EXPECT_FALSE(errorOf([&] { db->openRecordset(QStringLiteral("Select k From p"),
                                                 {Parameter{QStringLiteral("PAR0"), ado::adVarChar, 10, "b"}}); })
                     .isEmpty());
    // Native statements bind Variants by their own type; '' is NULL there too.
    db->execNative(QStringLiteral("UPDATE p SET v = ? WHERE k = ?"), {Variant(""), Variant(1)});
    EXPECT_TRUE(db->queryNative(QStringLiteral("SELECT v FROM p WHERE k = 1"))->value(0).isNull());
    EXPECT_VARIANT(db->queryNative(QStringLiteral("SELECT typeof(v) FROM p WHERE k = 1"))->value(0), Variant("null"));
}

// A text bound into a VARCHAR2(6) column is held to 6 bytes of its GBK form,
// whatever its UTF-8 length: stored exactly as bound when it fits, refused
// with ORA-12899 when it does not.
TEST_F(BoundParameters, TextsAreHeldToTheColumnsGbkLength) {
    db->execScript(QStringLiteral("CREATE TABLE g(k INTEGER, v VARCHAR2(6));"));
    const struct {
        const char* text;
        bool fits;
    } cases[] = {
        {"abcdef", true},           // 6 bytes in both
        {"abcdefg", false},         // 7 in both
        {"ab一", true},             // 5 in UTF-8, 4 in GBK
        {"一二三", true},           // 9 in UTF-8, 6 in GBK
        {"一二三四", false},        // 12 in UTF-8, 8 in GBK
        {"ab一二c", false},         // 9 in UTF-8, 7 in GBK
        {"😀😀😀😀😀😀", true},     // 24 in UTF-8, one byte each in GBK (no GBK form)
        {"é", true},                // 2 and 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        db->execNative(QStringLiteral("DELETE FROM g"));
        const QString error = errorOf([&] {
            db->execute(QStringLiteral("Insert Into g(k, v) Values (1, ?)"),
                        {Parameter{QStringLiteral("PAR0"), ado::adVarChar, 0, Variant(text)}});
        });
        if (c.fits) {
            EXPECT_EQ(error.toStdString(), "");
            EXPECT_EQ(db->queryNative(QStringLiteral("SELECT v FROM g"))->value(0).toText(), text);
        } else {
            EXPECT_TRUE(error.startsWith(QLatin1String("ORA-12899"))) << error.toStdString();
        }
    }
}

}  // namespace
