// Recordsets of the embedded database: typed values, field types and names.
#include "connection_test_util.h"

#include <gtest/gtest.h>
#include <functional>
#include <sqlite3.h>

using namespace kv;
using hostdbtest::errorOf;

namespace {

class TypedRecordsets : public ::testing::Test {
protected:
    void SetUp() override {
        db = hostdbtest::memoryDb();
        db->execScript(QStringLiteral(
            "CREATE TABLE 费用(ID INTEGER, 金额 NUMBER(16,5), 名称 VARCHAR2(40), 日期 DATE, 比率 FLOAT);"));
    }
    // One row inserted natively, read back through the connection.
    RecordsetPtr roundTrip(const char* values) {
        db->execScript(QStringLiteral("DELETE FROM 费用; INSERT INTO 费用 VALUES (%1);").arg(QString::fromUtf8(values)));
        auto rs = db->openRecordset(QStringLiteral("Select ID, 金额, 名称, 日期, 比率 From 费用"));
        EXPECT_EQ(rs->recordCount(), 1);
        return rs;
    }
    std::shared_ptr<SqliteConnection> db;
};

TEST_F(TypedRecordsets, ValuesAreTypedByColumnAndStorage) {
    struct Case {
        const char* values;
        std::vector<Variant> expected;
    };
    const Variant N = Variant::null();
    const std::vector<Case> cases = {
        {"1, 96.5, '甲', '2012-03-27 10:05:00', 0.5",
         {1, Currency::fromRaw(965000), "甲", makeDateTime(2012, 3, 27, 10, 5), 0.5}},
        // a stored 1.0 is the integer 1; amounts come back exact
        {"1.0, 0.1 + 0.2, 'x', '2012-03-27', 2", {1, Currency::fromRaw(3000), "x", makeDateTime(2012, 3, 27), 2.0}},
        {"2, 0.1 + 0.2 - 0.3, NULL, NULL, NULL", {2, 0, N, N, N}},
        // empty text stored is NULL; a non-amount fraction stays a double
        {"3, 1.0 / 3, '', '', 1.0 / 3", {3, 1.0 / 3, N, N, 1.0 / 3}},
        // a numeric column holding text keeps it; an unparsable date stays text
        {"4, 'abc', 12, 'not a date', 0", {4, "abc", "12", "not a date", 0.0}},
        {"5, -12.5, 'a''b', '3000-01-01 00:00:00', -1.25",
         {5, Currency::fromRaw(-125000), "a'b", makeDateTime(3000, 1, 1), -1.25}},
        {"6, 12345678901.2345, 'z', '2012-03-27T08:00:00.250', 1.5e10",
         {6, Currency::fromRaw(123456789012345LL), "z", makeDateTime(2012, 3, 27, 8), 1.5e10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        auto rs = roundTrip(c.values);
        for (int i = 0; i < 5; ++i) EXPECT_VARIANT(rs->value(i), c.expected[i]) << "column " << i;
    }
}

TEST_F(TypedRecordsets, FieldTypesNamesAndSizes) {
    auto rs = roundTrip("1, 2, 'a', '2012-03-27 00:00:00', 3");
    ASSERT_EQ(rs->fieldCount(), 5);
    const int types[] = {ado::adVarNumeric, ado::adVarNumeric, ado::adVarChar, ado::adDate, ado::adDouble};
    const char* names[] = {"ID", "金额", "名称", "日期", "比率"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rs->field(i).type, types[i]) << i;
        EXPECT_EQ(rs->field(i).name, QString::fromUtf8(names[i])) << i;
    }
    EXPECT_EQ(rs->field(2).definedSize, 40);
    // Aliases come back with ASCII letters upper-cased; lookups ignore case.
    auto rs2 = db->openRecordset(QStringLiteral("Select count(*) Records, 名称 as 名称Abc, id From 费用 Group By 名称, id"));
    EXPECT_EQ(rs2->field(0).name, QStringLiteral("RECORDS"));
    EXPECT_EQ(rs2->field(1).name, QStringLiteral("名称ABC"));
    EXPECT_EQ(rs2->field(2).name, QStringLiteral("ID"));
    EXPECT_VARIANT(rs2->value(QStringLiteral("records")), Variant(1));
}

TEST_F(TypedRecordsets, ExpressionColumnsOfCanonicalDateTextAreDates) {
    db->execScript(QStringLiteral(
        "CREATE TABLE d(k INTEGER, t TEXT);"
        "INSERT INTO d VALUES (1, '2012-03-27 10:05:00'), (2, NULL), (3, '2012-03-28 00:00:00');"));
    struct Case {
        const char* sql;
        int type;
        Variant first;
    };
    const Case cases[] = {
        // every non-null value canonical → a date column
        {"SELECT t || '' FROM d ORDER BY k", ado::adDate, makeDateTime(2012, 3, 27, 10, 5)},
        {"SELECT '2012-03-27 10:05:00' AS x", ado::adDate, makeDateTime(2012, 3, 27, 10, 5)},
        // a date-only text, or one odd value, keeps the column text
        {"SELECT '2012-03-27' AS x", ado::adVarChar, "2012-03-27"},
        {"SELECT '2012-03-27 10:05:00' AS x UNION ALL SELECT 'abc'", ado::adVarChar, "2012-03-27 10:05:00"},
        {"SELECT '2012-02-30 10:05:00' AS x", ado::adVarChar, "2012-02-30 10:05:00"},
        // a declared text column is never turned into dates
        {"SELECT t FROM d ORDER BY k", ado::adVarChar, "2012-03-27 10:05:00"},
        // no value at all: a text column
        {"SELECT NULL AS x", ado::adVarChar, Variant::null()},
        {"SELECT 1 + 1 AS x", ado::adVarNumeric, 2},
        {"SELECT 2.5 * 2 AS x", ado::adVarNumeric, 5},  // an integral REAL is an integer
        {"SELECT 0.1 + 0.2 AS x", ado::adVarNumeric, Currency::fromRaw(3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto rs = db->queryNative(QString::fromUtf8(c.sql));
        EXPECT_EQ(rs->field(0).type, c.type);
        EXPECT_VARIANT(rs->value(0), c.first);
    }
}

// A column the Oracle statement makes with To_Char or a text function is
// text, as Oracle gives it, whatever its values look like: a time of exactly
// 00:00:00 is not read as a date (which would show as a date alone).
TEST_F(TypedRecordsets, ToCharAndTextFunctionColumnsAreText) {
    db->execScript(QStringLiteral(
        "CREATE TABLE td(k INTEGER, d DATE);"
        "INSERT INTO td VALUES (1, '2026-12-15 00:00:00'), (2, '2026-12-15 10:05:00');"));
    struct Case {
        const char* sql;
        int column;
        int type;
        Variant first;
    };
    const Case cases[] = {
        {"Select To_Char(d,'YYYY-MM-DD HH24:MI:SS') as t From td Order By k", 0, ado::adVarChar, "2026-12-15 00:00:00"},
        {"Select k, To_Char(d,'YYYY-MM-DD HH24:MI:SS') From td Order By k", 1, ado::adVarChar, "2026-12-15 00:00:00"},
        {"Select Ltrim(To_Char(d,'YYYY-MM-DD HH24:MI:SS')) t From td Order By k", 0, ado::adVarChar,
         "2026-12-15 00:00:00"},
        {"Select Substr(To_Char(d,'YYYY-MM-DD HH24:MI:SS'),1,19) t From td Order By k", 0, ado::adVarChar,
         "2026-12-15 00:00:00"},
        {"Select To_Char(d,'YYYY-MM-DD HH24:MI:SS') t From td Where k=1 "
         "Union All Select To_Char(d,'YYYY-MM-DD HH24:MI:SS') From td Where k=2",
         0, ado::adVarChar, "2026-12-15 00:00:00"},
        // the date column itself stays a date
        {"Select d From td Order By k", 0, ado::adDate, makeDateTime(2026, 12, 15, 0, 0)},
        {"Select To_Char(k) t From td Order By k", 0, ado::adVarChar, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto rs = db->openRecordset(QString::fromUtf8(c.sql));
        EXPECT_EQ(rs->field(c.column).type, c.type);
        EXPECT_VARIANT(rs->value(c.column), c.first);
    }
}

TEST_F(TypedRecordsets, TextsDecodeAsQtDecodesUtf8) {
    // Well-formed texts of one- to four-byte characters, and malformed bytes
    // (a BLOB read as text), come back exactly as QString::fromUtf8 makes them.
    const QByteArray cases[] = {
        QByteArray("abc"),
        QByteArray("\xC3\xA9t\xC3\xA9"),                  // é
        QByteArray("\xE6\x94\xB6\xE8\xB4\xB9 12"),          // 收费
        QByteArray("x\xF0\x9F\x98\x80y"),                 // outside the BMP
        QByteArray("\xEF\xBB\xBF" "bom"),
        QByteArray("a\xFF" "b"),                               // not UTF-8 at all
        QByteArray("\xE6\x94"),                             // cut short
        QByteArray("\xC0\x80"),                             // overlong
        QByteArray("\xED\xA0\x80"),                         // a surrogate
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().constData());
        auto rs = db->queryNative(QStringLiteral("SELECT CAST(X'%1' AS TEXT) AS t, X'%1' AS b")
                                      .arg(QString::fromLatin1(bytes.toHex())));
        for (int c = 0; c < 2; ++c) EXPECT_VARIANT(rs->value(c), Variant(QString::fromUtf8(bytes))) << c;
    }
}

TEST_F(TypedRecordsets, RepeatedTextsComeBackExactAndIndependent) {
    // Long enough for repeated texts down a column to share their strings:
    // few distinct values, distinct ones of one length, values too long to
    // share, and one column of all-different texts.
    db->execScript(QStringLiteral(
        "CREATE TABLE r(k INTEGER, a TEXT, b TEXT, c TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO r SELECT i, '项目' || (i % 7), printf('%04d', i % 1500) || substr('甲乙丙丁', 1 + i % 4, 1),"
        " CASE WHEN i % 5 = 0 THEN NULL WHEN i % 3 = 0 THEN hex(zeroblob(40)) || (i % 2) ELSE 'u' || i END FROM n;"));
    auto rs = db->openRecordset(QStringLiteral("Select k, a, b, c From r Order By k"));
    ASSERT_EQ(rs->recordCount(), 3000);
    const QString blocks = QStringLiteral("甲乙丙丁");
    for (rs->moveFirst(); !rs->eof() && !HasFailure(); rs->moveNext()) {
        const int i = int(rs->value(0).asInt());
        SCOPED_TRACE(i);
        EXPECT_VARIANT(rs->value(1), Variant(QStringLiteral("项目%1").arg(i % 7)));
        EXPECT_VARIANT(rs->value(2), Variant(QStringLiteral("%1").arg(i % 1500, 4, 10, QLatin1Char('0')) + blocks[i % 4]));
        const Variant c = i % 5 == 0   ? Variant::null()
                          : i % 3 == 0 ? Variant(QString(80, QLatin1Char('0')) + QString::number(i % 2))
                                       : Variant(QStringLiteral("u%1").arg(i));
        EXPECT_VARIANT(rs->value(3), c);
    }
    // Changing one value leaves the equal texts of the other rows alone.
    rs->moveFirst();
    rs->move(6);  // k = 7: a = '项目0', as k = 14
    rs->setValue(1, Variant(QStringLiteral("改")));
    rs->update();
    rs->move(7);
    EXPECT_VARIANT(rs->value(1), Variant(QStringLiteral("项目0")));
}

// A large result is fetched packed by type, a statement whose results were
// small as Variants: however the recordset is then read, both give the
// same values.
TEST_F(TypedRecordsets, APackedResultGivesTheValuesOfAVariantFetch) {
    db->execScript(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO 费用 SELECT i, i / 4.0,"
        " CASE i % 5 WHEN 0 THEN NULL WHEN 1 THEN '' WHEN 2 THEN 'a''' || (i % 3) ELSE '名称' || (i % 9) END,"
        " CASE i % 6 WHEN 0 THEN NULL WHEN 1 THEN 'not a date' WHEN 2 THEN 20120327 WHEN 3 THEN '2012-03-27'"
        "  ELSE printf('2026-%02d-%02d 10:%02d:00', 1 + i % 12, 1 + i % 28, i % 60) END, i / 8.0 FROM n;"));
    struct Case {
        const char* what;
        std::function<RecordsetPtr(const RecordsetPtr&)> act;  // gives the recordset to read
    };
    const std::vector<Case> cases = {
        {"row by row", [](const RecordsetPtr& rs) { return rs; }},
        {"filtered on the text",
         [](const RecordsetPtr& rs) {
             rs->setFilter(QStringLiteral("名称 Like '名称1*'"));
             return rs;
         }},
        {"filtered on the date",
         [](const RecordsetPtr& rs) {
             rs->setFilter(QStringLiteral("日期 >= #2026-06-01# Or 日期 = Null"));
             return rs;
         }},
        {"sorted on both",
         [](const RecordsetPtr& rs) {
             rs->setSort(QStringLiteral("日期 desc, 名称, ID"));
             return rs;
         }},
        {"edited",
         [](const RecordsetPtr& rs) {
             rs->move(7);
             rs->setValue(2, Variant(QStringLiteral("改")));
             rs->setValue(3, Variant(makeDateTime(2001, 2, 3)));
             rs->update();
             return rs;
         }},
        {"a row added",
         [](const RecordsetPtr& rs) {
             rs->addNew();
             rs->setValue(0, 999);
             rs->update();
             return rs;
         }},
        {"read through a clone", [](const RecordsetPtr& rs) { return rs->clone(); }},
    };
    int run = 0;
    const auto upTo = [](int id) {
        return std::vector<kv::Parameter>{kv::Parameter{QStringLiteral("PAR0"), kv::ado::adVarNumeric, 30, id}};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A statement of its own.  Its second run follows a small result, so
        // it fetches Variants; its third follows a large one, so it packs.
        const QString sql =
            QStringLiteral("Select ID, 金额, 名称, 日期, 比率 From 费用 Where ID <> -%1 And ID <= ? Order By ID")
                .arg(++run);
        ASSERT_EQ(db->openRecordset(sql, upTo(10))->recordCount(), 10);
        auto first = c.act(db->openRecordset(sql, upTo(600)));
        auto again = c.act(db->openRecordset(sql, upTo(600)));
        ASSERT_EQ(again->recordCount(), first->recordCount());
        ASSERT_GT(first->recordCount(), 0);
        for (first->moveFirst(), again->moveFirst(); !first->eof() && !HasFailure();
             first->moveNext(), again->moveNext())
            for (int f = 0; f < 5; ++f) EXPECT_VARIANT(again->value(f), first->value(f)) << "column " << f;
    }
}

TEST_F(TypedRecordsets, FullyFetchedAndScrollable) {
    db->execScript(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
        "INSERT INTO 费用(ID, 名称) SELECT i, 'n' || i FROM n;"));
    auto rs = db->openRecordset(QStringLiteral("Select ID, 名称 From 费用 Order By ID"));
    EXPECT_EQ(rs->recordCount(), 500);
    EXPECT_VARIANT(rs->value(QStringLiteral("id")), Variant(1));
    rs->moveLast();
    EXPECT_VARIANT(rs->value(1), Variant("n500"));
    auto empty = db->openRecordset(QStringLiteral("Select ID From 费用 Where ID < 0"));
    EXPECT_TRUE(empty->isOpen());
    EXPECT_EQ(empty->recordCount(), 0);
    EXPECT_TRUE(empty->eof() && empty->bof());
}

TEST_F(TypedRecordsets, ErrorsCarryOracleLikeTexts) {
    db->execScript(QStringLiteral("CREATE TABLE u(k INTEGER PRIMARY KEY, n VARCHAR2(10) NOT NULL UNIQUE);"
                                  "INSERT INTO u VALUES (1, 'a');"));
    struct Case {
        const char* sql;
        const char* prefix;
    };
    const Case cases[] = {
        {"INSERT INTO u VALUES (1, 'b')", "ORA-00001: unique constraint"},
        {"INSERT INTO u VALUES (2, 'a')", "ORA-00001: unique constraint"},
        {"INSERT INTO u VALUES (3, NULL)", "ORA-01400: cannot insert NULL into"},
        {"SELECT * FROM 无此表", "ORA-00942: table or view does not exist"},
        {"SELECT 无此列 FROM u", "ORA-00904:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            db->execute(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().startsWith(QString::fromUtf8(c.prefix))) << e.description().toStdString();
            EXPECT_EQ(e.number(), err::Database);
        }
    }
}

// A statement run again answers its own rows each time: values changed in
// between, an expression column whose type changes with its values, and
// recordsets of earlier runs left as they were when a later one is edited.
TEST_F(TypedRecordsets, AStatementRunAgainAnswersAnew) {
    db->execScript(QStringLiteral("INSERT INTO 费用(ID, 名称, 日期) VALUES (1, '甲', '2012-03-27 10:05:00'), (2, '乙', NULL);"));
    const QString sql = QStringLiteral("Select ID, 名称, nvl(名称, '') || '' x From 费用 Where ID <= ? Order By ID");
    const auto param = [](int n) { return std::vector<Parameter>{Parameter{QStringLiteral("PAR0"), ado::adVarNumeric, 30, n}}; };
    struct Step {
        const char* change;   // native statements run before the statement
        int upTo;
        const char* names;    // 名称 of each row, "|"-joined
        int typeOfX;
    };
    const Step steps[] = {
        {"", 2, "甲|乙", ado::adVarChar},
        {"", 2, "甲|乙", ado::adVarChar},
        {"UPDATE 费用 SET 名称 = '丙' WHERE ID = 1;", 2, "丙|乙", ado::adVarChar},
        {"", 1, "丙", ado::adVarChar},
        {"UPDATE 费用 SET 名称 = '2012-03-27 10:05:00';", 2, "2012-03-27 10:05:00|2012-03-27 10:05:00", ado::adDate},
        {"UPDATE 费用 SET 名称 = '丁' WHERE ID = 2;", 2, "2012-03-27 10:05:00|丁", ado::adVarChar},
    };
    std::vector<RecordsetPtr> kept;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.change) + " up to " + std::to_string(step.upTo));
        if (*step.change) db->execScript(QString::fromUtf8(step.change));
        auto rs = db->openRecordset(sql, param(step.upTo));
        QStringList names;
        for (; !rs->eof(); rs->moveNext()) names << rs->value(1).toText();
        EXPECT_EQ(names.join(QLatin1Char('|')).toStdString(), step.names);
        EXPECT_EQ(rs->field(2).type, step.typeOfX);
        EXPECT_EQ(rs->field(1).name, QStringLiteral("名称"));
        EXPECT_EQ(rs->fieldIndex(QStringLiteral("x")), 2);
        kept.push_back(rs);
    }
    // An edit of one run's recordset is its own.
    kept[1]->moveFirst();
    kept[1]->setValue(1, Variant(QStringLiteral("改")));
    kept[1]->update();
    kept[0]->moveFirst();
    EXPECT_VARIANT(kept[0]->value(1), Variant(QStringLiteral("甲")));
    EXPECT_VARIANT(db->openRecordset(sql, param(1))->value(1), Variant(QStringLiteral("2012-03-27 10:05:00")));
}

TEST_F(TypedRecordsets, StatementsAreTranslatedOncePerText) {
    const QString sql = QStringLiteral("Select ID From 费用 Where ID = ?");
    const std::size_t before = db->cachedStatementCount();
    for (int i = 0; i < 5; ++i) db->openRecordset(sql, {Parameter{QStringLiteral("PAR0"), ado::adVarNumeric, 30, i}});
    EXPECT_EQ(db->cachedStatementCount(), before + 1);
    for (int i = 0; i < int(SqliteConnection::StatementCacheSize) + 20; ++i)
        db->openRecordset(QStringLiteral("Select ID From 费用 Where ID = %1").arg(i));
    EXPECT_EQ(db->cachedStatementCount(), SqliteConnection::StatementCacheSize);
    // A statement evicted from the cache still runs.
    EXPECT_EQ(db->openRecordset(sql, {Parameter{QStringLiteral("PAR0"), ado::adVarNumeric, 30, 1}})->recordCount(), 0);
}

// The statement run last is found again by its text alone: texts of one
// length that differ only in their last character, run in turn, each run
// their own statement, and a text made afresh finds the one already kept.
TEST_F(TypedRecordsets, TheStatementRunLastIsFoundByItsText) {
    db->execScript(QStringLiteral("INSERT INTO 费用(ID, 名称) VALUES (1, '甲'); INSERT INTO 费用(ID, 名称) VALUES (2, '乙');"));
    const auto text = [](int id) { return QStringLiteral("Select 名称 From 费用 Where ID = %1").arg(id); };
    const std::size_t before = db->cachedStatementCount();
    const struct { int id; const char* name; } runs[] = {{1, "甲"}, {1, "甲"}, {2, "乙"}, {1, "甲"}, {2, "乙"}, {2, "乙"}};
    for (const auto& run : runs) {
        auto rs = db->openRecordset(text(run.id));
        ASSERT_EQ(rs->recordCount(), 1) << run.id;
        EXPECT_EQ(rs->value(0).toText().toStdString(), run.name) << run.id;
    }
    EXPECT_EQ(db->cachedStatementCount(), before + 2);
    // A schema change after the last run: the text found first is translated again.
    db->execScript(QStringLiteral("ALTER TABLE 费用 ADD 备注 VARCHAR2(10);"));
    EXPECT_EQ(db->openRecordset(text(2))->value(0).toText(), QStringLiteral("乙"));
    EXPECT_EQ(db->cachedStatementCount(), before + 2);
}

// A statement may run again while it is still stepping (a function that
// queries the database): the inner run gets its own prepared copy.
TEST_F(TypedRecordsets, AStatementRunsAgainFromInsideItself) {
    db->execScript(QStringLiteral("INSERT INTO 费用(ID) VALUES (1), (2), (3);"));
    struct Probe {
        SqliteConnection* db;
        int depth = 0;
    } probe{db.get()};
    static const QString sql = QStringLiteral("SELECT kv_probe() AS inner_count FROM 费用");
    sqlite3_create_function_v2(
        db->handle(), "kv_probe", 0, SQLITE_UTF8, &probe,
        [](sqlite3_context* ctx, int, sqlite3_value**) {
            auto* p = static_cast<Probe*>(sqlite3_user_data(ctx));
            if (p->depth > 0) return sqlite3_result_int(ctx, -1);
            ++p->depth;
            const long n = p->db->queryNative(sql)->recordCount();
            --p->depth;
            sqlite3_result_int64(ctx, n);
        },
        nullptr, nullptr, nullptr);
    auto rs = db->queryNative(sql);
    ASSERT_EQ(rs->recordCount(), 3);
    for (; !rs->eof(); rs->moveNext()) EXPECT_VARIANT(rs->value(0), Variant(3));
    EXPECT_EQ(db->queryNative(sql)->recordCount(), 3);  // the cached statement is usable again
}

}  // namespace
