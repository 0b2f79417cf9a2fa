#include "journalscan.h"

#include "businesslog.h"
#include "journaldayfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMultiHash>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace kv::journal::detail {
namespace {

constexpr qsizetype kHeadBytes = 64;
// A listing of the folder taken this soon after the folder last changed is
// taken again at the next scan: a file system may stamp two changes close
// together with one time.
constexpr long long kStampNanoseconds = 2'000'000'000LL;
// On the local disks whose times come from the kernel's tick (a few
// milliseconds), this much is enough.
constexpr long long kLocalStampNanoseconds = 50'000'000LL;
// A day file dated before yesterday grows only by a desk whose clock is days
// behind: such files are looked at again at most this often.
constexpr std::chrono::milliseconds kOlderDaysEvery{1000};

// Every kind's name begins "医保交易"; what follows tells the kind.
const QByteArray kMarker = kIntentKind.toUtf8().left(12);
const QByteArray kIntentRest = kIntentKind.toUtf8().mid(12) + '|';
const QByteArray kReplyRest = kReplyKind.toUtf8().mid(12) + '|';
const QByteArray kDoneRest = kDoneKind.toUtf8().mid(12) + '|';
const QByteArray kSerialKey = QStringLiteral("流水号=").toUtf8();

enum class Kind { Intent, Reply, Done };

// The first place the kinds' common name stands in [from, to), or null.  The
// skip table is made once: the files are searched many times per line, and
// a search that builds its table per call costs more than it saves on a line.
const char* findMarker(const char* from, const char* to) {
    static const auto skips = [] {
        std::array<unsigned char, 256> s{};
        const qsizetype n = kMarker.size();
        s.fill((unsigned char)n);
        for (qsizetype k = 0; k + 1 < n; ++k) s[quint8(kMarker[k])] = (unsigned char)(n - 1 - k);
        return s;
    }();
    const char* marker = kMarker.constData();
    const qsizetype n = kMarker.size();
    const char last = marker[n - 1];
    for (const char* at = from; to - at >= n;) {
        const char c = at[n - 1];
        if (c == last && std::memcmp(at, marker, size_t(n - 1)) == 0) return at;
        at += skips[quint8(c)];
    }
    return nullptr;
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

#ifdef Q_OS_UNIX
long long nanoseconds(const timespec& t) { return (long long)t.tv_sec * 1'000'000'000LL + t.tv_nsec; }

Stamp stampOf(const struct stat& st) {
    return Stamp{(long long)st.st_dev, (long long)st.st_ino, (long long)st.st_size, nanoseconds(st.st_mtim),
                 nanoseconds(st.st_ctim)};
}
#endif

struct Folder {
    QString path;                    // empty: nothing read yet
    Stamp listed;                    // the folder when listed (size -1: not listed)
    bool settled = false;            // listed long enough after its last change
    long long stampStep = kStampNanoseconds;  // how far apart two changes may get one time
    std::vector<std::pair<QString, QDate>> names;  // its day files: name, date
    QString error;                   // why it could not be listed
    std::map<QString, DayFile> files;  // by name: in date order
    std::chrono::steady_clock::time_point olderLookedAt;  // when the older days were last looked at
    // The names of the window's first day file, yesterday's and today's,
    // worked out again when the log's date changes.
    struct Window {
        QDate today;
        QString first, yesterday, todayName;
    } window;
    // What they held together when last put together, and the calls of
    // this process known to have returned then.
    std::optional<Findings> found;
    QSet<QString> repliedThen;
};

Folder::Window windowOf(const QDate& today) {
    auto name = [](const QDate& d) { return d.toString(Qt::ISODate) + QStringLiteral(".log"); };
    return {today, name(today.addDays(-(kScanDays - 1))), name(today.addDays(-1)), name(today)};
}

Folder& kept() {
    static Folder folder;
    return folder;
}

Stamp stampOf(const businesslog::FileStamp& s) { return Stamp{s.device, s.inode, s.size, s.mtime, s.ctime}; }

// This process's own entries, as the log wrote them, until the next scan
// takes them.  Bounded: what does not fit is read from the file instead.
constexpr qsizetype kOwnBytesKept = 4 << 20;
struct OwnAppends {
    std::mutex mutex;
    std::vector<businesslog::Appended> entries;
    qsizetype bytes = 0;
    bool watching = false;
};

OwnAppends& ownAppends() {
    static OwnAppends own;
    return own;
}

void watchOwnAppends() {
    OwnAppends& own = ownAppends();
    {
        std::lock_guard lock(own.mutex);
        if (own.watching) return;
        own.watching = true;
    }
    businesslog::setAppendWatch([](const businesslog::Appended& a) {
        OwnAppends& own = ownAppends();
        std::lock_guard lock(own.mutex);
        if (own.bytes + a.bytes.size() > kOwnBytesKept) return;  // read from the file
        own.bytes += a.bytes.size();
        own.entries.push_back(a);
    });
}

std::vector<businesslog::Appended> takeOwnAppends() {
    OwnAppends& own = ownAppends();
    std::lock_guard lock(own.mutex);
    own.bytes = 0;
    return std::exchange(own.entries, {});
}

// ---- Reading a line --------------------------------------------------------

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

bool startsWith(QByteArrayView field, const QByteArray& key) { return field.startsWith(QByteArrayView(key)); }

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
        const int y = digits(v, 0, 4), mo = digits(v, 5, 2), d = digits(v, 8, 2), h = digits(v, 11, 2),
                  mi = digits(v, 14, 2), s = digits(v, 17, 2);
        if (y >= 0 && mo >= 0 && d >= 0 && h >= 0 && mi >= 0 && s >= 0) {
            const QDate date(y, mo, d);
            if (!date.isValid() || !QTime::isValid(h, mi, s)) return false;
            static QHash<qint64, bool> minutes;  // under the scan's lock
            static qint64 lastMinute = -1;
            static bool lastValid = false;
            const qint64 minute = date.toJulianDay() * 1440 + h * 60 + mi;
            if (minute == lastMinute) return lastValid;
            lastMinute = minute;
            const auto known = minutes.constFind(minute);
            if (known != minutes.constEnd()) return lastValid = *known;
            if (minutes.size() > 100'000) minutes.clear();
            return lastValid = minutes[minute] = QDateTime(date, QTime(h, mi, s)).isValid();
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
        if (!f[k].contains('=')) return false;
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
                 kPidKey = QStringLiteral("进程=").toUtf8(), kStartKey = QStringLiteral("进程启动=").toUtf8();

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
    i.host = QString::fromUtf8(valueOf(f, kHostKey));
    i.pid = numberOf(valueOf(f, kPidKey));
    i.processStart = QString::fromUtf8(valueOf(f, kStartKey));
    return i;
}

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
};

// The entries of one line: `whole` when it ends with CR LF.  A line holding
// a kind's name further on was joined to a cut line by an earlier writer:
// each entry is read on its own, all but the last torn.
void entriesOf(QByteArrayView raw, bool whole, int line, std::vector<Entry>& out) {
    while (raw.endsWith('\n') || raw.endsWith('\r')) raw.chop(1);
    struct Start {
        qsizetype at;
        Kind kind;
    };
    QVarLengthArray<Start, 4> starts;
    for (const char* hit = raw.data(); (hit = findMarker(hit, raw.data() + raw.size())); ++hit) {
        const qsizetype at = hit - raw.data();
        const QByteArrayView rest = raw.sliced(at + kMarker.size());
        if (rest.startsWith(QByteArrayView(kIntentRest))) starts.append({at, Kind::Intent});
        else if (rest.startsWith(QByteArrayView(kReplyRest))) starts.append({at, Kind::Reply});
        else if (rest.startsWith(QByteArrayView(kDoneRest))) starts.append({at, Kind::Done});
    }
    for (qsizetype k = 0; k < starts.size(); ++k) {
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1].at : raw.size();
        Entry e{starts[k].kind, false, whole && k + 1 == starts.size(), line, raw.sliced(starts[k].at, end - starts[k].at),
                {}, {}};
        Fields f = split(e.text);
        e.valid = e.whole && readsAsItsKind(e.kind, f);
        // The last field of a cut entry may itself be cut: its id counts
        // when a separator followed it.
        if (!e.whole) f.removeLast();
        if (f.size() >= 2) e.id = f[1];
        if (e.valid && e.kind == Kind::Reply) e.serial = f[3].sliced(kSerialKey.size());
        out.push_back(e);
    }
}

// The intent an entry holds.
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

void applyReply(Intent& i, const QString& serial) {
    i.replied = true;
    if (!serial.isEmpty()) i.serial = serial;
}

// What the whole lines of a read hold, put into the file's state.  A
// completion or reply meets its intent inside the read without either being
// kept.
void take(const QString& file, const std::vector<Entry>& entries, DayFile& d) {
    // What the read says of each id.
    struct Said {
        bool intent = false, done = false, replied = false;
        QByteArrayView serial;
    };
    QHash<QByteArrayView, Said> said;
    said.reserve(qsizetype(entries.size()));
    for (const Entry& e : entries) {
        if (e.id.isEmpty() || (!e.valid && e.kind != Kind::Intent)) continue;
        Said& s = said[e.id];
        if (e.kind == Kind::Intent) {
            s.intent = true;
        } else if (e.kind == Kind::Done) {
            s.done = true;
        } else {
            s.replied = true;
            s.serial = e.serial;
        }
    }
    d.intentIds.reserve(d.intentIds.size() + said.size());
    for (const Entry& e : entries) {
        if (e.kind == Kind::Intent) {
            const Said* s = e.id.isEmpty() ? nullptr : &*said.constFind(e.id);
            if (s) d.intentIds.insert(idHash(e.id));
            if (!e.valid) d.torn.push_back(tornLineOf(file, e));
            if (s && s->done) continue;
            const QString id = QString::fromUtf8(e.id);
            if (!id.isEmpty() && d.done.contains(id)) continue;
            Pending p{d.entries++, intentOf(e)};
            if (s && s->replied) applyReply(p.intent, QString::fromUtf8(s->serial));
            else if (const auto f = d.replies.constFind(id); f != d.replies.constEnd()) applyReply(p.intent, *f);
            d.pending.insert(id, std::move(p));
            continue;
        }
        if (!e.valid) {
            d.torn.push_back(tornLineOf(file, e));
            continue;
        }
        if (said.value(e.id).intent) continue;  // met its intent above
        const QString id = QString::fromUtf8(e.id);
        const bool held = d.intentIds.contains(idHash(e.id));
        if (e.kind == Kind::Done) {
            if (d.pending.remove(id) == 0 && !held) d.done.insert(id);
        } else {
            const QString serial = QString::fromUtf8(e.serial);
            bool found = false;
            for (auto p = d.pending.find(id); p != d.pending.end() && p.key() == id; ++p, found = true)
                applyReply(p->intent, serial);
            if (!found && !held) d.replies.insert(id, serial);
        }
    }
}

qsizetype countLines(const char* from, const char* to) {
    qsizetype n = 0;
    while (from < to) {
        const void* lf = std::memchr(from, '\n', size_t(to - from));
        if (!lf) break;
        ++n;
        from = static_cast<const char*>(lf) + 1;
    }
    return n;
}

// Reads the bytes a day file gained (from d.offset): whole lines are kept,
// the last line without its line break is read again next time.  Only the
// lines holding a kind's name are looked at.
void readAdded(const QString& file, const QByteArray& added, DayFile& d) {
    const char* data = added.constData();
    const void* lastBreak = added.isEmpty() ? nullptr : ::memrchr(data, '\n', size_t(added.size()));
    const qsizetype whole = lastBreak ? static_cast<const char*>(lastBreak) - data + 1 : 0;
    std::vector<Entry> entries;
    entries.reserve(std::size_t(whole / 256));
    qsizetype from = 0;
    int line = d.lines;
    while (from < whole) {
        const char* at = findMarker(data + from, data + whole);
        if (!at) break;
        const void* before = ::memrchr(data + from, '\n', size_t(at - (data + from)));
        const char* start = before ? static_cast<const char*>(before) + 1 : data + from;
        line += int(countLines(data + from, start)) + 1;
        const char* end = static_cast<const char*>(std::memchr(at, '\n', size_t(data + whole - at))) + 1;
        const QByteArrayView raw(start, end - start);
        entriesOf(raw, raw.endsWith("\r\n"), line, entries);
        from = end - data;
    }
    d.lines = line + int(countLines(data + from, data + whole));
    d.offset += whole;
    take(file, entries, d);

    d.tailPending.clear();
    d.tailTorn.clear();
    if (whole < added.size()) {
        entries.clear();
        entriesOf(QByteArrayView(added).sliced(whole), false, d.lines + 1, entries);
        for (const Entry& e : entries) {
            if (e.kind == Kind::Intent) d.tailPending.push_back(Pending{d.entries, intentOf(e)});
            d.tailTorn.push_back(tornLineOf(file, e));
        }
    }
}

// Reads what a day file gained since it was last read, unless it stands as
// it did then (false).
// A closed day's file (dated before the log's date) is taken from its
// summary when the summary matches it (journaldayfile.h).
bool refresh(const QString& dir, const QString& name, DayFile& d, bool closed) {
    const QString path = dir + u'/' + name;
    const QByteArray native = QFile::encodeName(path);
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        d = DayFile{};
        d.error = systemError(errno);
        return true;
    }
    if (d.error.isEmpty() && stands(d.stamp, stampOf(st))) {
        d.stamp = stampOf(st);
        return false;
    }
    if (closed && d.stamp.size < 0 && S_ISREG(st.st_mode) && loadSummary(dir, name, stampOf(st), d)) return true;
    d.error.clear();
    d.summarised = false;
    // Not held up by something other than a file standing at its place.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        d = DayFile{};
        d.error = systemError(errno);
        return true;
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    // Writers hold the lock exclusively while they append.
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {}
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : EINVAL;
        d = DayFile{};
        d.error = systemError(e);
        return true;
    }
    QByteArray head(d.head.size(), '\0');
    if ((long long)st.st_dev != d.stamp.device || (long long)st.st_ino != d.stamp.inode || st.st_size < d.offset ||
        ::pread(fd, head.data(), size_t(head.size()), 0) != head.size() || head != d.head)
        d = DayFile{};
    if (d.head.size() < kHeadBytes) {
        d.head.resize(qsizetype(std::min<qint64>(kHeadBytes, st.st_size)));
        if (::pread(fd, d.head.data(), size_t(d.head.size()), 0) != d.head.size()) d.head.clear();
    }
    // One buffer for every read of the process: its pages are not faulted
    // in again for each file.
    static QByteArray added;
    added.resize(qsizetype(st.st_size - d.offset));
    qsizetype got = 0;
    while (got < added.size()) {
        const ssize_t n = ::pread(fd, added.data() + got, size_t(added.size() - got), d.offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            d = DayFile{};
            d.error = systemError(e);
            return true;
        }
        got += n;
    }
    d.stamp = stampOf(st);
#else
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        d = DayFile{};
        d.error = f.errorString();
        return true;
    }
    if (f.size() < d.offset) d = DayFile{};
    f.seek(d.offset);
    const QByteArray added = f.readAll();
#endif
    readAdded(name, added, d);
    return true;
}

// Takes this process's own entries into the files they went to, when the
// file stood as last read just before the entry (nothing else was appended
// in between, no line left without its break): they are not read back.  An
// entry not taken is read from the file by the next refresh, whose stamp
// then differs.  True when any was taken.
bool takeOwn(Folder& m) {
    bool taken = false;
    for (const businesslog::Appended& a : takeOwnAppends()) {
        const qsizetype slash = a.path.lastIndexOf(u'/');
        if (slash < 0 || QStringView(a.path).left(slash) != m.path) continue;
        const auto f = m.files.find(a.path.mid(slash + 1));
        if (f == m.files.end()) continue;
        DayFile& d = f->second;
        if (!d.error.isEmpty() || d.stamp.size < 0 || !stands(d.stamp, stampOf(a.before)) || d.offset != d.stamp.size ||
            !d.tailPending.empty() || !d.tailTorn.empty())
            continue;
        if (d.head.size() < kHeadBytes && d.head.size() == d.offset)
            d.head += a.bytes.left(kHeadBytes - d.head.size());
        readAdded(f->first, a.bytes, d);
        d.stamp = Stamp{d.stamp.device, d.stamp.inode, a.before.size + a.bytes.size(), kTimesOfOwnEntry,
                        kTimesOfOwnEntry};
        d.summarised = false;
        taken = true;
    }
    return taken;
}

// Whether a file last changed long enough ago that a change now would be
// stamped with another time.
bool settledSince(const Stamp& stamp, long long step) {
#ifdef Q_OS_UNIX
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    return nanoseconds(clock) - std::max(stamp.mtime, stamp.ctime) > step;
#else
    Q_UNUSED(stamp);
    Q_UNUSED(step);
    return false;
#endif
}

bool isDayFileName(const QString& name, QDate* date) {
    if (name.size() != 14 || !name.endsWith(QStringLiteral(".log"))) return false;
    *date = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
    return date->isValid();
}

#ifdef Q_OS_UNIX
// How far apart two changes of the folder may be and still be stamped with
// one time.
long long stampNanoseconds(const QByteArray& native) {
    struct statfs fs {};
    if (::statfs(native.constData(), &fs) != 0) return kStampNanoseconds;
    switch ((unsigned long)fs.f_type) {
    case 0xEF53UL:      // ext2/3/4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
        return kLocalStampNanoseconds;
    default:
        return kStampNanoseconds;
    }
}
#endif

// Lists the folder's day files again when the folder changed since (true
// then, or when it cannot be listed).
bool list(Folder& m) {
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(m.path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {  // no folder yet: nothing written
        m.listed = Stamp{};
        m.names.clear();
        m.error.clear();
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        m.listed = Stamp{};
        m.names.clear();
        m.error = systemError(ENOTDIR);
        return true;
    }
    const Stamp now = stampOf(st);
    if (m.settled && m.listed == Stamp{now.device, now.inode, -1, now.mtime, now.ctime}) return false;
    m.names.clear();
    m.listed = Stamp{};
    DIR* dir = ::access(native.constData(), R_OK | X_OK) == 0 ? ::opendir(native.constData()) : nullptr;
    if (!dir) {
        m.error = systemError(EACCES);
        return true;
    }
    m.error.clear();
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        QDate date;
        if (isDayFileName(name, &date)) m.names.emplace_back(name, date);
    }
    ::closedir(dir);
    m.listed = Stamp{now.device, now.inode, -1, now.mtime, now.ctime};
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    m.stampStep = stampNanoseconds(native);
    m.settled = nanoseconds(clock) - std::max(now.mtime, now.ctime) > m.stampStep;
#else
    const QFileInfo where(m.path);
    m.names.clear();
    m.error.clear();
    if (!where.exists()) return true;
    if (!(where.isDir() && where.isReadable() && where.isExecutable())) {
        m.error = where.isDir() ? systemError(EACCES) : systemError(ENOTDIR);
        return true;
    }
    for (const QString& name : QDir(m.path).entryList({QStringLiteral("*.log")}, QDir::AllEntries | QDir::System |
                                                                                   QDir::Hidden | QDir::NoDotAndDotDot)) {
        QDate date;
        if (isDayFileName(name, &date)) m.names.emplace_back(name, date);
    }
#endif
    return true;
}

// What the kept files hold together.
Findings together(const Folder& m, const QSet<QString>& repliedHere) {
    Findings found;
    if (!m.error.isEmpty()) found.unreadable << QStringLiteral("%1（%2）").arg(m.path, m.error);
    std::vector<Intent> intents;
    for (const auto& [name, d] : m.files) {
        if (!d.error.isEmpty()) found.unreadable << QStringLiteral("%1/%2（%3）").arg(m.path, name, d.error);
        std::vector<const Pending*> held;
        for (const Pending& p : d.pending) held.push_back(&p);
        std::sort(held.begin(), held.end(), [](const Pending* a, const Pending* b) { return a->order < b->order; });
        for (const Pending& p : d.tailPending) held.push_back(&p);
        for (const Pending* p : held) intents.push_back(p->intent);
        for (const std::vector<TornLine>* list : {&d.torn, &d.tailTorn})
            found.torn.insert(found.torn.end(), list->begin(), list->end());
    }
    // What other files say of them.
    QHash<QString, qsizetype> at;
    std::vector<bool> closed(intents.size(), false);
    for (std::size_t k = 0; k < intents.size(); ++k) {
        Intent& i = intents[k];
        if (i.id.isEmpty()) continue;
        for (const auto& [name, d] : m.files) {
            if (!d.replies.isEmpty())
                if (const auto r = d.replies.constFind(i.id); r != d.replies.constEnd()) applyReply(i, *r);
            if (d.done.contains(i.id)) closed[k] = true;
        }
        if (repliedHere.contains(i.id)) i.replied = true;
        if (!closed[k]) at.insert(i.id, qsizetype(k));
    }
    for (TornLine& t : found.torn) {
        if (t.id.isEmpty()) continue;
        if (const auto i = at.constFind(t.id); i != at.constEnd()) {
            t.ofIntent = true;
            intents[std::size_t(*i)].cut << QStringLiteral("%1 第%2行：%3").arg(t.file, QString::number(t.line), t.text);
            continue;
        }
        const quint64 hash = idHash(t.id.toUtf8());
        for (const auto& [name, d] : m.files)
            if (d.intentIds.contains(hash)) t.ofIntent = true;
    }
    for (std::size_t k = 0; k < intents.size(); ++k)
        if (!closed[k]) found.open.push_back(std::move(intents[k]));
    return found;
}

}  // namespace

Findings scanFolder(const QSet<QString>& repliedHere) {
    Folder& m = kept();
    const QString path = businesslog::folder();
    if (m.path != path) {
        m = Folder{};
        m.path = path;
    }
    watchOwnAppends();
    bool changed = list(m);
    // Day files' names sort as their dates.
    const QDate today = businesslog::today();
    if (m.window.today != today) m.window = windowOf(today);
    const QString &first = m.window.first, &yesterday = m.window.yesterday, &todayName = m.window.todayName;
    const auto now = std::chrono::steady_clock::now();
    const bool olderToo = m.files.empty() || now - m.olderLookedAt >= kOlderDaysEvery;
    if (olderToo) m.olderLookedAt = now;
    if (changed) {
        std::map<QString, DayFile> files;
        for (const auto& [name, date] : m.names) {
            if (name < first) continue;
            auto known = m.files.extract(name);
            files.emplace(name, known.empty() ? DayFile{} : std::move(known.mapped()));
        }
        m.files = std::move(files);
    }
    changed = takeOwn(m) || changed;
    for (auto f = m.files.begin(); f != m.files.end();) {
        if (f->first < first) {
            f = m.files.erase(f);
            changed = true;
            continue;
        }
        DayFile& d = f->second;
        const bool closed = f->first < todayName;
        if (d.stamp.size < 0 || olderToo || f->first >= yesterday || !d.error.isEmpty())
            changed = refresh(m.path, f->first, d, closed) || changed;
        if (closed && !d.summarised && summarisable(d) && settledSince(d.stamp, m.stampStep)) {
            saveSummary(m.path, f->first, d);
            d.summarised = true;
        }
        ++f;
    }
    if (changed || !m.found || repliedHere != m.repliedThen) {
        m.found = together(m, repliedHere);
        m.repliedThen = repliedHere;
    }
    return *m.found;
}

void forgetScan() {
    kept() = Folder{};
    takeOwnAppends();
}

}  // namespace kv::journal::detail
