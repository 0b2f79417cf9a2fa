#pragma once
// The daily business log (业务日志): one plain text file per workstation date,
// "yyyy-mm-dd.log", in the business-log folder; every call appends one entry
// followed by CR LF.  No time stamp, header or separator is added: a text
// holding line breaks makes one entry of several lines.
//
// Folder: the settings value KAVLOR \ 业务日志 \ 目录 when it is set, else the
// folder "NHLOG" next to the settings store's file (so it is per user).  It
// is created on first use, owner-only (0700); a new file is created 0600.
//
// Encoding: UTF-8 without a byte-order mark.  The platform has no ANSI code
// page, entries mix Chinese texts with XML documents that declare UTF-8,
// and every tool on the workstation reads UTF-8.
//
// The day's file stays open between entries while it is the day's file of
// the folder in use and the file its name leads to (one removed or moved
// away is made again by the next entry); a child process opens its own.
// The folder is looked up again only when the settings store changed.
//
// Concurrency: an entry is written with one append under a process-wide
// lock and an exclusive file lock, so entries of several threads or
// processes never interleave inside each other and none is lost.  A reader
// that takes the file lock shared sees whole entries only.  The file lock is
// waited for with a bound (lockWait, 120 s): a process stopped or stalled
// while it holds the lock never stops the others without a word.  Past it a
// writer raises (the message names the day file and that another program
// holds it) and a reader counts the file as unreadable.
//
// A cut write (a full disk, power lost) leaves a last line without its
// line break.  The next append, under the locks, first ends that line with
// a bare LF: every entry starts on a line of its own, and a line that does
// not end with CR LF is known to be cut.
//
// Failures (a folder that cannot be created, a file standing where the
// folder should be, a file that cannot be opened or written) raise kv::Error
// to the caller.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <chrono>
#include <functional>

namespace kv {

// Appends strText + CR LF.  strFile empty: the day's file; otherwise a file
// name inside the business-log folder (a name holding a path separator, or
// "." / "..", is refused).
void WriteLog(const QString& strText, const QString& strFile = QString());

namespace businesslog {

inline constexpr char kSettingsApp[] = "KAVLOR";
inline constexpr char kSettingsSection[] = "业务日志";
inline constexpr char kSettingsKey[] = "目录";

// The folder in use (settings value, else the default); not created here.
QString folder();
QString defaultFolder();
// Full path of the day's file for a date (in the folder in use, or in `dir`).
QString dayFile(const QDate& date);
QString dayFileIn(const QString& dir, const QDate& date);

// Appends strText + CR LF to the day's file and flushes it to disk before
// returning (the write-ahead trace).  The flush is made once the locks are
// let go (the entry is whole in the file by then), so that the flushes of
// several desks wait for the disk side by side.  Failures raise as
// WriteLog does.
void appendSynced(const QString& strText);

// Time the process spent waiting for those flushes (benchmarks).
double secondsFlushing();

// The date that names the day's file: the workstation's local date unless a
// source is installed (tests).  An empty function restores the clock.
void setDateSource(std::function<QDate()> source);
QDate today();

// Tests: a disk that fills up.  While a function is set, each append writes
// only as many bytes as it allows for the entry (its text + CR LF; fewer
// than all of them: the rest fails as a full disk does, ENOSPC).  An empty
// function gives the disk back.
void setDiskLimit(std::function<qsizetype(const QByteArray& entry)> allowed);

// How a file stood (identity, size, modification and change times in
// nanoseconds).
struct FileStamp {
    long long device = -1, inode = -1, size = -1, mtime = 0, ctime = 0;
    bool operator==(const FileStamp&) const = default;
};

// An entry this process appended whole to a day's file: the file as it
// stood just before and just after (both under the file lock: its times as
// this write left them), and the bytes written.
struct Appended {
    QString path;
    FileStamp before;
    QByteArray bytes;
    FileStamp after;
};

// Told of every entry this process appends whole to a day's file, under
// the log's lock (it must not write to the log): a reader that keeps what
// it has read takes this process's own entries without reading them back.
// An empty function stops it.
void setAppendWatch(std::function<void(const Appended&)> watch);

// How long an append or a scan waits for another program's lock on a file
// of the log (default 120 s, the centre call's own time-out); tests set it
// shorter (a program's own, through KV_LOG_LOCK_WAIT_MS in milliseconds).  `lockWithin` takes the lock (LOCK_EX or LOCK_SH) on `fd` within
// it: false when another program still holds it at the end.  After a wait
// in vain the same thread only tries once, for as long again, until it
// takes a lock: a refused call's own closing line does not wait a second
// time.
void setLockWait(std::chrono::milliseconds wait);
std::chrono::milliseconds lockWait();
bool lockWithin(int fd, int operation);
// The calling thread takes on a wait in vain another thread of the same
// reading made: from now on it tries a lock once, as after its own.
void waitedInVain();
// Time the process spent waiting in lockWithin for another program's lock
// (benchmarks).
double secondsWaitingForLock();
// The message of a file whose lock another program held past the bound.
QString heldByAnotherProgram(const QString& path);

}  // namespace businesslog
}  // namespace kv
