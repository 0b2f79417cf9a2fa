#include "journalread.h"

#include "crc32c.h"

#include "journalscan.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv::journal::detail {
namespace {

// Every kind's name begins "医保交易"; the next two characters and a
// separator tell the kind.
constexpr qsizetype kMarkerSize = 12;
constexpr qsizetype kRestSize = 7;
const QByteArray kMarker = kIntentKind.toUtf8().left(kMarkerSize);
const QByteArray kIntentRest = kIntentKind.toUtf8().mid(kMarkerSize) + '|';
const QByteArray kReplyRest = kReplyKind.toUtf8().mid(kMarkerSize) + '|';
const QByteArray kDoneRest = kDoneKind.toUtf8().mid(kMarkerSize) + '|';
const QByteArray kSerialKey = QStringLiteral("流水号=").toUtf8();
// What ends a reply's last field before its time.
const QByteArray kReplyTimeKey = QStringLiteral("；时间=").toUtf8();
constexpr qsizetype kTimeSize = 19;  // yyyy-MM-dd HH:mm:ss

enum class Kind { None, Intent, Reply, Done };

template <typename Word>
Word wordAt(const char* at) {
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// Whether the kinds' common name stands at `at` (twelve bytes readable).
bool isMarker(const char* at) {
    static const quint64 head = wordAt<quint64>(kMarker.constData());
    static const quint32 tail = wordAt<quint32>(kMarker.constData() + 8);
    return wordAt<quint64>(at) == head && wordAt<quint32>(at + 8) == tail;
}

// Whether the seven bytes at `at` are `rest`.
bool isRest(const char* at, const QByteArray& rest) {
    return wordAt<quint32>(at) == wordAt<quint32>(rest.constData()) &&
           wordAt<quint32>(at + 3) == wordAt<quint32>(rest.constData() + 3);
}

// The first place the kinds' common name stands in [from, to), or null.
// Sixteen places are tried at once by the name's first and last bytes;
// what is left, with a skip table made once.
const char* findMarker(const char* from, const char* to) {
    const char* marker = kMarker.constData();
    const char* at = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(marker[0]), last = _mm_set1_epi8(marker[kMarkerSize - 1]);
    for (; to - at >= kMarkerSize - 1 + 16; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + kMarkerSize - 1));
        for (auto mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
             mask; mask &= mask - 1) {
            const char* hit = at + std::countr_zero(mask);
            if (isMarker(hit)) return hit;
        }
    }
#endif
    static const auto skips = [] {
        std::array<unsigned char, 256> s{};
        s.fill((unsigned char)kMarkerSize);
        for (qsizetype k = 0; k + 1 < kMarkerSize; ++k) s[quint8(kMarker[k])] = (unsigned char)(kMarkerSize - 1 - k);
        return s;
    }();
    const char lastByte = marker[kMarkerSize - 1];
    while (to - at >= kMarkerSize) {
        const char c = at[kMarkerSize - 1];
        if (c == lastByte && isMarker(at)) return at;
        at += skips[quint8(c)];
    }
    return nullptr;
}

// The kind whose name starts at `at` (the common name found there), when
// [at, to) holds the whole name and its separator.
Kind kindAt(const char* at, const char* to) {
    if (to - at < kMarkerSize + kRestSize) return Kind::None;
    const char* rest = at + kMarkerSize;
    if (isRest(rest, kIntentRest)) return Kind::Intent;
    if (isRest(rest, kReplyRest)) return Kind::Reply;
    if (isRest(rest, kDoneRest)) return Kind::Done;
    return Kind::None;
}

using Fields = QVarLengthArray<QByteArrayView, 16>;

Fields split(QByteArrayView text) {
    Fields f;
    for (qsizetype from = 0;;) {
        const qsizetype bar = text.indexOf('|', from);
        if (bar < 0) {
            f.append(text.sliced(from));
            return f;
        }
        f.append(text.sliced(from, bar - from));
        from = bar + 1;
    }
}

// Whether [a, a + n) and [b, b + n) hold the same bytes: compared in place,
// eight at a time (the texts compared are short).
bool sameBytes(const char* a, const char* b, qsizetype n) {
    for (; n >= 8; a += 8, b += 8, n -= 8)
        if (wordAt<quint64>(a) != wordAt<quint64>(b)) return false;
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return false;
    return true;
}

bool same(QByteArrayView a, QByteArrayView b) { return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size()); }

bool startsWith(QByteArrayView field, const QByteArray& key) {
    return field.size() >= key.size() && sameBytes(field.data(), key.constData(), key.size());
}

bool holds(QByteArrayView field, char c) {
    for (const char b : field)
        if (b == c) return true;
    return false;
}

// A field's value as a whole number, as the intent's writer wrote it or as
// the text's own conversion reads it.
bool isNumber(QByteArrayView v) {
    qsizetype k = v.startsWith('-') ? 1 : 0;
    if (v.size() > k && v.size() - k <= 18) {
        while (k < v.size() && v[k] >= '0' && v[k] <= '9') ++k;
        if (k == v.size()) return true;
    }
    bool ok = false;
    QString::fromUtf8(v).toLongLong(&ok);
    return ok;
}

int digits(QByteArrayView v, qsizetype at, qsizetype n) {
    int value = 0;
    for (qsizetype k = at; k < at + n; ++k) {
        if (v[k] < '0' || v[k] > '9') return -1;
        value = value * 10 + (v[k] - '0');
    }
    return value;
}

// Whether an intent's time reads as a local time.  Written as the writer
// writes it, the time is checked as a date, a time of day and a local time
// (kept per minute: the files hold few); anything else as the text reads.
bool isTime(QByteArrayView v) {
    if (v.size() == 19 && v[4] == '-' && v[7] == '-' && v[10] == ' ' && v[13] == ':' && v[16] == ':') {
        // The minute read last, by its text: most lines follow one another
        // within a minute.
        thread_local char lastText[16] = {};
        thread_local bool lastTextValid = false;
        if (std::memcmp(v.data(), lastText, 16) == 0 && v[17] >= '0' && v[17] <= '5' && v[18] >= '0' && v[18] <= '9')
            return lastTextValid;
        const int y = digits(v, 0, 4), mo = digits(v, 5, 2), d = digits(v, 8, 2), h = digits(v, 11, 2),
                  mi = digits(v, 14, 2), s = digits(v, 17, 2);
        if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && s >= 0) {
            const QDate date(y, mo, d);
            if (!date.isValid() || !QTime::isValid(h, mi, s)) return false;
            std::memcpy(lastText, v.data(), 16);
            lastTextValid = false;
            thread_local QHash<qint64, bool> minutes;
            thread_local qint64 lastMinute = -1;
            thread_local bool lastValid = false;
            const qint64 minute = date.toJulianDay() * 1440 + h * 60 + mi;
            if (minute != lastMinute) {
                lastMinute = minute;
                const auto known = minutes.constFind(minute);
                if (known != minutes.constEnd()) {
                    lastValid = *known;
                } else {
                    if (minutes.size() > 100'000) minutes.clear();
                    lastValid = minutes[minute] = QDateTime(date, QTime(h, mi, s)).isValid();
                }
            }
            return lastTextValid = lastValid;
        }
    }
    return QDateTime::fromString(QString::fromUtf8(v), kTimeFormat).isValid();
}

const QByteArray kIntentKeys[] = {QStringLiteral("结帐ID=").toUtf8(), QStringLiteral("病人ID=").toUtf8(),
                                  QStringLiteral("主页ID=").toUtf8(), QStringLiteral("流水号=").toUtf8(),
                                  QStringLiteral("金额=").toUtf8(),   QStringLiteral("时间=").toUtf8()};

// Whether the fields of an entry that ended whole read as their kind.
bool readsAsItsKind(Kind kind, const Fields& f) {
    if (f.size() < 2 || f[1].isEmpty()) return false;
    if (kind == Kind::Done) return f.size() == 4;
    if (kind == Kind::Reply) return f.size() == 5 && startsWith(f[3], kSerialKey);
    constexpr qsizetype keys = qsizetype(std::size(kIntentKeys));
    if (f.size() < 3 + keys) return false;
    for (qsizetype k = 0; k < keys; ++k)
        if (!startsWith(f[3 + k], kIntentKeys[k])) return false;
    for (qsizetype k = 3 + keys; k < f.size(); ++k)
        if (!holds(f[k], '=')) return false;
    for (qsizetype k = 0; k < 3; ++k)
        if (!isNumber(f[3 + k].sliced(kIntentKeys[k].size()))) return false;
    return isTime(f[8].sliced(kIntentKeys[5].size()));
}

// The value of the first field that begins with `key` (its name and "=").
QByteArrayView valueOf(const Fields& fields, const QByteArray& key) {
    for (QByteArrayView f : fields)
        if (startsWith(f, key)) return f.sliced(key.size());
    return {};
}

// A field's value as the text's own conversion reads it (0 when it does
// not read as a number); plain digits as written are read directly.
long long numberOf(QByteArrayView v) {
    if (!v.isEmpty() && v.size() <= 18 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        long long n = 0;
        for (char c : v) n = n * 10 + (c - '0');
        return n;
    }
    return QString::fromUtf8(v).toLongLong();
}

const QByteArray kDetailsKey = QStringLiteral("明细ID=").toUtf8(), kHostKey = QStringLiteral("主机=").toUtf8(),
                 kPidKey = QStringLiteral("进程=").toUtf8(), kStartKey = QStringLiteral("进程启动=").toUtf8(),
                 kClassKey = QStringLiteral("险类=").toUtf8(), kInsuranceNoKey = QStringLiteral("医保号=").toUtf8(),
                 kBigClassKey = QStringLiteral("大类=").toUtf8(), kBillsKey = QStringLiteral("票据=").toUtf8(), kRecordKey = QStringLiteral("待核=").toUtf8();

// The intent a line's fields hold (of a torn line: as far as they go).
Intent intentOf(const Fields& f) {
    Intent i;
    i.id = QString::fromUtf8(f.value(1));
    i.what = QString::fromUtf8(f.value(2));
    i.checkout = numberOf(valueOf(f, kIntentKeys[0]));
    i.patient = numberOf(valueOf(f, kIntentKeys[1]));
    i.stay = numberOf(valueOf(f, kIntentKeys[2]));
    i.serial = QString::fromUtf8(valueOf(f, kIntentKeys[3]));
    i.amounts = QString::fromUtf8(valueOf(f, kIntentKeys[4]));
    i.time = QString::fromUtf8(valueOf(f, kIntentKeys[5]));
    i.details = QString::fromUtf8(valueOf(f, kDetailsKey));
    i.insuranceClass = numberOf(valueOf(f, kClassKey));
    i.insuranceNo = QString::fromUtf8(valueOf(f, kInsuranceNoKey));
    i.bigClass = QString::fromUtf8(valueOf(f, kBigClassKey));
    i.bills = QString::fromUtf8(valueOf(f, kBillsKey));
    i.databaseRecord = valueOf(f, kRecordKey) == QByteArrayView("1");
    i.host = QString::fromUtf8(valueOf(f, kHostKey));
    i.pid = numberOf(valueOf(f, kPidKey));
    i.processStart = QString::fromUtf8(valueOf(f, kStartKey));
    return i;
}

// One entry of the trace's kinds inside a line: from its kind's name to the

// One entry of the trace's kinds inside a line: from its kind's name to the
// next kind's name or the line's end.
struct Entry {
    Kind kind;
    bool valid;  // ended whole and reads as its kind; else torn
    bool whole;
    int line;
    QByteArrayView text;
    QByteArrayView id;      // of a torn entry: when a separator followed it
    QByteArrayView serial;  // of a reply
    QByteArrayView time;    // of a reply, when its line gives it
    qsizetype said = -1;    // its id's place in the read's table (take)
};

// The time that ends a reply's last field (empty when it gives none).
QByteArrayView replyTimeIn(QByteArrayView answer) {
    const qsizetype at = answer.size() - kTimeSize - kReplyTimeKey.size();
    if (at < 0 || !sameBytes(answer.data() + at, kReplyTimeKey.constData(), kReplyTimeKey.size())) return {};
    return answer.last(kTimeSize);
}

// The entry `text` holds, split into its fields `f`.
Entry entryOf(Kind kind, QByteArrayView text, bool whole, int line, Fields& f) {
    Entry e{kind, false, whole, line, text, {}, {}, {}};
    e.valid = whole && readsAsItsKind(kind, f);
    // The last field of a cut entry may itself be cut: its id counts when a
    // separator followed it.
    if (!whole) f.removeLast();
    if (f.size() >= 2) e.id = f[1];
    if (e.valid && kind == Kind::Reply) {
        e.serial = f[3].sliced(kSerialKey.size());
        e.time = replyTimeIn(f[4]);
    }
    return e;
}

Entry entryOf(Kind kind, QByteArrayView text, bool whole, int line) {
    Fields f = split(text);
    return entryOf(kind, text, whole, line, f);
}

// Where a line's separators and line break stand, looked at from just
// after the kind's name at its start.
struct LineScan {
    static constexpr int kMostBars = 32;
    const char* newline = nullptr;
    int bars = 0;
    const char* bar[kMostBars];
};

// Looks at the line from `from` to its line break, sixteen bytes at a time.
// False when another kind's common name stands in it, it has more
// separators than are kept, or its break stands too near `limit`: it is
// then read the long way.
bool scanLine(const char* from, const char* limit, LineScan& s) {
#if defined(__SSE2__)
    const char* marker = kMarker.constData();
    const __m128i newline = _mm_set1_epi8('\n'), bar = _mm_set1_epi8('|'), first = _mm_set1_epi8(marker[0]),
                  last = _mm_set1_epi8(marker[kMarkerSize - 1]);
    for (const char* at = from; limit - at >= kMarkerSize - 1 + 16; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + kMarkerSize - 1));
        const auto breaks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, newline)));
        const unsigned before = breaks ? (breaks & (0u - breaks)) - 1 : 0xFFFFu;
        auto bars = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, bar))) & before;
        for (auto names = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)))) & before;
             names; names &= names - 1)
            if (isMarker(at + std::countr_zero(names))) return false;
        for (; bars; bars &= bars - 1) {
            if (s.bars == LineScan::kMostBars) return false;
            s.bar[s.bars++] = at + std::countr_zero(bars);
        }
        if (breaks) {
            s.newline = at + std::countr_zero(breaks);
            return true;
        }
    }
#else
    Q_UNUSED(from);
    Q_UNUSED(limit);
    Q_UNUSED(s);
#endif
    return false;
}

// The line [start, end) (its line break included) whose only kind's name
// stands at `hit`, its separators as `s` found them.
Entry entryOf(Kind kind, const char* start, const char* hit, const LineScan& s, int line) {
    const bool whole = s.newline[-1] == '\r';
    const char* end = s.newline;
    while (end > start && (end[-1] == '\n' || end[-1] == '\r')) --end;
    Fields f;
    f.append(QByteArrayView(hit, s.bar[0]));
    for (int k = 1; k < s.bars; ++k) f.append(QByteArrayView(s.bar[k - 1] + 1, s.bar[k]));
    f.append(QByteArrayView(s.bar[s.bars - 1] + 1, end));
    return entryOf(kind, QByteArrayView(hit, end), whole, line, f);
}

// The entries of the line [start, end) (its line break included, when it
// has one), whose first kind's common name stands at `hit`: `whole` when it
// ends with CR LF.  A line holding a kind's name further on was joined to a
// cut line by an earlier writer: each entry is read on its own, all but the
// last torn.
void entriesOf(const char* start, const char* end, const char* hit, int line, std::vector<Entry>& out) {
    const bool whole = end - start >= 2 && end[-1] == '\n' && end[-2] == '\r';
    while (end > start && (end[-1] == '\n' || end[-1] == '\r')) --end;
    const char* at = nullptr;
    Kind kind = Kind::None;
    for (; hit; hit = findMarker(hit + 1, end)) {
        const Kind next = kindAt(hit, end);
        if (next == Kind::None) continue;
        if (at) out.push_back(entryOf(kind, QByteArrayView(at, hit), false, line));
        at = hit;
        kind = next;
    }
    if (at) out.push_back(entryOf(kind, QByteArrayView(at, end), whole, line));
}

Intent intentOf(const Entry& e) {
    Fields f = split(e.text);
    if (e.valid) return intentOf(f);
    if (!e.whole) f.removeLast();
    Intent i = intentOf(f);
    i.id = QString::fromUtf8(e.id);
    i.torn = true;
    return i;
}

TornLine tornLineOf(const QString& file, const Entry& e) {
    return TornLine{file, e.line, QString::fromUtf8(e.text), QString::fromUtf8(e.id), e.kind == Kind::Intent};
}


// The ids a read names, each with what the whole read has said of it so
// far.  Kept with their own copies of the bytes: a read comes in pieces.
class ReadIds {
public:
    struct Said {
        quint64 hash = 0;
        qsizetype at = 0, serialAt = 0;  // the id's bytes in the store, and the last reply's serial and time
        quint32 size = 0, serialSize = 0;
        bool intent = false, done = false, replied = false;
        bool serialSet = false;  // by a later reply of the piece being read
        quint8 timeSize = 0;     // the reply's time follows its serial in the store
    };

    // Room for the ids of a read of about `bytes`: made at once, not grown
    // step by step (each step touches new memory, and a first touch of a
    // page is dear).
    explicit ReadIds(qint64 bytes) { reset(bytes); }
    // Empty, with room for a read of about `bytes` (what room it had is
    // kept).
    void reset(qint64 bytes) {
        const std::size_t wanted = std::bit_ceil(std::size_t(std::clamp<qint64>(bytes / 128, 64, 1 << 20)));
        if (slots_.size() < wanted) slots_.assign(wanted, 0);
        else std::fill(slots_.begin(), slots_.end(), 0);
        said_.clear();
        store_.clear();
        said_.reserve(wanted / 2);
        store_.reserve(wanted * 16);
        last_ = -1;
    }
    Said& operator[](qsizetype k) { return said_[std::size_t(k)]; }
    QByteArrayView bytes(qsizetype at, qsizetype size) const { return QByteArrayView(store_.data() + at, size); }
    QByteArrayView serialOf(const Said& s) const { return bytes(s.serialAt, s.serialSize); }
    QByteArrayView timeOf(const Said& s) const { return bytes(s.serialAt + s.serialSize, s.timeSize); }
    // The hashes of the ids the read's intents name.
    void intentsInto(std::vector<quint64>& out) const {
        for (const Said& s : said_)
            if (s.intent) out.push_back(s.hash);
    }
    void setReply(Said& s, QByteArrayView serial, QByteArrayView time) {
        s.serialAt = keep(serial);
        s.serialSize = quint32(serial.size());
        keep(time);
        s.timeSize = quint8(time.size());
    }

    // The place of `id`, made when the read has not named it yet.
    qsizetype of(QByteArrayView id) {
        // A call's lines mostly follow one another.
        if (last_ >= 0 && same(bytes(said_[std::size_t(last_)].at, said_[std::size_t(last_)].size), id)) return last_;
        last_ = find(id);
        return last_;
    }

private:
    qsizetype find(QByteArrayView id) {
        const quint64 h = idHash(id);
        for (std::size_t k = std::size_t(h) & (slots_.size() - 1);; k = (k + 1) & (slots_.size() - 1)) {
            if (slots_[k] == 0) {
                said_.push_back(Said{h, keep(id), 0, quint32(id.size()), 0, false, false, false, false, 0});
                slots_[k] = quint32(said_.size());
                if (said_.size() * 2 > slots_.size()) grow();
                return qsizetype(said_.size()) - 1;
            }
            const Said& s = said_[slots_[k] - 1];
            if (s.hash == h && same(bytes(s.at, s.size), id)) return qsizetype(slots_[k]) - 1;
        }
    }

    qsizetype keep(QByteArrayView bytes) {
        const qsizetype at = qsizetype(store_.size());
        store_.insert(store_.end(), bytes.begin(), bytes.end());
        return at;
    }
    void grow() {
        std::vector<quint32> table(slots_.size() * 2, 0);
        for (std::size_t n = 0; n < said_.size(); ++n) {
            std::size_t k = std::size_t(said_[n].hash) & (table.size() - 1);
            while (table[k] != 0) k = (k + 1) & (table.size() - 1);
            table[k] = quint32(n + 1);
        }
        slots_ = std::move(table);
    }

    std::vector<quint32> slots_;  // 1 + the place in said_, 0 when free
    std::vector<Said> said_;
    std::vector<char> store_;
    qsizetype last_ = -1;  // the id looked up last
};

qsizetype countLines(const char* from, const char* to) {
    qsizetype n = 0;
    if (from == to) return 0;
    while (from < to) {
        const void* lf = std::memchr(from, '\n', size_t(to - from));
        if (!lf) break;
        ++n;
        from = static_cast<const char*>(lf) + 1;
    }
    return n;
}

}  // namespace

// What a piece's entries decide at once, and what waits for the read's end:
// an intent no completion has closed yet (one may follow), and a reply or
// completion of an id no intent of the read has named yet (one may follow:
// the two then meet inside the read and neither is kept).
struct ReadState {
    struct Later {
        Kind kind;
        qsizetype said;
        QString id, serial, time;
    };
    struct Open {
        qsizetype said;  // -1: its id was cut
        QString id;
        Intent intent;
    };
    explicit ReadState(qint64 bytes) : said(bytes) { reserve(bytes); }
    void reset(qint64 bytes) {
        said.reset(bytes);
        entries.clear();
        open.clear();
        later.clear();
        ids.clear();
        reserve(bytes);
    }
    void reserve(qint64 bytes) {
        entries.reserve(std::size_t(std::min<qint64>(bytes, 1 << 16) / 64));
        ids.reserve(std::size_t(bytes / 256));
    }

    ReadIds said;
    std::vector<Entry> entries;  // of the piece being read
    std::vector<Open> open;
    std::vector<Later> later;
    std::vector<quint64> ids;  // of the read's intents, at its end
};

ReadRoom::ReadRoom(qint64 bytes) : state_(std::make_unique<ReadState>(bytes)) {}

ReadRoom::~ReadRoom() = default;

DayReader::DayReader(const QString& file, DayFile& d, qint64 bytes, ReadRoom* room) : file_(file), d_(d) {
    if (room) {
        state_ = room->state_.get();
        state_->reset(bytes);
    } else {
        own_ = std::make_unique<ReadState>(bytes);
        state_ = own_.get();
    }
}

DayReader::~DayReader() = default;

qsizetype DayReader::take(QByteArrayView bytes) {
    const char* data = bytes.data();
    const void* lastBreak = bytes.isEmpty() ? nullptr : ::memrchr(data, '\n', size_t(bytes.size()));
    const char* const whole = lastBreak ? static_cast<const char*>(lastBreak) + 1 : data;
    std::vector<Entry>& entries = state_->entries;
    entries.clear();
    const char* from = data;  // the lines before it are counted
    int line = d_.lines;
    // Most lines are the trace's own: the next one's kind stands at its start.
    const auto next = [whole](const char* at) {
        return whole - at >= kMarkerSize && isMarker(at) ? at : findMarker(at, whole);
    };
    for (const char* hit = next(from); hit; hit = next(from)) {
        const char* start = hit;
        if (hit != from && hit[-1] != '\n') {
            const void* before = ::memrchr(from, '\n', size_t(hit - from));
            start = before ? static_cast<const char*>(before) + 1 : from;
        }
        line += int(countLines(from, start)) + 1;
        // Most lines are one entry written whole: looked at once.
        LineScan scan;
        if (const Kind kind = kindAt(hit, whole); kind != Kind::None && scanLine(hit + kMarkerSize, whole, scan)) {
            entries.push_back(entryOf(kind, start, hit, scan, line));
            from = scan.newline + 1;
            continue;
        }
        const char* end = static_cast<const char*>(std::memchr(hit, '\n', size_t(whole - hit))) + 1;
        entriesOf(start, end, hit, line, entries);
        from = end;
    }
    d_.lines = line + int(countLines(from, whole));
    d_.offset += whole - data;
    if (d_.digestKnown) d_.digest = crc32c(d_.digest, data, size_t(whole - data));

    ReadIds& said = state_->said;
    for (Entry& e : entries) {
        if (e.id.isEmpty() || (!e.valid && e.kind != Kind::Intent)) continue;
        e.said = said.of(e.id);
        ReadIds::Said& s = said[e.said];
        if (e.kind == Kind::Intent) {
            s.intent = true;
        } else if (e.kind == Kind::Done) {
            s.done = true;
        } else {
            s.replied = true;
        }
    }
    // The last reply's serial and time count while its call stays open: a
    // call the read closes needs none.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        if (e->kind != Kind::Reply || !e->valid) continue;
        ReadIds::Said& s = said[e->said];
        if (!s.done && !s.serialSet) {
            said.setReply(s, e->serial, e->time);
            s.serialSet = true;
        }
    }
    for (const Entry& e : entries)
        if (e.kind == Kind::Reply && e.valid) said[e.said].serialSet = false;
    for (const Entry& e : entries) {
        if (e.kind == Kind::Intent) {
            if (!e.valid) d_.torn.push_back(tornLineOf(file_, e));
            if (e.said >= 0 && said[e.said].done) continue;  // closed inside the read
            if (!e.id.isEmpty() && d_.done.contains(QString::fromUtf8(e.id))) continue;
            state_->open.push_back(ReadState::Open{e.said, QString::fromUtf8(e.id), intentOf(e)});
        } else if (!e.valid) {
            d_.torn.push_back(tornLineOf(file_, e));
        } else if (!said[e.said].intent) {
            state_->later.push_back(ReadState::Later{e.kind, e.said, QString::fromUtf8(e.id), QString::fromUtf8(e.serial),
                                                     QString::fromUtf8(e.time)});
        }
    }
    return whole - data;
}

void DayReader::finish(QByteArrayView rest) {
    ReadIds& said = state_->said;
    for (ReadState::Open& o : state_->open) {
        const ReadIds::Said* s = o.said < 0 ? nullptr : &said[o.said];
        if (s && s->done) continue;
        Pending p{d_.entries++, std::move(o.intent)};
        if (s && s->replied)
            applyReply(p.intent, QString::fromUtf8(said.serialOf(*s)), QString::fromUtf8(said.timeOf(*s)));
        else if (const auto f = d_.replies.constFind(o.id); f != d_.replies.constEnd())
            applyReply(p.intent, *f, d_.replyTimes.value(o.id));
        d_.pending.insert(o.id, std::move(p));
    }
    for (const ReadState::Later& l : state_->later) {
        const ReadIds::Said& s = said[l.said];
        if (s.intent) continue;  // met its intent further on
        const bool held = d_.intentIds.contains(s.hash);
        if (l.kind == Kind::Done) {
            if (d_.pending.remove(l.id) == 0 && !held) d_.done.insert(l.id);
        } else {
            bool found = false;
            for (auto p = d_.pending.find(l.id); p != d_.pending.end() && p.key() == l.id; ++p, found = true)
                applyReply(p->intent, l.serial, l.time);
            if (!found && !held) {
                d_.replies.insert(l.id, l.serial);
                if (!l.time.isEmpty()) d_.replyTimes.insert(l.id, l.time);
            }
        }
    }
    state_->open.clear();
    state_->later.clear();
    std::vector<quint64>& ids = state_->ids;
    said.intentsInto(ids);
    d_.intentIds.add(ids);

    d_.tailPending.clear();
    d_.tailTorn.clear();
    if (!rest.isEmpty()) {
        std::vector<Entry>& entries = state_->entries;
        entries.clear();
        const char* end = rest.data() + rest.size();
        entriesOf(rest.data(), end, findMarker(rest.data(), end), d_.lines + 1, entries);
        for (const Entry& e : entries) {
            if (e.kind == Kind::Intent) d_.tailPending.push_back(Pending{d_.entries, intentOf(e)});
            d_.tailTorn.push_back(tornLineOf(file_, e));
        }
    }
}

void readAdded(const QString& file, QByteArrayView added, DayFile& d) {
    DayReader reader(file, d, added.size());
    reader.finish(added.sliced(reader.take(added)));
}

std::optional<Intent> intentOfLine(QByteArrayView text) {
    if (text.size() < kMarkerSize + kRestSize || !isMarker(text.data()) ||
        kindAt(text.data(), text.data() + text.size()) != Kind::Intent)
        return std::nullopt;
    const Fields f = split(text);
    if (!readsAsItsKind(Kind::Intent, f)) return std::nullopt;
    return intentOf(f);
}

}  // namespace kv::journal::detail
