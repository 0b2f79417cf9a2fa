#pragma once
// A seeded in-memory host database with a fixed server clock.
#include "platform/hostdb/sqlite_connection.h"
#include "platform/hostschema/schema.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failure output for texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv::test {

inline QDateTime fixedServerTime() { return makeDateTime(2026, 3, 10, 10, 0, 0); }

inline std::shared_ptr<SqliteConnection> openHostDatabase(const QString& version = QStringLiteral("10.20"),
                                                          bool demo = false) {
    hostschema::registerAll();
    SqliteConnection::Options o;
    o.user = QStringLiteral("demo");
    o.serverClock = [] { return fixedServerTime(); };
    auto db = SqliteConnection::open(o);
    hostschema::createDatabase(*db, version, demo);
    return db;
}

// One value as the tests compare it: NULL, integers, amounts in their
// shortest decimal form, dates as "yyyy-MM-dd HH:mm:ss".
inline QString rendered(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: return QStringLiteral("NULL");
    case VarType::Currency: return v.asCurrency().toShortString();
    case VarType::Double: return Currency::fromDouble(v.asDouble()).toShortString();
    case VarType::Date: return v.asDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default: return v.toText();
    }
}

// The rows of a native query, each as its values joined by "|".
inline QStringList rowsOf(SqliteConnection& db, const QString& sql) {
    QStringList out;
    RecordsetPtr rs = db.queryNative(sql);
    if (!rs || rs->recordCount() == 0) return out;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        QStringList cells;
        for (int i = 0; i < rs->fieldCount(); ++i) cells << rendered(rs->value(i));
        out << cells.join(u'|');
    }
    return out;
}

}  // namespace kv::test
