#include "journaldayfile.h"

#include "platform/core/process.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kv::journal::detail {
namespace {

constexpr quint32 kVersion = 2;
const QByteArray kMagic = QByteArrayLiteral("KVTS");
constexpr qint64 kLargest = 64 << 20;  // no summary is nearly this long

QString summaryFolder(const QString& folder) { return folder + QStringLiteral("/.trace"); }

QString summaryPath(const QString& folder, const QString& name) {
    return summaryFolder(folder) + u'/' + name.chopped(4) + QStringLiteral(".sum");
}

// A machine's name as it stands in a temporary's name.
QString machineInName(QString host) {
    return host.replace(u'/', u'_').replace(u'\\', u'_');
}

// The name a summary is written under before it is renamed into place:
// "<summary>.<machine>.<process ID>.<process start>.tmp", the writing
// process named as the trace names it (journal.h).
QString temporaryPath(const QString& path) {
    const ProcessIdentity me = currentProcess();
    return path + u'.' + machineInName(me.host) + u'.' + QString::number(me.pid) + u'.' + me.started +
           QStringLiteral(".tmp");
}

// The writer a temporary's name names; false when it names none.  An
// earlier build named its temporaries "<summary>.<process ID>.tmp", by the
// process alone: such a one is this machine's.
bool writerOf(const QString& fileName, ProcessIdentity& writer) {
    const qsizetype sum = fileName.indexOf(QStringLiteral(".sum."));
    if (sum < 0 || !fileName.endsWith(QStringLiteral(".tmp"))) return false;
    const QStringList parts = fileName.sliced(sum + 5).chopped(4).split(u'.');
    bool ok = false;
    if (parts.size() == 1) {
        writer = ProcessIdentity{currentProcess().host, parts[0].toLongLong(&ok), QString()};
        return ok;
    }
    if (parts.size() < 3) return false;
    writer.host = parts.first(parts.size() - 2).join(u'.');
    writer.pid = parts[parts.size() - 2].toLongLong(&ok);
    writer.started = parts.last();
    return ok;
}

}  // namespace

void removeLeftTemporaries(const QString& folder) {
    const QString where = summaryFolder(folder);
    QStringList names;
#ifdef Q_OS_UNIX
    // Most start-ups find none: the names are looked at before any file.
    DIR* dir = ::opendir(QFile::encodeName(where).constData());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name.endsWith(QStringLiteral(".tmp")) && name.contains(QStringLiteral(".sum."))) names << name;
    }
    ::closedir(dir);
#else
    names = QDir(where).entryList({QStringLiteral("*.sum.*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
#endif
    if (names.isEmpty()) return;
    const QString here = machineInName(currentProcess().host);
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& name : names) {
        const QString path = where + u'/' + name;
        ProcessIdentity writer;
        const bool named = writerOf(name, writer);
        const QDateTime changed = QFileInfo(path).lastModified();
        const bool old = !(changed.isValid() && changed.addSecs(kTemporaryLifeSeconds) >= now &&
                           now.addSecs(kTemporaryLifeSeconds) >= changed);
        const bool gone = named && machineInName(writer.host) == here && !isRunning(writer);
        if (old || gone) QFile::remove(path);
    }
}

bool summarisable(const DayFile& d) {
    return d.error.isEmpty() && d.stamp.size >= 0 && d.offset == d.stamp.size && d.pending.isEmpty() && d.torn.empty() &&
           d.tailPending.empty() && d.tailTorn.empty();
}

void saveSummary(const QString& folder, const QString& name, const DayFile& d, QByteArray* room) {
    // The whole file is made in `room` when given: the memory is then
    // the caller's, used before.
    QByteArray own;
    QByteArray& bytes = room ? *room : own;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out.writeRawData(kMagic.constData(), int(kMagic.size()));
        out.writeRawData("\0\0\0\0\0\0\0\0", 8);  // the check sum, set below
        out << kVersion << name << qint64(d.stamp.device) << qint64(d.stamp.inode) << qint64(d.stamp.size)
            << qint64(d.stamp.mtime) << qint64(d.stamp.ctime) << qint64(d.offset) << qint32(d.lines)
            << qint64(d.entries) << d.head << d.replies << d.done;
        d.intentIds.writeTo(out);
        if (out.status() != QDataStream::Ok) return;
    }
    const qsizetype at = kMagic.size() + 8;
    qToLittleEndian(idHash(QByteArrayView(bytes).sliced(at)), bytes.data() + kMagic.size());
    // Written aside and renamed into place: a reader sees a whole summary or
    // none.  Not flushed: one cut by a crash fails its check sum.
    const QString path = summaryPath(folder, name), aside = temporaryPath(path);
#ifdef Q_OS_UNIX
    // Owner-only from the start; the folder is made when first missing.
    const QByteArray native = QFile::encodeName(aside);
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 && errno == ENOENT) {
        const QString where = summaryFolder(folder);
        if (!QDir().mkpath(where)) return;
        QFile::setPermissions(where, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd < 0) return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    const bool written = ::close(fd) == 0 && done == bytes.size();
    if (!written || std::rename(native.constData(), QFile::encodeName(path).constData()) != 0) ::unlink(native.constData());
#else
    const QString where = summaryFolder(folder);
    if (!QDir().mkpath(where)) return;
    QFile::setPermissions(where, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile f(aside);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const bool written = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    if (!written || std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(aside);
#endif
}

bool loadSummary(const QString& folder, const QString& name, const Stamp& now, DayFile& d) {
    QFile f(summaryPath(folder, name));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kLargest) return false;
    const QByteArray all = f.readAll();
    const qsizetype at = kMagic.size() + 8;
    if (all.size() < at || !all.startsWith(kMagic)) return false;
    const QByteArray payload = all.sliced(at);
    if (qFromLittleEndian<quint64>(all.constData() + kMagic.size()) != idHash(payload)) return false;

    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    QString named;
    qint64 device = 0, inode = 0, size = 0, mtime = 0, ctime = 0, offset = 0, entries = 0;
    qint32 lines = 0;
    DayFile read;
    QByteArray ids;
    in >> version >> named >> device >> inode >> size >> mtime >> ctime >> offset >> lines >> entries >> read.head >>
        read.replies >> read.done >> ids;
    if (in.status() != QDataStream::Ok || !in.atEnd() || version != kVersion || named != name ||
        !read.intentIds.setBytes(ids))
        return false;
    read.stamp = Stamp{device, inode, size, mtime, ctime};
    if (!(read.stamp == now) || offset != size || lines < 0 || entries < 0) return false;
    read.offset = offset;
    read.lines = lines;
    read.entries = entries;
    read.summarised = true;
    read.digestKnown = false;  // a later read starts again from the file's start
    d = std::move(read);
    return true;
}

}  // namespace kv::journal::detail
