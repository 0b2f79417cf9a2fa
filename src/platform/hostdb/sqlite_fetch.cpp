#include "sqlite_fetch.h"

#include "sqlite_errors.h"

#include <QDateTime>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kv {

namespace {

// A result column's name as Oracle reports it: ASCII letters upper-cased,
// except inside the text literals of an expression's heading
// ("NVL(名称,'x y')").
QString oracleName(QString s) {
    bool quoted = false;
    for (QChar& c : s) {
        if (c == u'\'') quoted = !quoted;
        else if (!quoted && c.unicode() >= u'a' && c.unicode() <= u'z') c = QChar(char16_t(c.unicode() - 32));
    }
    return s;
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

bool parseDateFields(const unsigned char* s, int len, bool lenient, int* year, int* month, int* day, int* hour,
                     int* minute, int* second);
bool dateMSecs(int y, int m, int d, int hh, int mi, int ss, qint64* out);

// "yyyy-MM-dd HH:mm:ss" exactly (strict), or, when lenient, also
// "yyyy-MM-dd", a 'T' separator and fractional seconds (dropped), as
// milliseconds since the epoch of that wall-clock time.
bool parseDateMSecs(const unsigned char* s, int len, bool lenient, qint64* out) {
    int y, m, d, hh = 0, mi = 0, ss = 0;
    if (len == 19 && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' && s[16] == ':') [[likely]] {
        // The stored form, read without a loop: each pair of digits at
        // once, any byte that is not a digit showing in `bad`.
        unsigned bad = 0;
        const auto pair = [&](int i) {
            const unsigned a = unsigned(s[i]) - '0', b = unsigned(s[i + 1]) - '0';
            bad |= (a > 9) | (b > 9);
            return int(a * 10 + b);
        };
        y = pair(0) * 100 + pair(2);
        m = pair(5);
        d = pair(8);
        hh = pair(11);
        mi = pair(14);
        ss = pair(17);
        if (bad) return false;
    } else if (!parseDateFields(s, len, lenient, &y, &m, &d, &hh, &mi, &ss)) {
        return false;
    }
    return dateMSecs(y, m, d, hh, mi, ss, out);
}

// The other forms: the fields of "yyyy-MM-dd HH:mm:ss", or when lenient
// also "yyyy-MM-dd", a 'T' separator and fractional seconds (dropped).
bool parseDateFields(const unsigned char* s, int len, bool lenient, int* year, int* month, int* day, int* hour,
                     int* minute, int* second) {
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
    *year = numberAt(s, 0, 4);
    *month = numberAt(s, 5, 2);
    *day = numberAt(s, 8, 2);
    *hour = hh;
    *minute = mi;
    *second = ss;
    return true;
}

// A wall-clock time as milliseconds since the epoch; false when a field is
// out of its range.
bool dateMSecs(int y, int m, int d, int hh, int mi, int ss, qint64* out) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap) || hh > 23 || mi > 59 ||
        ss > 59)
        return false;
    // Days from the civil date (proleptic Gregorian): far cheaper than
    // building a QDate and a QTime.
    const int yy = y - (m <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const int yoe = yy - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const qint64 days = qint64(era) * 146097 + doe - 719468;
    *out = (days * 86400 + hh * 3600 + mi * 60 + ss) * 1000;
    return true;
}

// The same as a wall-clock date-time.
bool parseDateText(const unsigned char* s, int len, bool lenient, QDateTime* out) {
    qint64 msecs = 0;
    if (!parseDateMSecs(s, len, lenient, &msecs)) return false;
    *out = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    return true;
}

// A REAL as the component wants it, handed to `put`: integral values as
// an integer (long long), amounts (held exactly by four places) as Currency,
// anything else as double.
template <class Put>
void putReal(double v, Put&& put) {
    if (!std::isfinite(v)) return put(v);
    if (std::fabs(v) < 9.0e15 && v == std::trunc(v)) return put(static_cast<long long>(v));
    if (std::fabs(v) < 9.0e11) {
        const double scaled = v * 10000.0;
        const double r = std::nearbyint(scaled);
        if (std::fabs(scaled - r) <= std::max(1e-6, std::fabs(scaled) * 1e-12)) {
            const auto raw = static_cast<std::int64_t>(r);
            if (raw % Currency::Scale == 0) return put(static_cast<long long>(raw / Currency::Scale));
            return put(Currency::fromRaw(raw));
        }
    }
    put(v);
}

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

}  // namespace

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


namespace {

Shape& shapeOf(sqlite3_stmt* st, Shape& shape) {
    const int reprepares = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
    const int n = sqlite3_column_count(st);
    if (shape.reprepares == reprepares && int(shape.names.size()) == n) return shape;
    shape.reprepares = reprepares;
    shape.fields.reset();
    shape.fieldTypes.clear();
    shape.texts.reset();
    shape.names.resize(n);
    shape.classes.resize(n);
    shape.sizes.resize(n);
    for (int c = 0; c < n; ++c) {
        const char* decl = sqlite3_column_decltype(st, c);
        shape.names[c] = oracleName(QString::fromUtf8(sqlite3_column_name(st, c)));
        shape.classes[c] = classify(decl);
        if (shape.classes[c] == ColClass::Expression && shape.textColumns &&
            std::find(shape.textColumns->begin(), shape.textColumns->end(), c) != shape.textColumns->end())
            shape.classes[c] = ColClass::Text;
        shape.sizes[c] = declaredSize(decl);
    }
    return shape;
}

// UTF-8 text as a QString (defined below).
QString utf8Text(const unsigned char* s, int len);

// The texts of one result column met lately, so that a value repeated down
// the column (a fee item's name, a unit, a code) shares one string instead
// of being decoded and allocated again: QString is implicitly shared, so
// the values stay independent.  Two-way set-associative and bounded; a
// column whose texts hardly repeat stops using it.
class TextCache {
public:
    // The table of a long column (a large result, or a column that misses
    // often in the default one).
    static constexpr std::size_t kLargeSlots = 2048;

    // `slotCount` a power of two; the first `warmUp` texts are decoded without
    // the cache.
    explicit TextCache(std::size_t slotCount = 512, long warmUp = 64) : slotCount_(slotCount), warmUp_(warmUp) {}

    // The text of `len` bytes at `s`.
    QString get(const unsigned char* s, int len) {
        bool hit = false;
        Slot* const slot = find(s, len, &hit);
        if (!slot) return utf8Text(s, len);
        if (texts_.size() != slots_.size()) texts_.resize(slots_.size());
        QString& text = texts_[std::size_t(slot - slots_.data())];
        if (!hit) text = utf8Text(s, len);
        return text;
    }
    // The same text added as the next row of `column`, shared through the
    // column's pool.  A cache used this way serves that one column only
    // (its slots hold indices into the column's pool), and no get().
    void addTo(PackedColumn& column, const unsigned char* s, int len) {
        bool hit = false;
        Slot* const slot = find(s, len, &hit);
        if (!slot) return column.addText(utf8Text(s, len));
        if (!hit) slot->pooled = column.pool(utf8Text(s, len));
        column.addPooled(slot->pooled);
    }

private:
    static constexpr int kMaxBytes = 52;
    static constexpr long kTrial = 1024;
    static constexpr long kGrowAt = 4096;

    // One cache line a slot: a lookup reads one line.  get()'s texts are
    // kept beside the slots, in texts_.
    struct alignas(64) Slot {
        std::int16_t len = -1;
        std::uint8_t older = 0;    // in a set's first slot: the way to replace next
        std::uint32_t pooled = 0;  // addTo: the text's index in the column's pool
        unsigned char bytes[kMaxBytes];
    };
    static_assert(sizeof(Slot) == 64);

    // The slot holding these bytes (*hit) or the one they now take, whose
    // text the caller fills in; null when the cache is not in use.
    Slot* find(const unsigned char* s, int len, bool* hit) {
        // Small results never set the cache up; a column whose texts
        // hardly repeat (under one in eight of the first lookups) drops it.
        if (off_ || len > kMaxBytes || ++seen_ <= warmUp_) return nullptr;
        if (slots_.empty()) slots_.resize(slotCount_);
        if (++lookups_ == kTrial && hits_ * 8 < kTrial) {
            off_ = true;
            slots_ = {};
            texts_ = {};
            return nullptr;
        }
        // A long column that still misses often has more distinct texts
        // than the slots hold: it gets the large table (starting empty).
        if (lookups_ == kGrowAt && slotCount_ < kLargeSlots && (lookups_ - hits_) * 8 > lookups_) {
            slotCount_ = kLargeSlots;
            slots_.assign(slotCount_, Slot{});
            texts_.clear();
        }
        // Two ways a set: two texts that hash alike both stay.
        Slot* const set = &slots_[hashOf(s, len) & (slotCount_ - 2)];
        for (int way = 0; way < 2; ++way) {
            Slot& slot = set[way];
            if (slot.len == len && std::memcmp(slot.bytes, s, std::size_t(len)) == 0) {
                ++hits_;
                set[0].older = std::uint8_t(1 - way);
                *hit = true;
                return &slot;
            }
        }
        const int way = set[0].older;
        set[0].older = std::uint8_t(1 - way);
        Slot& slot = set[way];
        slot.len = std::int16_t(len);
        std::memcpy(slot.bytes, s, std::size_t(len));
        return &slot;
    }
    static std::size_t hashOf(const unsigned char* s, int len) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(len);
        int i = 0;
        for (; i + 8 <= len; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s + i, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        }
        // The bytes left over are taken as one word: the last eight bytes
        // (overlapping those already mixed), or the short text whole.
        if (i < len) {
            std::uint64_t w = 0;
            if (len >= 8) {
                std::memcpy(&w, s + len - 8, 8);
            } else if (len >= 4) {
                std::uint32_t lo, hi;
                std::memcpy(&lo, s, 4);
                std::memcpy(&hi, s + len - 4, 4);
                w = lo | (std::uint64_t(hi) << 32);
            } else {
                w = std::uint64_t(s[0]) | std::uint64_t(s[len / 2]) << 8 | std::uint64_t(s[len - 1]) << 16;
            }
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        }
        h ^= h >> 33;  // every input bit reaches the low bits the slot is taken from
        h *= 0xC4CEB9FE1A85EC53ull;
        return std::size_t(h ^ (h >> 33));
    }
    std::size_t slotCount_;
    long warmUp_;
    std::vector<Slot> slots_;
    std::vector<QString> texts_;  // get(): by slot
    long seen_ = 0, lookups_ = 0, hits_ = 0;
    bool off_ = false;
};

}  // namespace

// The texts a small result read last, by column, kept with its statement.
struct ColumnTexts {
    std::vector<TextCache> columns;
};

namespace {

// A statement whose last run gave at most this many rows keeps its texts.
constexpr long kKeptTextRows = 256;

std::size_t slotsFor(long rows) {
    std::size_t count = 16;
    while (count < std::size_t(rows) * 4 && count < 512) count *= 2;
    return count;
}

struct ColumnPlan {
    ColClass cls = ColClass::Expression;
    int size = 0;
    // Expression columns are typed by their values: numbers, texts, or dates
    // when every value is a canonical date text.
    bool anyValue = false;
    bool allDateText = true;
    int firstStorage = SQLITE_NULL;
    TextCache texts;              // this fetch's own
    TextCache* keptTexts = nullptr;   // or the statement's, kept between runs
    std::unique_ptr<PackedColumn> packed;  // the values of a typed column, by type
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

// A number of the current row as its column's class types it, handed to
// `put` as a value a Variant is made from (in place, where put emplaces).
template <class Put>
void putNumber(sqlite3_value* value, int storage, ColClass cls, Put&& put) {
    if (storage == SQLITE_INTEGER) {
        const sqlite3_int64 i = sqlite3_value_int64(value);
        if (cls == ColClass::Double)
            put(double(i));
        else if (cls == ColClass::Text)
            put(QString::number(i));
        else
            put(static_cast<long long>(i));
        return;
    }
    const double d = sqlite3_value_double(value);
    if (cls == ColClass::Double)
        put(d);
    else if (cls == ColClass::Text)
        put(QString::number(d, 'g', 15));
    else
        putReal(d, put);
}

// One value of the current row, typed by its column's plan, appended to
// the column's values.
void readValue(sqlite3_stmt* st, int c, ColumnPlan& p, std::vector<Variant>& col) {
    sqlite3_value* value = sqlite3_column_value(st, c);
    const int storage = sqlite3_value_type(value);
    if (PackedColumn* const packed = p.packed.get()) {  // a column of a declared type
        switch (storage) {
        case SQLITE_NULL:
            packed->addNull();
            return;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            putNumber(value, storage, p.cls, [packed](auto&& v) __attribute__((always_inline)) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, long long>) packed->addInt(v);
                else if constexpr (std::is_same_v<V, double>) packed->addDouble(v);
                else if constexpr (std::is_same_v<V, Currency>) packed->addCurrency(v);
                else packed->addText(std::move(v));
            });
            return;
        default: {  // TEXT (a BLOB is read as text)
            const auto* s = sqlite3_value_text(value);
            const int len = sqlite3_value_bytes(value);
            if (len == 0) return packed->addNull();  // empty text is NULL
            if (p.cls == ColClass::Date) {
                qint64 msecs = 0;
                if (parseDateMSecs(s, len, true, &msecs)) return packed->addDateMSecs(msecs);
            }
            p.texts.addTo(*packed, s, len);
            return;
        }
        }
    }
    switch (storage) {
    case SQLITE_NULL:
        col.push_back(Variant::null());
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        putNumber(value, storage, p.cls, [&](auto&& v) { col.emplace_back(std::forward<decltype(v)>(v)); });
        break;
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
        col.emplace_back((p.keptTexts ? *p.keptTexts : p.texts).get(s, len));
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

}  // namespace

RecordsetPtr fetchAll(sqlite3* db, sqlite3_stmt* st, Shape& cachedShape, long* rowHint) {
    const int n = sqlite3_column_count(st);
    if (n == 0) {
        // Not a query: run it and hand back a closed recordset, as ADO does.
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) throwDb(db, rc);
        return Recordset::create();
    }
    Shape& shape = shapeOf(st, cachedShape);
    std::vector<ColumnPlan> plan(n);
    for (int c = 0; c < n; ++c) {
        plan[c].cls = shape.classes[c];
        plan[c].size = shape.sizes[c];
    }
    // A large result gets room for more distinct texts (fewer of them
    // pushing each other out of the cache).
    const long lastRows = rowHint ? *rowHint : 0;
    if (lastRows > 8192)
        for (int c = 0; c < n; ++c) plan[c].texts = TextCache(TextCache::kLargeSlots);
    // A small result read again shares the texts it read last time.
    const bool small = lastRows > 0 && lastRows <= kKeptTextRows;
    if (small) {
        if (!shape.texts) {
            shape.texts = std::make_shared<ColumnTexts>();
            shape.texts->columns.assign(std::size_t(n), TextCache(slotsFor(lastRows), 0));
        }
        for (int c = 0; c < n; ++c) plan[c].keptTexts = &shape.texts->columns[std::size_t(c)];
    }
    // The values are gathered by column, the recordset's own layout, and
    // handed over whole once the fetch is done.  A column of a declared
    // type is packed by type, unless the statement is one whose results are
    // small (a few Variants cost less than the lanes); an expression column
    // is gathered as Variants, its type known only at the end (dates when
    // every value is a canonical date text).
    std::vector<std::vector<Variant>> cols(n);
    const std::size_t hint = rowHint ? std::size_t(std::clamp(*rowHint, 0L, 1L << 20)) : 0;
    for (int c = 0; c < n; ++c) {
        ColumnPlan& p = plan[std::size_t(c)];
        if (p.cls == ColClass::Expression || small) {
            if (hint > 0) cols[std::size_t(c)].reserve(hint);
            continue;
        }
        p.packed = std::make_unique<PackedColumn>();
        if (hint == 0) continue;
        p.packed->reserve(hint);
        if (p.cls == ColClass::Text || p.cls == ColClass::Blob)
            p.packed->reserveTexts(hint);
        else
            p.packed->reserveWords(hint);
    }
    long count = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) readValue(st, c, plan[c], cols[c]);
        ++count;
    }
    if (rc != SQLITE_DONE) throwDb(db, rc);
    convertDateColumns(plan, cols);

    std::vector<int> types(std::size_t(n), 0);
    for (int c = 0; c < n; ++c) types[std::size_t(c)] = adoTypeOf(plan[c]);
    if (!shape.fields || shape.fieldTypes != types) {
        shape.fields = Recordset::create();
        for (int c = 0; c < n; ++c)
            shape.fields->appendField(shape.names[c], types[std::size_t(c)], plan[c].size,
                                      ado::adFldIsNullable | ado::adFldMayBeNull);
        shape.fieldTypes = std::move(types);
    }
    std::vector<std::unique_ptr<PackedColumn>> packed(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) packed[std::size_t(c)] = std::move(plan[std::size_t(c)].packed);
    auto rs = Recordset::createWithFieldsOf(*shape.fields);
    rs->open();
    rs->appendColumns(std::move(cols), std::move(packed));
    if (rowHint) *rowHint = count;
    if (count > 0) rs->moveFirst();
    return rs;
}

}  // namespace kv
