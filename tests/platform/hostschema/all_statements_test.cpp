// Every statement the component sends to the host database, run on the
// seeded demo database through the Oracle-dialect connection.
//
// The statements live in all_statements.txt next to this file, one entry each:
//
//   === <window or procedure>.<what the statement does>
//   @param text:<value>     positional values of [1], [2], … (in number order)
//   @param num:<value>
//   @rows <n>               expected number of rows (queries)
//   @row <v1>|<v2>|…        expected rows in order, values as rendered() shows
//                           them (the first rows; NULL for a null)
//   @refused                the database must refuse the statement
//   <statement lines>       joined by CR LF as the component joins them
//
// Lines starting with "#" are comments (no statement line starts with one).
//
// Queries (a text starting with SELECT, possibly after "(") go through
// openRecordset; every other text through execute, inside a transaction that
// is rolled back afterwards so one change never feeds the next entry.
#include "hostschema_fixture.h"

#include "platform/core/error.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace kv::test {
namespace {

struct StatementCase {
    QString id;
    int line = 0;
    QString sql;
    std::vector<Variant> values;  // [1], [2], …
    int rows = -1;                 // -1: not stated
    std::vector<QString> expected;
    bool refused = false;
};

QString statementsPath() {
    return QStringLiteral(KV_HOSTSCHEMA_TEST_DIR) + QStringLiteral("/all_statements.txt");
}

std::vector<StatementCase> loadStatements() {
    std::vector<StatementCase> cases;
    QFile f(statementsPath());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return cases;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QStringList body;
    int lineNo = 0;
    auto finish = [&] {
        if (cases.empty()) return;
        while (!body.isEmpty() && body.last().trimmed().isEmpty()) body.removeLast();
        cases.back().sql = body.join(QStringLiteral("\r\n"));
        body.clear();
    };
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        if (line.startsWith(QStringLiteral("==="))) {
            finish();
            StatementCase c;
            c.id = line.mid(3).trimmed();
            c.line = lineNo;
            cases.push_back(c);
            continue;
        }
        if (cases.empty() || line.startsWith(QLatin1Char('#'))) continue;
        if (body.isEmpty() && line.startsWith(QLatin1Char('@'))) {
            StatementCase& c = cases.back();
            const QString key = line.section(QLatin1Char(' '), 0, 0);
            const QString arg = line.mid(key.size() + 1);
            if (key == QStringLiteral("@param")) {
                if (arg.startsWith(QStringLiteral("num:")))
                    c.values.emplace_back(arg.mid(4).toDouble());
                else
                    c.values.emplace_back(arg.mid(5));
            } else if (key == QStringLiteral("@rows")) {
                c.rows = arg.toInt();
            } else if (key == QStringLiteral("@row")) {
                c.expected.push_back(arg);
            } else if (key == QStringLiteral("@refused")) {
                c.refused = true;
            }
            continue;
        }
        body << line;
    }
    finish();
    return cases;
}

// "[n]" → "?" per occurrence, one parameter per occurrence (the convention of
// the component's parameterised queries).
std::vector<Parameter> bindPlaceholders(QString& sql, const std::vector<Variant>& values) {
    std::vector<Parameter> params;
    static const QRegularExpression marker(QStringLiteral("\\[([0-9]+)\\]"));
    QString out;
    qsizetype from = 0;
    for (auto it = marker.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        const int n = m.captured(1).toInt();
        if (n < 1 || n > static_cast<int>(values.size())) continue;
        out += sql.mid(from, m.capturedStart() - from) + QLatin1Char('?');
        from = m.capturedEnd();
        Parameter p;
        p.name = QStringLiteral("PAR%1").arg(params.size());
        const Variant& v = values[static_cast<std::size_t>(n - 1)];
        p.type = v.type() == VarType::Text ? ado::adVarChar : ado::adVarNumeric;
        p.value = v;
        params.push_back(p);
    }
    sql = out + sql.mid(from);
    return params;
}

bool isQuery(const QString& sql) {
    static const QRegularExpression select(QStringLiteral("^[\\s(]*select\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    return select.match(sql).hasMatch();
}

QString renderedRow(const Recordset& rs) {
    QStringList cells;
    for (int i = 0; i < rs.fieldCount(); ++i) cells << rendered(rs.value(i));
    return cells.join(QLatin1Char('|'));
}

class AllStatements : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = openHostDatabase(QStringLiteral("10.20"), true);
    }
    static void TearDownTestSuite() { db_.reset(); }
    static std::shared_ptr<SqliteConnection> db_;
};
std::shared_ptr<SqliteConnection> AllStatements::db_;

TEST_F(AllStatements, ListIsReadable) {
    const auto cases = loadStatements();
    ASSERT_FALSE(cases.empty()) << "no statements in " << statementsPath().toStdString();
    for (const auto& c : cases) EXPECT_FALSE(c.sql.trimmed().isEmpty()) << "entry without a statement: " << c.id.toStdString();
}

TEST_F(AllStatements, EachRunsOnTheDemoDatabase) {
    for (const StatementCase& c : loadStatements()) {
        SCOPED_TRACE(QStringLiteral("%1 (all_statements.txt:%2)").arg(c.id).arg(c.line).toStdString());
        QString sql = c.sql;
        const auto params = bindPlaceholders(sql, c.values);
        const bool query = isQuery(sql);
        QString failure;
        QStringList rows;
        long count = -1;
        if (!query) db_->beginTrans();
        try {
            if (query) {
                auto rs = db_->openRecordset(sql, params);
                count = rs->recordCount();
                if (count > 0) rs->moveFirst();
                for (std::size_t i = 0; i < c.expected.size() && !rs->eof(); ++i, rs->moveNext())
                    rows << renderedRow(*rs);
            } else {
                count = db_->execute(sql, params);
            }
        } catch (const Error& e) {
            failure = e.description();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!query) {
            while (db_->transactionLevel() > 0) db_->rollbackTrans();
        }
        if (c.refused) {
            EXPECT_FALSE(failure.isEmpty()) << c.id.toStdString() << ": accepted, should be refused";
            continue;
        }
        if (!failure.isEmpty()) {
            ADD_FAILURE() << c.id.toStdString() << ": " << failure.toStdString() << "\n" << sql.toStdString();
            continue;
        }
        if (c.rows >= 0) {
            EXPECT_EQ(count, c.rows) << c.id.toStdString();
        }
        if (!c.expected.empty()) {
            const QStringList want(c.expected.begin(), c.expected.end());
            EXPECT_EQ(rows, want) << c.id.toStdString();
        }
    }
}

}  // namespace
}  // namespace kv::test
