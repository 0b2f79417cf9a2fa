#include "process.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <mutex>

namespace kv {
namespace {

#ifdef Q_OS_LINUX
// The machine's boot time, seconds since 1970 ("btime" of /proc/stat).
long long bootTime() {
    static const long long boot = [] {
        QFile f(QStringLiteral("/proc/stat"));
        if (!f.open(QIODevice::ReadOnly)) return 0LL;
        for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine())
            if (line.startsWith("btime ")) return line.mid(6).trimmed().toLongLong();
        return 0LL;
    }();
    return boot;
}

struct ProcStat {
    bool exists = false;
    bool ended = false;  // a zombie, waiting to be reaped
    QString started;
};

// The state and start time of a process from /proc/<pid>/stat: the fields
// after the command name (which may hold blanks and parentheses) begin with
// the state; the start time, in clock ticks after boot, is the 20th of them.
ProcStat readStat(long long pid) {
    ProcStat s;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return s;
    const QByteArray text = f.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return s;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    s.exists = true;
    if (fields.isEmpty()) return s;
    s.ended = fields[0] == "Z" || fields[0] == "X";
    const long ticks = sysconf(_SC_CLK_TCK);
    if (fields.size() > 19 && ticks > 0 && bootTime() > 0)
        s.started = QString::number(bootTime() * 1000 + fields[19].toLongLong() * 1000 / ticks);
    return s;
}
#endif

}  // namespace

ProcessIdentity currentProcess() {
    static std::mutex mutex;
    static ProcessIdentity cached;
    const long long pid = QCoreApplication::applicationPid();
    std::lock_guard lock(mutex);
    if (cached.pid != pid) {
        cached.host = QSysInfo::machineHostName();
        cached.pid = pid;
#ifdef Q_OS_LINUX
        cached.started = readStat(pid).started;
#else
        cached.started.clear();
#endif
    }
    return cached;
}

bool isRunning(const ProcessIdentity& who) {
    if (who.pid <= 0) return false;
#ifdef Q_OS_LINUX
    const ProcStat s = readStat(who.pid);
    if (!s.exists || s.ended) return false;
    return who.started.isEmpty() || s.started.isEmpty() || s.started == who.started;
#elif defined(Q_OS_UNIX)
    return ::kill(pid_t(who.pid), 0) == 0 || errno == EPERM;
#else
    return true;
#endif
}

void createOwnerOnly(const QString& path) {
    if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))) return;
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
#endif
}

}  // namespace kv
