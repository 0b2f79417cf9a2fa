#include "journalscan.h"

#include "businesslog.h"
#include "crc32c.h"
#include "journaldayfile.h"
#include "journalread.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <optional>
#include <system_error>
#include <thread>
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
// A day file is read this much at a time.
constexpr qsizetype kPieceBytes = 64 << 10;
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
    bool olderWaiting = false;  // one of them is still to be read or summarised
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

// Working memory for the reads of one thread, made when first needed.
struct Room {
    std::unique_ptr<ReadRoom> room;
    QByteArray summary;  // a summary's bytes as written
    qint64 bytes = 0;  // the size of files it is made for
    ReadRoom& get() {
        if (!room) {
            room = std::make_unique<ReadRoom>(bytes);
            // Read a piece at a time into one small buffer: a buffer as
            // large as the file has each of its pages faulted in again at
            // every start-up, and costs more than the reading.
            room->buffer.resize(kPieceBytes);
            summary.reserve(qsizetype(bytes / 32) + 4096);
        }
        return *room;
    }
};

#ifdef Q_OS_UNIX
// Whether every byte before `d.offset` of the file open as `fd` still gives
// the digest kept of what was read.
bool prefixAsRead(int fd, const DayFile& d) {
    if (!d.digestKnown) return false;
    char piece[kPieceBytes];
    std::uint32_t digest = 0;
    for (qint64 at = 0; at < d.offset;) {
        const ssize_t n = ::pread(fd, piece, size_t(std::min<qint64>(kPieceBytes, d.offset - at)), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        digest = crc32c(digest, piece, size_t(n));
        at += n;
    }
    return digest == d.digest;
}

// Whether the file open as `fd`, standing as `st` (under the shared lock), is
// provably the one `d` was read from, so that it may be read on from
// d.offset: the same identity, not shorter than what was read, its first
// bytes and the bytes just before the offset as they were read, every byte
// before the offset as read (its digest: a byte changed in place far before
// the offset, its times put back, and the file then grown by another
// process, is seen), and, while its size stayed, its modification and
// change times as they were (a rewrite in place keeps the size, and may
// have its modification time put back, but moves its change time).
// Otherwise it is read again from its start, as a fresh process reads it.
bool stillTheFileRead(int fd, const struct stat& st, const DayFile& d) {
    const Stamp now = stampOf(st);
    if (d.stamp.size < 0 || now.device != d.stamp.device || now.inode != d.stamp.inode || now.size < d.offset)
        return false;
    if (now.size == d.stamp.size && (now.mtime != d.stamp.mtime || now.ctime != d.stamp.ctime)) return false;
    if (d.tail.size() != std::min<qint64>(kTailBytes, d.offset)) return false;  // not known
    char bytes[kHeadBytes + kTailBytes];
    const qsizetype head = d.head.size(), tail = d.tail.size();
    return ::pread(fd, bytes, size_t(head), 0) == head && std::memcmp(bytes, d.head.constData(), size_t(head)) == 0 &&
           ::pread(fd, bytes, size_t(tail), d.offset - tail) == tail &&
           std::memcmp(bytes, d.tail.constData(), size_t(tail)) == 0 && prefixAsRead(fd, d);
}
#endif

// Reads what a day file gained since it was last read, unless it stands as
// it did then (false).
// A closed day's file (dated before the log's date) is taken from its
// summary when the summary matches it (journaldayfile.h).
// `heldPastBound` is set when another program held the file's lock past the bound.
bool refresh(const QString& dir, const QString& name, DayFile& d, bool closed, Room& room, std::atomic<bool>& heldPastBound) {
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
    if (!businesslog::lockWithin(fd, LOCK_SH)) {
        heldPastBound = true;
        d = DayFile{};
        d.error = QStringLiteral("另一程序占用该文件，已等待%1秒")
                      .arg(QString::number(double(businesslog::lockWait().count()) / 1000.0));
        return true;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : EINVAL;
        d = DayFile{};
        d.error = systemError(e);
        return true;
    }
    if (!stillTheFileRead(fd, st, d)) d = DayFile{};
    if (d.head.size() < kHeadBytes) {
        d.head.resize(qsizetype(std::min<qint64>(kHeadBytes, st.st_size)));
        if (::pread(fd, d.head.data(), size_t(d.head.size()), 0) != d.head.size()) d.head.clear();
    }
    ReadRoom& into = room.get();
    QByteArray& buffer = into.buffer;
    DayReader reader(name, d, st.st_size - d.offset, &into);
    qsizetype held = 0;  // the start of a line read in part, at the buffer's start
    for (qint64 next = d.offset; next < st.st_size;) {
        if (held == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than the buffer
        const ssize_t n = ::pread(fd, buffer.data() + held, size_t(std::min<qint64>(buffer.size() - held, st.st_size - next)), next);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            d = DayFile{};
            d.error = systemError(e);
            return true;
        }
        next += n;
        held += n;
        const qsizetype taken = reader.take(QByteArrayView(buffer.constData(), held));
        std::memmove(buffer.data(), buffer.constData() + taken, size_t(held - taken));
        held -= taken;
    }
    d.stamp = stampOf(st);
    reader.finish(QByteArrayView(buffer.constData(), held));
    d.tail.resize(qsizetype(std::min<qint64>(kTailBytes, d.offset)));
    if (::pread(fd, d.tail.data(), size_t(d.tail.size()), d.offset - d.tail.size()) != d.tail.size()) d.tail.clear();
#else
    Q_UNUSED(room);
    Q_UNUSED(heldPastBound);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        d = DayFile{};
        d.error = f.errorString();
        return true;
    }
    if (f.size() < d.offset) d = DayFile{};
    f.seek(d.offset);
    readAdded(name, f.readAll(), d);
#endif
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
        const Stamp after = stampOf(a.after);
        if (!d.error.isEmpty() || d.stamp.size < 0 || !stands(d.stamp, stampOf(a.before)) || d.offset != d.stamp.size ||
            !d.tailPending.empty() || !d.tailTorn.empty() || after.device != d.stamp.device ||
            after.inode != d.stamp.inode || after.size != a.before.size + a.bytes.size())
            continue;
        if (d.head.size() < kHeadBytes && d.head.size() == d.offset)
            d.head += a.bytes.left(kHeadBytes - d.head.size());
        // The bytes before the entry are known when the whole tail was.
        const bool tailKnown = d.tail.size() == std::min<qint64>(kTailBytes, d.offset);
        readAdded(f->first, a.bytes, d);
        if (tailKnown || a.bytes.size() >= kTailBytes)
            d.tail = (d.tail + a.bytes).right(kTailBytes);
        else
            d.tail.clear();
        d.stamp = after;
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

// How many threads at most read day files at once.
constexpr unsigned kReaders = 4;
// How long a thread that started a reader steps aside for it.
constexpr std::chrono::microseconds kStepAside{20};

// How many threads read `n` files: one, or when `spread` up to kReaders.
unsigned readersFor(std::size_t n, bool spread) {
    return spread ? std::min({kReaders, std::max(1u, std::thread::hardware_concurrency()), unsigned(std::min<std::size_t>(n, kReaders))})
                  : 1;
}

// Runs work(k, t) for every k in [0, n), t being the thread's number in
// [0, threads): in order on the calling thread (0), or on `threads`
// threads, the calling one among them.  Whatever a thread throws is thrown
// again here once all have ended.
void forEach(std::size_t n, unsigned threads, const std::function<void(std::size_t, unsigned)>& work) {
    if (threads <= 1) {
        for (std::size_t k = 0; k < n; ++k) work(k, 0);
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failedMutex;
    std::exception_ptr failed;
    const auto run = [&](unsigned t) {
        try {
            for (std::size_t k; (k = next++) < n;) work(k, t);
        } catch (...) {
            std::lock_guard lock(failedMutex);
            if (!failed) failed = std::current_exception();
            next = n;
        }
    };
    // Each helper starts the next before it reads: the calling thread reads
    // as soon as it has started one.  A thread that cannot be started
    // leaves fewer threads to read.  A thread that starts another steps
    // aside for a moment: the new thread is otherwise often left waiting
    // behind it, while it reads, until the scheduler's next tick (4 ms and
    // more, as long as the whole read).
    std::vector<std::thread> helpers(threads - 1);
    const auto start = [&](std::size_t t, const std::function<void(std::size_t)>& body) {
        try {
            helpers[t] = std::thread(body, t);
            std::this_thread::sleep_for(kStepAside);
        } catch (const std::system_error&) {
        }
    };
    std::function<void(std::size_t)> helper = [&](std::size_t t) {
        if (t + 1 < helpers.size()) start(t + 1, helper);
        run(unsigned(t + 1));
    };
    start(0, helper);
    run(0);
    // In order: a helper's thread is set by the one before it.
    for (std::thread& h : helpers)
        if (h.joinable()) h.join();
    if (failed) std::rethrow_exception(failed);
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
                if (const auto r = d.replies.constFind(i.id); r != d.replies.constEnd())
                    applyReply(i, *r, d.replyTimes.value(i.id));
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
        // The process's first look at the folder: what a crash left
        // half-written beside it goes first.
        m = Folder{};
        m.path = path;
        removeLeftTemporaries(path);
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
    const auto inWindow = m.files.lower_bound(first);
    if (inWindow != m.files.begin()) {
        m.files.erase(m.files.begin(), inWindow);
        changed = true;
    }
    // The days before yesterday are gone through only when they are looked
    // at again, or while one of them is still to be read or summarised.
    const bool olderDays = olderToo || changed || m.olderWaiting;
    std::vector<std::pair<const QString*, DayFile*>> files;
    std::size_t unread = 0;
    for (auto f = olderDays ? m.files.begin() : m.files.lower_bound(yesterday); f != m.files.end(); ++f) {
        files.emplace_back(&f->first, &f->second);
        if (f->second.stamp.size < 0) ++unread;
    }
    // Each file is looked at on its own; the files read whole for the first
    // time (a start-up) are spread over a few threads, whose working memory
    // is made here first.
    std::vector<char> looked(files.size(), 0);
    const unsigned threads = readersFor(files.size(), unread > 1);
    std::vector<Room> rooms(threads);
    std::mutex summaries;
    std::atomic<bool> held{false};
    if (threads > 1) {
        qint64 largest = 0;
        for (const auto& [name, d] : files) {
            if (d->stamp.size >= 0) continue;
#ifdef Q_OS_UNIX
            struct stat st {};
            if (::stat(QFile::encodeName(m.path + u'/' + *name).constData(), &st) == 0)
                largest = std::max<qint64>(largest, st.st_size);
#else
            largest = std::max<qint64>(largest, QFileInfo(m.path + u'/' + *name).size());
#endif
        }
        for (Room& r : rooms) {
            r.bytes = largest;
            r.get();
        }
    }
    forEach(files.size(), threads, [&](std::size_t k, unsigned t) {
        const QString& name = *files[k].first;
        DayFile& d = *files[k].second;
        const bool closed = name < todayName;
        if (d.stamp.size < 0 || olderToo || name >= yesterday || !d.error.isEmpty())
            looked[k] = refresh(m.path, name, d, closed, rooms[t], held);
        if (closed && !d.summarised && summarisable(d) && settledSince(d.stamp, m.stampStep)) {
            // One at a time, while the other threads read: files made at
            // once in one folder wait for each other.
            const std::lock_guard lock(summaries);
            rooms[t].get();
            saveSummary(m.path, name, d, &rooms[t].summary);
            d.summarised = true;
        }
    });
    // A file held past the bound, on whichever thread it was read: what
    // the rest of this reading writes to the log (a proven entry's
    // completion) does not wait for it a second time.
    if (held) businesslog::waitedInVain();
    changed = changed || std::find(looked.begin(), looked.end(), 1) != looked.end();
    if (olderDays) {
        m.olderWaiting = false;
        for (const auto& [name, d] : files) {
            if (!(*name < yesterday)) break;
            m.olderWaiting = m.olderWaiting || d->stamp.size < 0 || !d->error.isEmpty() || (!d->summarised && summarisable(*d));
        }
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
