#include "sqlite_connection.h"

#include "oracle_translator.h"
#include "platform/core/error.h"

#include <QHash>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#endif

namespace kv {

namespace {

const QString& source() {
    static const QString s = QStringLiteral("kv_hostdb");
    return s;
}

[[noreturn]] void fail(const QString& message) { throw Error(message, err::Database, source()); }

// ------------------------------------------------------------ helpers

QString asciiUpper(QString s) {
    for (QChar& c : s)
        if (c.unicode() >= u'a' && c.unicode() <= u'z') c = QChar(char16_t(c.unicode() - 32));
    return s;
}

QString canonicalDateText(const QDateTime& dt) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                  t.hour(), t.minute(), t.second());
    return QString::fromLatin1(buf);
}

bool digitsAt(const unsigned char* s, int from, int n) {
    for (int i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}
int numberAt(const unsigned char* s, int from, int n) {
    int v = 0;
    for (int i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// "yyyy-MM-dd HH:mm:ss" exactly (strict), or, when lenient, also
// "yyyy-MM-dd", a 'T' separator and fractional seconds.
bool parseDateText(const unsigned char* s, int len, bool lenient, QDateTime* out) {
    if (len < 10 || !digitsAt(s, 0, 4) || s[4] != '-' || !digitsAt(s, 5, 2) || s[7] != '-' ||
        !digitsAt(s, 8, 2))
        return false;
    int hh = 0, mi = 0, ss = 0;
    if (len == 10) {
        if (!lenient) return false;
    } else {
        if (len < 19 || !(s[10] == ' ' || (lenient && s[10] == 'T')) || !digitsAt(s, 11, 2) ||
            s[13] != ':' || !digitsAt(s, 14, 2) || s[16] != ':' || !digitsAt(s, 17, 2))
            return false;
        if (len > 19) {
            if (!lenient || s[19] != '.' || len == 20 || !digitsAt(s, 20, len - 20)) return false;
        }
        hh = numberAt(s, 11, 2);
        mi = numberAt(s, 14, 2);
        ss = numberAt(s, 17, 2);
    }
    const int y = numberAt(s, 0, 4), m = numberAt(s, 5, 2), d = numberAt(s, 8, 2);
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap) || hh > 23 || mi > 59 ||
        ss > 59)
        return false;
    // Days from the civil date (proleptic Gregorian), then one QDateTime
    // from milliseconds: far cheaper than building a QDate and a QTime.
    const int yy = y - (m <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    *out = QDateTime::fromMSecsSinceEpoch((days * 86400 + hh * 3600 + mi * 60 + ss) * 1000, Qt::UTC);
    return true;
}

// A REAL as the component wants it: integral values as Int, amounts (held
// exactly by four places) as Currency, anything else as Double.
Variant realValue(double v) {
    if (!std::isfinite(v)) return Variant(v);
    if (std::fabs(v) < 9.0e15 && v == std::trunc(v)) return Variant(static_cast<long long>(v));
    if (std::fabs(v) < 9.0e11) {
        const double scaled = v * 10000.0;
        const double r = std::nearbyint(scaled);
        if (std::fabs(scaled - r) <= std::max(1e-6, std::fabs(scaled) * 1e-12)) {
            const auto raw = static_cast<std::int64_t>(r);
            if (raw % Currency::Scale == 0) return Variant(static_cast<long long>(raw / Currency::Scale));
            return Variant(Currency::fromRaw(raw));
        }
    }
    return Variant(v);
}

enum class ColClass { Number, Double, Text, Date, Blob, Expression };

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool containsNoCase(const char* hay, const char* needle) {
    const size_t n = std::strlen(needle);
    for (const char* p = hay; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && upperAscii(p[i]) == needle[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

// The declared type of a result column, by SQLite's affinity rules with
// DATE/TIME recognised first.
ColClass classify(const char* decl) {
    if (!decl || !*decl) return ColClass::Expression;
    if (containsNoCase(decl, "DATE") || containsNoCase(decl, "TIME")) return ColClass::Date;
    if (containsNoCase(decl, "INT")) return ColClass::Number;
    if (containsNoCase(decl, "CHAR") || containsNoCase(decl, "CLOB") || containsNoCase(decl, "TEXT"))
        return ColClass::Text;
    if (containsNoCase(decl, "BLOB") || containsNoCase(decl, "RAW")) return ColClass::Blob;
    if (containsNoCase(decl, "REAL") || containsNoCase(decl, "FLOA") || containsNoCase(decl, "DOUB") ||
        containsNoCase(decl, "BINARY_"))
        return ColClass::Double;
    return ColClass::Number;
}

int declaredSize(const char* decl) {
    if (!decl) return 0;
    const char* open = std::strchr(decl, '(');
    return open ? std::atoi(open + 1) : 0;
}

bool isNumericType(int t) {
    switch (t) {
    case ado::adSmallInt: case ado::adInteger: case ado::adSingle: case ado::adDouble:
    case ado::adCurrency: case ado::adBoolean: case ado::adDecimal: case ado::adTinyInt:
    case ado::adBigInt: case ado::adNumeric: case ado::adVarNumeric: case 17: case 18: case 19: case 21:
        return true;
    default:
        return false;
    }
}
bool isDateType(int t) { return t == ado::adDate || t == ado::adDBDate || t == ado::adDBTimeStamp || t == 134; }

void bindText(sqlite3_stmt* st, int i, const QString& s) {
    if (s.isEmpty()) {
        sqlite3_bind_null(st, i);
        return;
    }
    const QByteArray utf8 = s.toUtf8();
    sqlite3_bind_text(st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void bindDouble(sqlite3_stmt* st, int i, double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
        sqlite3_bind_int64(st, i, static_cast<sqlite3_int64>(d));
    else
        sqlite3_bind_double(st, i, d);
}

void bindCurrency(sqlite3_stmt* st, int i, Currency c) {
    if (c.raw() % Currency::Scale == 0)
        sqlite3_bind_int64(st, i, c.raw() / Currency::Scale);
    else
        sqlite3_bind_double(st, i, c.toDouble());  // raw/10^4: the nearest double to the decimal
}

QString numberText(const Variant& v) {
    switch (v.type()) {
    case VarType::Int: return QString::number(v.asInt());
    case VarType::Currency: return v.asCurrency().toShortString();
    case VarType::Double: return QString::number(v.asDouble(), 'g', 15);
    default: return v.toText();
    }
}

// A value of a native statement, by its own type.
void bindVariant(sqlite3_stmt* st, int i, const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: sqlite3_bind_null(st, i); break;
    case VarType::Bool: sqlite3_bind_int64(st, i, v.asBool() ? -1 : 0); break;
    case VarType::Int: sqlite3_bind_int64(st, i, v.asInt()); break;
    case VarType::Double: bindDouble(st, i, v.asDouble()); break;
    case VarType::Currency: bindCurrency(st, i, v.asCurrency()); break;
    case VarType::Text: bindText(st, i, v.asText()); break;
    case VarType::Date: bindText(st, i, canonicalDateText(v.asDate())); break;
    case VarType::Array: fail(QStringLiteral("ORA-01484: arrays can only be bound to PL/SQL statements"));
    }
}

// A command parameter, converted to the parameter's type as the provider does.
void bindParameter(sqlite3_stmt* st, int i, const Parameter& p) {
    const Variant& v = p.value;
    if (v.isNothing()) {
        sqlite3_bind_null(st, i);
        return;
    }
    if (v.isArray()) fail(QStringLiteral("ORA-01484: arrays can only be bound to PL/SQL statements"));
    if (isNumericType(p.type)) {
        switch (v.type()) {
        case VarType::Text: {
            const QString t = v.asText().trimmed();
            if (t.isEmpty()) { sqlite3_bind_null(st, i); return; }
            bool ok = false;
            const qlonglong n = t.toLongLong(&ok);
            if (ok) { sqlite3_bind_int64(st, i, n); return; }
            const double d = t.toDouble(&ok);
            if (!ok) fail(QStringLiteral("ORA-01722: invalid number"));
            bindDouble(st, i, d);
            return;
        }
        case VarType::Date: bindText(st, i, canonicalDateText(v.asDate())); return;
        default: bindVariant(st, i, v); return;
        }
    }
    if (isDateType(p.type)) {
        if (v.isText() && v.asText().trimmed().isEmpty()) { sqlite3_bind_null(st, i); return; }
        bindText(st, i, canonicalDateText(v.toDate()));
        return;
    }
    // Texts (adVarChar and anything else).
    switch (v.type()) {
    case VarType::Text: bindText(st, i, v.asText()); return;
    case VarType::Date: bindText(st, i, canonicalDateText(v.asDate())); return;
    case VarType::Int:
    case VarType::Double:
    case VarType::Currency: bindText(st, i, numberText(v)); return;
    default: bindText(st, i, v.toText()); return;
    }
}

// ---------------------------------------------------------- errors

QString afterColon(const char* msg) {
    const char* c = std::strchr(msg, ':');
    return QString::fromUtf8(c ? c + 1 : msg).trimmed();
}

[[noreturn]] void throwDb(sqlite3* db, int rc, bool deleting = false) {
    const char* msg = sqlite3_errmsg(db);
    const int ext = sqlite3_extended_errcode(db);
    const QString text = QString::fromUtf8(msg);
    if (text.startsWith(QLatin1String("ORA-"))) fail(text);
    switch (ext) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        fail(QStringLiteral("ORA-00001: unique constraint (%1) violated").arg(afterColon(msg)));
    case SQLITE_CONSTRAINT_NOTNULL:
        fail(QStringLiteral("ORA-01400: cannot insert NULL into (%1)").arg(afterColon(msg)));
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        fail(deleting ? QStringLiteral("ORA-02292: integrity constraint violated - child record found")
                      : QStringLiteral("ORA-02291: integrity constraint violated - parent key not found"));
    case SQLITE_CONSTRAINT_CHECK:
        fail(QStringLiteral("ORA-02290: check constraint (%1) violated").arg(afterColon(msg)));
    default:
        break;
    }
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        fail(QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired (%1)")
                 .arg(text));
    default:
        break;
    }
    if (text.startsWith(QLatin1String("no such table:")))
        fail(QStringLiteral("ORA-00942: table or view does not exist (%1)").arg(afterColon(msg)));
    if (text.startsWith(QLatin1String("no such column:")))
        fail(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(asciiUpper(afterColon(msg))));
    if (text.startsWith(QLatin1String("no such function:")))
        fail(QStringLiteral("ORA-00904: \"%1\": invalid identifier").arg(asciiUpper(afterColon(msg))));
    fail(text);
}

// ----------------------------------------------------- fetching rows

// The result columns of a prepared statement: names as reported, declared
// classes and sizes.  Kept with the cached statement and computed again
// when SQLite re-prepares it (after a schema change).
struct Shape {
    int reprepares = -1;
    std::vector<QString> names;
    std::vector<ColClass> classes;
    std::vector<int> sizes;
};

const Shape& shapeOf(sqlite3_stmt* st, Shape& shape) {
    const int reprepares = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    const int n = sqlite3_column_count(st);
    if (shape.reprepares == reprepares && int(shape.names.size()) == n) return shape;
    shape.reprepares = reprepares;
    shape.names.resize(n);
    shape.classes.resize(n);
    shape.sizes.resize(n);
    for (int c = 0; c < n; ++c) {
        const char* decl = sqlite3_column_decltype(st, c);
        shape.names[c] = asciiUpper(QString::fromUtf8(sqlite3_column_name(st, c)));
        shape.classes[c] = classify(decl);
        shape.sizes[c] = declaredSize(decl);
    }
    return shape;
}

// UTF-8 text as a QString (defined below).
QString utf8Text(const unsigned char* s, int len);

// The texts of one result column met lately, so that a value repeated down
// the column (a fee item's name, a unit, a code) shares one string instead
// of being decoded and allocated again: QString is implicitly shared, so
// the values stay independent.  Direct-mapped and bounded; a column whose
// texts hardly repeat stops using it.
class TextCache {
public:
    QString get(const unsigned char* s, int len) {
        // Small results never set the cache up; a column whose texts
        // hardly repeat (under one in eight of the first lookups) drops it.
        if (off_ || len > kMaxBytes || ++seen_ <= kWarmUp) return utf8Text(s, len);
        if (slots_.empty()) slots_.resize(kSlots);
        if (++lookups_ == kTrial && hits_ * 8 < kTrial) {
            off_ = true;
            slots_ = {};
            return utf8Text(s, len);
        }
        Slot& slot = slots_[hashOf(s, len) & (kSlots - 1)];
        if (slot.len == len && std::memcmp(slot.bytes, s, std::size_t(len)) == 0) {
            ++hits_;
            return slot.text;
        }
        slot.text = utf8Text(s, len);
        slot.len = len;
        std::memcpy(slot.bytes, s, std::size_t(len));
        return slot.text;
    }

private:
    static constexpr int kMaxBytes = 48;
    static constexpr std::size_t kSlots = 512;
    static constexpr long kWarmUp = 64;
    static constexpr long kTrial = 1024;
    struct Slot {
        int len = -1;
        unsigned char bytes[kMaxBytes];
        QString text;
    };
    static std::size_t hashOf(const unsigned char* s, int len) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(len);
        int i = 0;
        for (; i + 8 <= len; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        }
        for (; i < len; ++i) h = (h ^ s[i]) * 0x100000001B3ull;
        return std::size_t(h ^ (h >> 29));
    }
    std::vector<Slot> slots_;
    long seen_ = 0, lookups_ = 0, hits_ = 0;
    bool off_ = false;
};

struct ColumnPlan {
    ColClass cls = ColClass::Expression;
    int size = 0;
    // Expression columns are typed by their values: numbers, texts, or dates
    // when every value is a canonical date text.
    bool anyValue = false;
    bool allDateText = true;
    int firstStorage = SQLITE_NULL;
    TextCache texts;
};

int adoTypeOf(const ColumnPlan& p) {
    switch (p.cls) {
    case ColClass::Number: return ado::adVarNumeric;
    case ColClass::Double: return ado::adDouble;
    case ColClass::Text: return ado::adVarChar;
    case ColClass::Date: return ado::adDate;
    case ColClass::Blob: return ado::adVarChar;
    case ColClass::Expression: break;
    }
    if (p.anyValue && p.allDateText) return ado::adDate;
    if (p.firstStorage == SQLITE_INTEGER || p.firstStorage == SQLITE_FLOAT) return ado::adVarNumeric;
    return ado::adVarChar;
}

// UTF-8 text as a QString.  Well-formed text (all SQLite hands back for
// text stored through this layer) is decoded here in one pass; anything else
// (or a leading byte-order mark) goes to QString::fromUtf8, so malformed
// bytes come out exactly as Qt makes them.
QString utf8Text(const unsigned char* s, int len) {
    const auto viaQt = [&] { return QString::fromUtf8(reinterpret_cast<const char*>(s), len); };
    if (len >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) return viaQt();
    QString out(len, Qt::Uninitialized);  // never more UTF-16 units than UTF-8 bytes
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* o = begin;
    const unsigned char* p = s;
    const unsigned char* const end = s + len;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
            continue;
        }
        const std::ptrdiff_t left = end - p;
        if (c >= 0xE0 && c < 0xF0) {
            if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return viaQt();
            const unsigned u = ((c & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) return viaQt();
            *o++ = char16_t(u);
            p += 3;
        } else if (c >= 0xC2 && c < 0xE0) {
            if (left < 2 || (p[1] & 0xC0) != 0x80) return viaQt();
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3Fu));
            p += 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80)
                return viaQt();
            const unsigned u =
                ((c & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            if (u < 0x10000 || u > 0x10FFFF) return viaQt();
            *o++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        } else {
            return viaQt();
        }
    }
    out.truncate(o - begin);
    return out;
}

// One value of the current row, typed by its column's plan, appended to
// the column's values.
void readValue(sqlite3_stmt* st, int c, ColumnPlan& p, std::vector<Variant>& col) {
    sqlite3_value* value = sqlite3_column_value(st, c);
    const int storage = sqlite3_value_type(value);
    switch (storage) {
    case SQLITE_NULL:
        col.push_back(Variant::null());
        return;
    case SQLITE_INTEGER: {
        const sqlite3_int64 i = sqlite3_value_int64(value);
        if (p.cls == ColClass::Double)
            col.emplace_back(double(i));
        else if (p.cls == ColClass::Text)
            col.emplace_back(QString::number(i));
        else
            col.emplace_back(static_cast<long long>(i));
        break;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(value);
        if (p.cls == ColClass::Double)
            col.emplace_back(d);
        else if (p.cls == ColClass::Text)
            col.emplace_back(QString::number(d, 'g', 15));
        else
            col.push_back(realValue(d));
        break;
    }
    default: {  // TEXT (a BLOB is read as text)
        const auto* s = sqlite3_value_text(value);
        const int len = sqlite3_value_bytes(value);
        if (len == 0) {  // empty text is NULL
            col.push_back(Variant::null());
            return;
        }
        if (p.cls == ColClass::Date) {
            QDateTime d;
            if (parseDateText(s, len, true, &d)) {
                col.push_back(Variant::wallClock(std::move(d)));
                break;
            }
        } else if (p.cls == ColClass::Expression && p.allDateText) {
            if (!(len == 19 && s[4] == '-' && s[10] == ' ' && s[13] == ':')) p.allDateText = false;
        }
        col.emplace_back(p.texts.get(s, len));
        break;
    }
    }
    if (!p.anyValue) {
        p.anyValue = true;
        p.firstStorage = storage;
    }
    if (storage != SQLITE_TEXT && storage != SQLITE_BLOB) p.allDateText = false;
}

// Expression columns found to hold only canonical date texts become dates.
void convertDateColumns(std::vector<ColumnPlan>& plan, std::vector<std::vector<Variant>>& cols) {
    for (std::size_t c = 0; c < plan.size(); ++c) {
        ColumnPlan& p = plan[c];
        if (p.cls != ColClass::Expression || !p.anyValue || !p.allDateText) continue;
        std::vector<Variant>& values = cols[c];
        std::vector<QDateTime> dates(values.size());
        bool allParsed = true;
        for (std::size_t r = 0; r < values.size() && allParsed; ++r) {
            const Variant& v = values[r];
            if (!v.isText()) continue;
            const QByteArray b = v.asText().toLatin1();
            allParsed = parseDateText(reinterpret_cast<const unsigned char*>(b.constData()), int(b.size()), false,
                                      &dates[r]);
        }
        if (!allParsed) {
            p.allDateText = false;  // a text column after all
            continue;
        }
        for (std::size_t r = 0; r < values.size(); ++r)
            if (values[r].isText()) values[r] = Variant(dates[r]);
    }
}

// rowHint: the row count of the statement's previous run (0 if none), to
// size the columns once; updated to this run's count.
RecordsetPtr fetchAll(sqlite3* db, sqlite3_stmt* st, Shape& cachedShape, long* rowHint) {
    const int n = sqlite3_column_count(st);
    if (n == 0) {
        // Not a query: run it and hand back a closed recordset, as ADO does.
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) throwDb(db, rc);
        return Recordset::create();
    }
    const Shape& shape = shapeOf(st, cachedShape);
    std::vector<ColumnPlan> plan(n);
    for (int c = 0; c < n; ++c) {
        plan[c].cls = shape.classes[c];
        plan[c].size = shape.sizes[c];
    }

    // The values are gathered by column, the recordset's own layout, and
    // handed over whole once the fetch is done: an expression column's type
    // is known only then (dates when every value is a canonical date text).
    std::vector<std::vector<Variant>> cols(n);
    const std::size_t hint = rowHint ? std::size_t(std::clamp(*rowHint, 0L, 1L << 20)) : 0;
    if (hint > 0)
        for (auto& col : cols) col.reserve(hint);
    long count = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) readValue(st, c, plan[c], cols[c]);
        ++count;
    }
    if (rc != SQLITE_DONE) throwDb(db, rc);
    convertDateColumns(plan, cols);

    auto rs = Recordset::create();
    for (int c = 0; c < n; ++c)
        rs->appendField(shape.names[c], adoTypeOf(plan[c]), plan[c].size, ado::adFldIsNullable | ado::adFldMayBeNull);
    rs->open();
    rs->appendColumns(std::move(cols));
    if (rowHint) *rowHint = count;
    if (count > 0) rs->moveFirst();
    return rs;
}

// A recordset of tens of thousands of rows takes megabytes, held briefly
// and opened again and again.  glibc's default hands such blocks back to
// the kernel on every free (munmap, or trimming the heap top), so the next
// recordset faults every page in anew: on a virtual machine that costs more
// than the fetch itself.  Once per process the allocator is told to keep
// freed memory (blocks up to 32 MB from the heap, up to 64 MB of free heap
// top kept), unless the environment already tunes it.
void keepFreedMemory() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        if (std::getenv("GLIBC_TUNABLES") || std::getenv("MALLOC_MMAP_THRESHOLD_") ||
            std::getenv("MALLOC_TRIM_THRESHOLD_"))
            return;
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}

// ---------------------------------------------------- statement cache

struct CachedStmt {
    QString key;
    oracle::Translated tr;
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;
    long lastRows = 0;  // rows of the previous run, to size the next recordset
    Shape shape;
};

class StmtCache {
public:
    explicit StmtCache(std::size_t capacity) : capacity_(capacity) {}
    ~StmtCache() { clear(); }

    CachedStmt* find(const QString& key) {
        auto it = index_.constFind(key);
        if (it == index_.constEnd()) return nullptr;
        lru_.splice(lru_.begin(), lru_, *it);
        return &*lru_.begin();
    }

    CachedStmt* insert(CachedStmt entry) {
        while (lru_.size() >= capacity_) {
            auto victim = std::prev(lru_.end());
            while (victim->busy && victim != lru_.begin()) --victim;
            if (victim->busy) break;
            index_.remove(victim->key);
            sqlite3_finalize(victim->stmt);
            lru_.erase(victim);
        }
        lru_.push_front(std::move(entry));
        index_.insert(lru_.front().key, lru_.begin());
        return &lru_.front();
    }

    void clear() {
        for (auto& e : lru_) sqlite3_finalize(e.stmt);
        lru_.clear();
        index_.clear();
    }
    std::size_t size() const { return lru_.size(); }

private:
    std::size_t capacity_;
    std::list<CachedStmt> lru_;
    QHash<QString, std::list<CachedStmt>::iterator> index_;
};

sqlite3_stmt* prepare(sqlite3* db, const QByteArray& sql, unsigned flags) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), flags, &stmt, &tail);
    if (rc != SQLITE_OK) throwDb(db, rc);
    if (!stmt) fail(QStringLiteral("ORA-00900: invalid SQL statement"));
    for (const char* p = tail; p && *p; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';') {
            sqlite3_finalize(stmt);
            fail(QStringLiteral("ORA-00933: SQL command not properly ended (several statements in one text)"));
        }
    }
    return stmt;
}

// A statement in use: the cached one (reset and unbound after use), or a
// private copy when the cached one is busy further up the stack.
class Lease {
public:
    RecordsetPtr fetch(sqlite3* db) {
        if (owned_) {
            Shape shape;
            long hint = entry_->lastRows;
            return fetchAll(db, stmt_, shape, &hint);
        }
        return fetchAll(db, stmt_, entry_->shape, &entry_->lastRows);
    }

public:
    Lease(sqlite3* db, CachedStmt* e, const std::string& sql) : entry_(e) {
        if (!e->stmt) e->stmt = prepare(db, QByteArray::fromStdString(sql), SQLITE_PREPARE_PERSISTENT);
        if (e->busy) {
            stmt_ = prepare(db, QByteArray::fromStdString(sql), 0);
            owned_ = true;
        } else {
            stmt_ = e->stmt;
            e->busy = true;
        }
    }
    ~Lease() {
        if (owned_) {
            sqlite3_finalize(stmt_);
        } else {
            sqlite3_reset(stmt_);
            sqlite3_clear_bindings(stmt_);
            entry_->busy = false;
        }
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    sqlite3_stmt* stmt() const { return stmt_; }

private:
    CachedStmt* entry_;
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_ = false;
};

long runToEnd(sqlite3* db, sqlite3_stmt* st, bool deleting) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) throwDb(db, rc, deleting);
    return sqlite3_stmt_readonly(st) ? 0 : static_cast<long>(sqlite3_changes64(db));
}

// ------------------------------------------------ small SQL functions

void asciiUpperFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const auto* s = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    std::string out(reinterpret_cast<const char*>(s), n);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    sqlite3_result_text(ctx, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

// Oracle's DATA_TYPE / DATA_LENGTH of a declared SQLite type.
void oracleTypeFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const char* decl = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (!decl || !*decl) return sqlite3_result_text(ctx, "VARCHAR2", -1, SQLITE_STATIC);
    std::string base(decl);
    if (auto p = base.find('('); p != std::string::npos) base.resize(p);
    while (!base.empty() && std::isspace(static_cast<unsigned char>(base.back()))) base.pop_back();
    for (char& c : base) c = char(std::toupper(static_cast<unsigned char>(c)));
    const char* name = base.c_str();
    switch (classify(decl)) {
    case ColClass::Date: name = "DATE"; break;
    case ColClass::Text: if (base.find("VARCHAR") != std::string::npos) name = "VARCHAR2"; break;
    case ColClass::Number: name = "NUMBER"; break;
    case ColClass::Double: name = "FLOAT"; break;
    default: break;
    }
    sqlite3_result_text(ctx, name, -1, SQLITE_TRANSIENT);
}

void oracleLengthFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const char* decl = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    switch (classify(decl)) {
    case ColClass::Date: return sqlite3_result_int(ctx, 7);
    case ColClass::Number: case ColClass::Double: return sqlite3_result_int(ctx, 22);
    default: break;
    }
    const int n = declaredSize(decl);
    sqlite3_result_int(ctx, n > 0 ? n : 4000);
}

std::mutex& initializersMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::function<void(SqliteConnection&)>>& initializers() {
    static std::vector<std::function<void(SqliteConnection&)>> list;
    return list;
}

}  // namespace

// ================================================================= Impl

struct SqliteConnection::Impl final : oracle::FunctionHost, ProcedureContext {
    SqliteConnection* self = nullptr;
    sqlite3* db = nullptr;
    Options options;
    QString userUpper;
    std::function<QDateTime()> clock;
    ProcedureRegistry* procedures = nullptr;
    int level = 0;

    // SYSDATE: one value per statement, or per procedure call while pinned.
    int clockPins = 0;
    bool haveStatementNow = false;
    QDateTime statementNow;
    QString statementNowText;

    StmtCache translated{StatementCacheSize};
    StmtCache native{StatementCacheSize};

    ~Impl() override {
        translated.clear();
        native.clear();
        if (db) sqlite3_close_v2(db);
    }

    QDateTime readClock() {
        QDateTime now = clock ? clock() : QDateTime::currentDateTime();
        now = asWallClock(now);
        return now.addMSecs(-now.time().msec());
    }

    void beginStatement() {
        if (clockPins == 0) haveStatementNow = false;
    }
    const QDateTime& pinnedNow() {
        if (!haveStatementNow) {
            statementNow = readClock();
            statementNowText = canonicalDateText(statementNow);
            haveStatementNow = true;
        }
        return statementNow;
    }

    // FunctionHost
    QString sysdateText() override {
        pinnedNow();
        return statementNowText;
    }
    QString userName() override { return userUpper; }

    // ProcedureContext
    long exec(const QString& sql, const std::vector<Variant>& binds) override {
        return self->execNative(sql, binds);
    }
    RecordsetPtr query(const QString& sql, const std::vector<Variant>& binds) override {
        return self->queryNative(sql, binds);
    }
    QDateTime now() override { return pinnedNow(); }
    QString user() override { return userUpper; }

    void execRaw(const char* sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
        sqlite3_free(err);
        if (rc != SQLITE_OK) throwDb(db, rc);
    }

    // SQLite ends a transaction by itself after some errors; keep the
    // level in step with it.
    void resync() {
        if (level > 0 && sqlite3_get_autocommit(db)) level = 0;
    }

    CachedStmt* translatedEntry(const QString& sql) {
        if (CachedStmt* e = translated.find(sql)) return e;
        CachedStmt entry;
        entry.key = sql;
        entry.tr = oracle::translate(sql);
        return translated.insert(std::move(entry));
    }

    CachedStmt* nativeEntry(const QString& sql) {
        if (CachedStmt* e = native.find(sql)) return e;
        CachedStmt entry;
        entry.key = sql;
        entry.tr.sql = sql.toStdString();
        entry.tr.kind = oracle::StatementKind::Other;
        return native.insert(std::move(entry));
    }

    void endAll(const char* how) {
        const int n = level;
        if (!sqlite3_get_autocommit(db)) execRaw(how);
        level = 0;
        for (int i = 0; i < n; ++i) self->beginTrans();
    }

    static void bindNative(sqlite3_stmt* st, const std::vector<Variant>& binds) {
        const int want = sqlite3_bind_parameter_count(st);
        if (want != int(binds.size()))
            fail(want > int(binds.size()) ? QStringLiteral("ORA-01008: not all variables bound")
                                          : QStringLiteral("ORA-01006: bind variable does not exist"));
        for (int i = 0; i < want; ++i) bindVariant(st, i + 1, binds[i]);
    }

    static void bindParameters(sqlite3_stmt* st, const oracle::Translated& tr, const std::vector<Parameter>& params) {
        if (tr.markerCount != int(params.size()))
            fail(tr.markerCount > int(params.size()) ? QStringLiteral("ORA-01008: not all variables bound")
                                                     : QStringLiteral("ORA-01006: bind variable does not exist"));
        for (int i = 0; i < int(params.size()); ++i) bindParameter(st, i + 1, params[i]);
    }
};

// =========================================================== connection

SqliteConnection::SqliteConnection(std::unique_ptr<Impl> impl) : d_(std::move(impl)) { d_->self = this; }

SqliteConnection::~SqliteConnection() = default;

namespace {

// A database file the stand-in creates holds patient data: it is created
// readable by its owner only (SQLite gives its journal files the same mode).
void createOwnerOnly(const QString& path) {
    if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))) return;
#ifdef Q_OS_UNIX
    const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
#endif
}

}  // namespace

std::shared_ptr<SqliteConnection> SqliteConnection::open(const Options& options) {
    createOwnerOnly(options.path);
    createOwnerOnly(options.kvtoolsPath);
    keepFreedMemory();
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->userUpper = asciiUpper(options.user);
    impl->clock = options.serverClock;
    impl->procedures = options.procedures ? options.procedures : &ProcedureRegistry::global();

    const QByteArray path = (options.path.isEmpty() ? QStringLiteral(":memory:") : options.path).toUtf8();
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        fail(QStringLiteral("ORA-12154: cannot open the database %1 (%2)").arg(options.path, msg));
    }
    impl->db = db;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    // "x" is an identifier, never a string (Oracle's rule).
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);

    const bool inMemory = options.path.isEmpty() || options.path == QLatin1String(":memory:");
    if (!inMemory) {
        impl->execRaw("PRAGMA journal_mode=WAL");
        impl->execRaw("PRAGMA synchronous=NORMAL");
    }
    impl->execRaw("PRAGMA foreign_keys=ON");
    impl->execRaw("PRAGMA temp_store=MEMORY");

    {
        sqlite3_stmt* st = prepare(db, "ATTACH DATABASE ? AS kvtools", 0);
        const QByteArray tools = (options.kvtoolsPath.isEmpty() ? QStringLiteral(":memory:")
                                                                : options.kvtoolsPath).toUtf8();
        sqlite3_bind_text(st, 1, tools.constData(), int(tools.size()), SQLITE_TRANSIENT);
        const int arc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (arc != SQLITE_DONE) throwDb(db, arc);
        if (!options.kvtoolsPath.isEmpty()) impl->execRaw("PRAGMA kvtools.journal_mode=WAL");
    }

    oracle::registerFunctions(db, impl.get());
    const int fnFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "kv_ascii_upper", 1, fnFlags, nullptr, asciiUpperFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kv_oracle_type", 1, fnFlags, nullptr, oracleTypeFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "kv_oracle_length", 1, fnFlags, nullptr, oracleLengthFn, nullptr, nullptr,
                               nullptr);

    // The dictionary: every column of every table and view, names as Oracle
    // keeps unquoted ones (ASCII upper-cased).
    QString owner = impl->userUpper;
    owner.replace(u'\'', QStringLiteral("''"));
    const QString dictionary = QStringLiteral(
        "CREATE TEMP VIEW ALL_TAB_COLUMNS AS "
        "SELECT '%1' AS OWNER, kv_ascii_upper(m.name) AS TABLE_NAME, kv_ascii_upper(c.name) AS COLUMN_NAME, "
        "kv_oracle_type(c.type) AS DATA_TYPE, kv_oracle_length(c.type) AS DATA_LENGTH, "
        "CASE WHEN c.\"notnull\" THEN 'N' ELSE 'Y' END AS NULLABLE, c.cid + 1 AS COLUMN_ID "
        "FROM main.sqlite_schema m, pragma_table_info(m.name, 'main') c "
        "WHERE m.type IN ('table', 'view') AND substr(m.name, 1, 7) <> 'sqlite_' "
        "UNION ALL "
        "SELECT 'KVTOOLS', kv_ascii_upper(m.name), kv_ascii_upper(c.name), "
        "kv_oracle_type(c.type), kv_oracle_length(c.type), "
        "CASE WHEN c.\"notnull\" THEN 'N' ELSE 'Y' END, c.cid + 1 "
        "FROM kvtools.sqlite_schema m, pragma_table_info(m.name, 'kvtools') c "
        "WHERE m.type IN ('table', 'view') AND substr(m.name, 1, 7) <> 'sqlite_';"
        "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY;").arg(owner);
    impl->execRaw(dictionary.toUtf8().constData());

    std::shared_ptr<SqliteConnection> conn(new SqliteConnection(std::move(impl)));
    std::vector<std::function<void(SqliteConnection&)>> inits;
    {
        std::lock_guard lock(initializersMutex());
        inits = initializers();
    }
    for (auto& init : inits) init(*conn);
    return conn;
}

void SqliteConnection::addInitializer(std::function<void(SqliteConnection&)> init) {
    std::lock_guard lock(initializersMutex());
    initializers().push_back(std::move(init));
}

RecordsetPtr SqliteConnection::openRecordset(const QString& sql, const std::vector<Parameter>& params) {
    CachedStmt* e = d_->translatedEntry(sql);
    switch (e->tr.kind) {
    case oracle::StatementKind::Commit: d_->endAll("COMMIT"); return Recordset::create();
    case oracle::StatementKind::Rollback: d_->endAll("ROLLBACK"); return Recordset::create();
    default: break;
    }
    Lease lease(d_->db, e, e->tr.sql);
    Impl::bindParameters(lease.stmt(), e->tr, params);
    d_->beginStatement();
    try {
        return lease.fetch(d_->db);
    } catch (...) {
        d_->resync();
        throw;
    }
}

long SqliteConnection::execute(const QString& sql, const std::vector<Parameter>& params) {
    CachedStmt* e = d_->translatedEntry(sql);
    switch (e->tr.kind) {
    case oracle::StatementKind::Commit: d_->endAll("COMMIT"); return 0;
    case oracle::StatementKind::Rollback: d_->endAll("ROLLBACK"); return 0;
    default: break;
    }
    Lease lease(d_->db, e, e->tr.sql);
    Impl::bindParameters(lease.stmt(), e->tr, params);
    d_->beginStatement();
    try {
        return runToEnd(d_->db, lease.stmt(), e->tr.kind == oracle::StatementKind::Delete);
    } catch (...) {
        d_->resync();
        throw;
    }
}

void SqliteConnection::executeProcedure(const QString& callText) {
    // One server time for the whole call (its arguments and its statements).
    d_->beginStatement();
    ++d_->clockPins;
    struct Unpin {
        Impl* d;
        ~Unpin() { --d->clockPins; }
    } unpin{d_.get()};

    const ProcedureCall call = parseProcedureCall(callText, [this] { return d_->pinnedNow(); });
    d_->execRaw("SAVEPOINT kv_call");
    try {
        d_->procedures->run(*d_, call);
    } catch (...) {
        if (!sqlite3_get_autocommit(d_->db)) {
            sqlite3_exec(d_->db, "ROLLBACK TO kv_call; RELEASE kv_call", nullptr, nullptr, nullptr);
        }
        d_->resync();
        throw;
    }
    d_->execRaw("RELEASE kv_call");
}

int SqliteConnection::beginTrans() {
    d_->resync();
    if (d_->level == 0)
        d_->execRaw("BEGIN IMMEDIATE");
    else
        d_->execRaw(QStringLiteral("SAVEPOINT kv_level_%1").arg(d_->level + 1).toLatin1().constData());
    return ++d_->level;
}

void SqliteConnection::commitTrans() {
    d_->resync();
    if (d_->level == 0) fail(QStringLiteral("No transaction is active"));
    if (d_->level == 1)
        d_->execRaw("COMMIT");
    else
        d_->execRaw(QStringLiteral("RELEASE SAVEPOINT kv_level_%1").arg(d_->level).toLatin1().constData());
    --d_->level;
}

void SqliteConnection::rollbackTrans() {
    d_->resync();
    if (d_->level == 0) fail(QStringLiteral("No transaction is active"));
    if (d_->level == 1) {
        d_->execRaw("ROLLBACK");
    } else {
        const QByteArray sql = QStringLiteral("ROLLBACK TO SAVEPOINT kv_level_%1; RELEASE SAVEPOINT kv_level_%1")
                                   .arg(d_->level)
                                   .toLatin1();
        d_->execRaw(sql.constData());
    }
    --d_->level;
}

int SqliteConnection::transactionLevel() const {
    d_->resync();
    return d_->level;
}

QString SqliteConnection::user() const { return d_->userUpper; }
bool SqliteConnection::isOpen() const { return d_->db != nullptr; }

long SqliteConnection::execNative(const QString& sql, const std::vector<Variant>& binds) {
    CachedStmt* e = d_->nativeEntry(sql);
    Lease lease(d_->db, e, e->tr.sql);
    Impl::bindNative(lease.stmt(), binds);
    d_->beginStatement();
    try {
        return runToEnd(d_->db, lease.stmt(), false);
    } catch (...) {
        d_->resync();
        throw;
    }
}

RecordsetPtr SqliteConnection::queryNative(const QString& sql, const std::vector<Variant>& binds) {
    CachedStmt* e = d_->nativeEntry(sql);
    Lease lease(d_->db, e, e->tr.sql);
    Impl::bindNative(lease.stmt(), binds);
    d_->beginStatement();
    try {
        return lease.fetch(d_->db);
    } catch (...) {
        d_->resync();
        throw;
    }
}

void SqliteConnection::execScript(const QString& sql) {
    d_->beginStatement();
    const QByteArray utf8 = sql.toUtf8();
    char* err = nullptr;
    const int rc = sqlite3_exec(d_->db, utf8.constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) {
        d_->resync();
        throwDb(d_->db, rc);
    }
}

void SqliteConnection::setServerClock(std::function<QDateTime()> clock) {
    d_->clock = std::move(clock);
    d_->haveStatementNow = false;
}

QDateTime SqliteConnection::serverNow() { return d_->readClock(); }
sqlite3* SqliteConnection::handle() const { return d_->db; }
std::size_t SqliteConnection::cachedStatementCount() const { return d_->translated.size(); }

}  // namespace kv
