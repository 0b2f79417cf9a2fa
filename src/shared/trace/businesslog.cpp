#include "businesslog.h"

#include "platform/core/error.h"
#include "platform/settings/registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFile>
#endif

namespace kv {

namespace {

// VB's run-time numbers for file errors.
constexpr long kPermissionDenied = 70;
constexpr long kPathFileAccess = 75;

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}

std::mutex& sourceMutex() {
    static std::mutex m;
    return m;
}

std::function<QDate()>& dateSource() {
    static std::function<QDate()> f;
    return f;
}

[[noreturn]] void fail(const QString& what, const QString& path, int error) {
    const long number = (error == EACCES || error == EPERM) ? kPermissionDenied : kPathFileAccess;
    throw Error(QStringLiteral("%1：%2（%3）").arg(what, QDir::toNativeSeparators(path),
                                                 QString::fromLocal8Bit(std::strerror(error))),
                number, QStringLiteral("WriteLog"));
}

// Creates the folder and any missing parent, each owner-only.  A file
// standing at the folder's place is an error.
void ensureFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return;
    if (info.exists()) fail(QStringLiteral("无法创建日志目录，同名文件已存在"), path, EEXIST);
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath()) ensureFolder(parent);
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("无法创建日志目录"), path, errno);
    ::chmod(native.constData(), 0700);
#else
    if (!QDir().mkdir(info.absoluteFilePath())) fail(QStringLiteral("无法创建日志目录"), path, EACCES);
#endif
    if (!QFileInfo(path).isDir()) fail(QStringLiteral("无法创建日志目录"), path, ENOTDIR);
}

// The disk's room for tests (setDiskLimit); guarded by logMutex().
std::function<qsizetype(const QByteArray&)>& diskLimit() {
    static std::function<qsizetype(const QByteArray&)> f;
    return f;
}

// Told of this process's whole appends to day files; guarded by logMutex().
std::function<void(const businesslog::Appended&)>& appendWatch() {
    static std::function<void(const businesslog::Appended&)> f;
    return f;
}

#ifdef Q_OS_UNIX
businesslog::FileStamp fileStamp(const struct stat& st) {
    return businesslog::FileStamp{(long long)st.st_dev, (long long)st.st_ino, (long long)st.st_size,
                                  (long long)st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
                                  (long long)st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec};
}

// Writes all of `bytes`, or as much as the disk takes: raises with the
// system's error.
void writeAll(int fd, const QString& path, const char* p, qsizetype left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(QStringLiteral("无法写入日志文件"), path, errno);
        }
        p += n;
        left -= n;
    }
}

// Whether the file's last byte is a line break (or the file is empty), the
// file standing as `st`.  A file that ends where this process's last entry
// ended ends with that entry's line break.
bool endsWithLineBreak(int fd, qint64 ownEnd, const struct stat& st) {
    if (st.st_size == 0 || st.st_size == ownEnd) return true;
    char last = '\n';
    return ::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n';
}
#endif

#ifdef Q_OS_UNIX
// Time spent waiting for flushes to reach the disk, in nanoseconds.
std::atomic<long long> flushingNs{0};

// fdatasync, its wait counted in flushingNs; errno as it left it.
int timedSync(int fd) {
    const auto start = std::chrono::steady_clock::now();
    const int synced = ::fdatasync(fd);
    const int error = errno;
    flushingNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    errno = error;
    return synced;
}

// A flush to disk asked for by an append, made once the locks are let go:
// the entry is whole in the file by then, so the flushes of several
// threads or processes wait for the disk side by side instead of each
// behind the others' locks.  The append returns only once its own flush
// has reached the disk, as before.
struct FlushAfter {
    int fd = -1;  // a duplicate of the file's descriptor, still open when the kept one is closed
    QString path;
    FlushAfter() = default;
    FlushAfter(const FlushAfter&) = delete;
    FlushAfter& operator=(const FlushAfter&) = delete;
    ~FlushAfter() {
        if (fd >= 0) ::close(fd);
    }
    // Flushes; raises when the disk refused.
    void run() {
        if (fd < 0) return;
        const int synced = timedSync(fd);
        const int error = errno;
        ::close(fd);
        fd = -1;
        if (synced != 0) fail(QStringLiteral("无法写入日志文件"), path, error);
    }
};

// The exclusive file lock, held while an entry is written: other processes
// of the workstation append to the same file.
// Waited for within the bound: past it the append is refused.
struct ExclusiveLock {
    int fd;
    ExclusiveLock(int f, const QString& path) : fd(f) {
        if (!businesslog::lockWithin(fd, LOCK_EX))
            throw Error(businesslog::heldByAnotherProgram(path), kPathFileAccess, QStringLiteral("WriteLog"));
    }
    ~ExclusiveLock() { ::flock(fd, LOCK_UN); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;
};

// Appends with the file lock held, the file standing as `standing` (null:
// not known); on a failure the system's error is raised.
// `ownEnd`, when given: where this process's last entry ended, and where
// this one ends; the append watch is told of the entry then.
void writeLocked(int fd, const QString& path, const QByteArray& entry, FlushAfter* flush, qint64* ownEnd,
                 const struct stat* standing) {
    // A write cut short (a full disk, a crash) left a last line without its
    // line break: it is ended with a bare LF, which marks it as cut, so
    // that this entry starts on a line of its own.
    const qint64 size = standing ? qint64(standing->st_size) : -1;
    const QByteArray bytes =
        !standing || endsWithLineBreak(fd, ownEnd ? *ownEnd : -1, *standing) ? entry : QByteArrayLiteral("\n") + entry;
    qsizetype room = bytes.size();
    if (diskLimit()) room = std::clamp<qsizetype>(diskLimit()(entry) + (bytes.size() - entry.size()), 0, bytes.size());
    writeAll(fd, path, bytes.constData(), room);
    if (room < bytes.size()) fail(QStringLiteral("无法写入日志文件"), path, ENOSPC);
    if (ownEnd) *ownEnd = size < 0 ? -1 : size + bytes.size();
    if (flush) {
        flush->path = path;
        flush->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        // No descriptor to spare: flushed here, under the locks.
        if (flush->fd < 0 && timedSync(fd) != 0) fail(QStringLiteral("无法写入日志文件"), path, errno);
    }
    if (ownEnd && standing && appendWatch()) {
        struct stat after {};
        if (::fstat(fd, &after) == 0)
            appendWatch()(businesslog::Appended{path, fileStamp(*standing), bytes, fileStamp(after)});
    }
}

// Appends under the exclusive file lock, held only for the write.
void appendLocked(int fd, const QString& path, const QByteArray& entry, FlushAfter* flush, qint64* ownEnd = nullptr) {
    const ExclusiveLock lock(fd, path);
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    writeLocked(fd, path, entry, flush, ownEnd, known ? &st : nullptr);
}

int openForAppend(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) fail(QStringLiteral("无法打开日志文件"), path, errno);
    return fd;
}
#endif

// A file named by the caller: opened for the one entry.
void appendEntry(const QString& path, const QByteArray& entry) {
#ifdef Q_OS_UNIX
    const int fd = openForAppend(path);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    appendLocked(fd, path, entry, nullptr);
#else
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append)) fail(QStringLiteral("无法打开日志文件"), path, EACCES);
    QByteArray bytes = entry;
    if (f.size() > 0 && f.seek(f.size() - 1) && f.peek(1) != "\n") bytes.prepend('\n');
    if (f.write(bytes) != bytes.size()) fail(QStringLiteral("无法写入日志文件"), path, EIO);
#endif
}

// The day's file, kept open while it is the day's file of the folder in
// use, in this process, and the file its name leads to (not removed or
// replaced since).  Guarded by logMutex().
struct KeptDayFile {
    QString path;
    QByteArray native;  // the path as the system takes it
    int fd = -1;
    long long device = 0, inode = 0;
    qint64 end = -1;  // where this process's last entry ended
};

KeptDayFile& keptDayFile() {
    static KeptDayFile kept;
    return kept;
}

// Set in a child process as it starts: the day file it inherited is its
// parent's open file, whose lock would not keep the two apart.
std::atomic<bool> forked{false};

// The day's file's path in a folder, worked out again only when the folder
// or the date changes.  Guarded by logMutex().
const QString& dayPathIn(const QString& dir) {
    static QString lastDir, path;
    static QDate lastDate;
    const QDate date = businesslog::today();
    if (date != lastDate || dir != lastDir) {
        lastDir = dir;
        lastDate = date;
        path = businesslog::dayFileIn(dir, date);
    }
    return path;
}

#ifndef Q_OS_UNIX
struct FlushAfter {
    void run() {}
};
#endif

// Appends to the day's file; `flush`, when given, is handed the flush to
// make once the locks are let go.
void appendToDay(const QString& dir, const QByteArray& entry, FlushAfter* flush) {
    const QString path = dayPathIn(dir);
#ifdef Q_OS_UNIX
    KeptDayFile& kept = keptDayFile();
    auto drop = [&kept] {
        ::close(kept.fd);
        kept = KeptDayFile{};
    };
    if (kept.fd >= 0 && (kept.path != path || forked.exchange(false))) drop();
    if (kept.fd >= 0) {
        // The file the name leads to, looked at under the lock: while it is
        // the kept one (not removed or moved away since), how it stands
        // tells where the entry goes.
        std::optional<ExclusiveLock> lock(std::in_place, kept.fd, path);
        struct stat st {};
        if (::stat(kept.native.constData(), &st) == 0 && (long long)st.st_dev == kept.device &&
            (long long)st.st_ino == kept.inode) {
            try {
                writeLocked(kept.fd, path, entry, flush, &kept.end, &st);
            } catch (const Error&) {
                lock.reset();
                drop();  // opened afresh by the next entry
                throw;
            }
            return;
        }
        lock.reset();
        drop();
    }
    static std::once_flag atFork;
    std::call_once(atFork, [] { ::pthread_atfork(nullptr, nullptr, [] { forked = true; }); });
    forked = false;
    ensureFolder(dir);
    const int fd = openForAppend(path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        fail(QStringLiteral("无法打开日志文件"), path, e);
    }
    kept = KeptDayFile{path, QFile::encodeName(path), fd, (long long)st.st_dev, (long long)st.st_ino, -1};
    try {
        appendLocked(kept.fd, path, entry, flush, &kept.end);
    } catch (const Error&) {
        drop();  // opened afresh by the next entry
        throw;
    }
#else
    ensureFolder(dir);
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite | QIODevice::Append)) fail(QStringLiteral("无法打开日志文件"), path, EACCES);
    QByteArray bytes = entry;
    if (f.size() > 0 && f.seek(f.size() - 1) && f.peek(1) != "\n") bytes.prepend('\n');
    if (f.write(bytes) != bytes.size()) fail(QStringLiteral("无法写入日志文件"), path, EIO);
    if (flush && !f.flush()) fail(QStringLiteral("无法写入日志文件"), path, EIO);
#endif
}

}  // namespace

namespace businesslog {

namespace {
// The bound, unless the environment sets another (KV_LOG_LOCK_WAIT_MS, in
// milliseconds: tests that run the host program against a held log).
long long initialLockWait() {
    bool ok = false;
    const long long ms = qEnvironmentVariableIntValue("KV_LOG_LOCK_WAIT_MS", &ok);
    return ok && ms >= 0 ? ms : 120000;
}
std::atomic<long long> lockWaitMs{initialLockWait()};
// Once this thread waited the whole bound in vain, what the same call still
// writes (its closing line) tries the lock once instead of waiting again;
// the next lock taken ends that.
thread_local std::chrono::steady_clock::time_point tWaitedInVainUntil{};
// Time spent waiting for another program's lock on a file of the log.
std::atomic<long long> lockWaitingNs{0};
}  // namespace

double secondsWaitingForLock() { return double(lockWaitingNs.load()) / 1e9; }

void setLockWait(std::chrono::milliseconds wait) { lockWaitMs = wait.count(); }
std::chrono::milliseconds lockWait() { return std::chrono::milliseconds(lockWaitMs.load()); }

bool lockWithin(int fd, int operation) {
#ifdef Q_OS_UNIX
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start < tWaitedInVainUntil ? start : start + lockWait();
    // Another program holds the lock for one entry's write (some tens of
    // microseconds) or, reading the file, somewhat longer: it is looked for
    // again soon, then less and less often.  Waiting 2 ms before the first
    // look made every meeting of two programs' appends cost the one that
    // came second 2 ms or more.
    std::chrono::steady_clock::duration pause = std::chrono::microseconds(50);
    struct Counted {  // the time spent waiting, once there was a wait
        std::chrono::steady_clock::time_point start;
        bool waited = false;
        ~Counted() {
            if (waited) lockWaitingNs += (std::chrono::steady_clock::now() - start).count();
        }
    } counted{start};
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            tWaitedInVainUntil = {};
            return true;
        }
        if (errno == EINTR) continue;
        counted.waited = true;
        if (errno != EWOULDBLOCK) return ::flock(fd, operation) == 0;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            if (deadline > start) tWaitedInVainUntil = now + lockWait();
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min<std::chrono::steady_clock::duration>(pause * 2, std::chrono::milliseconds(100));
    }
#else
    Q_UNUSED(fd);
    Q_UNUSED(operation);
    return true;
#endif
}

void waitedInVain() { tWaitedInVainUntil = std::chrono::steady_clock::now() + lockWait(); }

QString heldByAnotherProgram(const QString& path) {
    return QStringLiteral("无法写入日志文件：%1（另一程序占用该文件，已等待%2秒）")
        .arg(QDir::toNativeSeparators(path), QString::number(double(lockWait().count()) / 1000.0));
}

QString defaultFolder() {
    return QFileInfo(registry::storePath()).absolutePath() + QStringLiteral("/NHLOG");
}

namespace {

// What identifies one state of the settings store: its path, this
// process's changes to it, and the file's identity, size and change time
// (another process's change).
struct StoreState {
    QString path;
    unsigned long long changes = 0;
    bool exists = false;
    long long device = 0, inode = 0, size = 0, seconds = 0, nanoseconds = 0;
    bool operator==(const StoreState&) const = default;
};

StoreState storeState() {
    StoreState s;
    s.path = registry::storePath();
    s.changes = registry::changeCount();
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(s.path).constData(), &st) == 0) {
        s.exists = true;
        s.device = (long long)st.st_dev;
        s.inode = (long long)st.st_ino;
        s.size = (long long)st.st_size;
        s.seconds = (long long)st.st_mtim.tv_sec;
        s.nanoseconds = (long long)st.st_mtim.tv_nsec;
    }
#else
    const QFileInfo info(s.path);
    s.exists = info.exists();
    s.size = info.size();
    s.seconds = info.lastModified().toMSecsSinceEpoch();
#endif
    return s;
}

QString readFolder() {
    const QString set = registry::GetSetting(QString::fromUtf8(kSettingsApp), QString::fromUtf8(kSettingsSection),
                                             QString::fromUtf8(kSettingsKey))
                            .trimmed();
    return QDir::cleanPath(set.isEmpty() ? defaultFolder() : QDir::fromNativeSeparators(set));
}

}  // namespace

QString folder() {
    // The store is read again only when it may have changed.
    thread_local std::optional<std::pair<StoreState, QString>> cached;
    StoreState now = storeState();
    if (!cached || !(cached->first == now)) cached.emplace(std::move(now), readFolder());
    return cached->second;
}

QString dayFileIn(const QString& dir, const QDate& date) {
    return dir + u'/' + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log");
}

QString dayFile(const QDate& date) { return dayFileIn(folder(), date); }

void setDateSource(std::function<QDate()> source) {
    std::lock_guard lock(sourceMutex());
    dateSource() = std::move(source);
}

void setAppendWatch(std::function<void(const Appended&)> watch) {
    std::lock_guard lock(logMutex());
    appendWatch() = std::move(watch);
}

void setDiskLimit(std::function<qsizetype(const QByteArray&)> allowed) {
    std::lock_guard lock(logMutex());
    diskLimit() = std::move(allowed);
}

double secondsFlushing() {
#ifdef Q_OS_UNIX
    return double(flushingNs.load()) / 1e9;
#else
    return 0;
#endif
}

QDate today() {
    std::lock_guard lock(sourceMutex());
    if (dateSource()) return dateSource()();
    // The local date is worked out again only when the clock leaves the
    // day it was worked out for (midnight, a clock set).
    static QDate date;
    static qint64 from = 0, to = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!date.isValid() || now < from || now >= to) {
        date = QDate::currentDate();
        from = date.startOfDay().toMSecsSinceEpoch();
        to = date.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    return date;
}

void appendSynced(const QString& strText) {
    const QString dir = folder();  // read once per write
    const QByteArray bytes = strText.toUtf8() + QByteArrayLiteral("\r\n");
    FlushAfter flush;
    {
        std::lock_guard lock(logMutex());
        appendToDay(dir, bytes, &flush);
    }
    flush.run();
}

}  // namespace businesslog

void WriteLog(const QString& strText, const QString& strFile) {
    if (!strFile.isEmpty() && (strFile.contains(u'/') || strFile.contains(u'\\') || strFile == QLatin1String(".")
                               || strFile == QLatin1String("..")))
        throw Error(QStringLiteral("日志文件名无效：%1").arg(strFile), 52, QStringLiteral("WriteLog"));
    const QString dir = businesslog::folder();
    const QByteArray bytes = strText.toUtf8() + QByteArrayLiteral("\r\n");

    std::lock_guard lock(logMutex());
    if (strFile.isEmpty()) {
        appendToDay(dir, bytes, nullptr);
        return;
    }
    ensureFolder(dir);
    appendEntry(dir + u'/' + strFile, bytes);
}

}  // namespace kv
