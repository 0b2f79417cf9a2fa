#include "journal.h"

#include "businesslog.h"
#include "globals.h"
#include "texthelpers.h"

#include "platform/comlib/comlib.h"
#include "platform/core/error.h"
#include "platform/core/process.h"
#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kv::journal {
namespace {

const QString kIntent = QStringLiteral("医保交易意图");
const QString kReply = QStringLiteral("医保交易应答");
const QString kDone = QStringLiteral("医保交易完成");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

constexpr qsizetype kHeadBytes = 64;

// What one day file holds, read up to `offset` (whole lines only).
struct DayFile {
    long long device = -1, inode = -1;
    QByteArray head;  // its first bytes as read: a file made anew under the same number differs
    qint64 offset = 0;
    int lines = 0;
    std::vector<Intent> intents;
    QHash<QString, QString> replies;  // id → serial named by the reply
    QSet<QString> done;
    std::vector<TornLine> torn;
    // The last line while it has no line break: read again next time.
    std::vector<Intent> tailIntents;
    std::vector<TornLine> tailTorn;
    QString error;  // why it could not be read
};

// The business-log folder as last read.  Shared by every thread of the
// process.
struct Memory {
    std::mutex mutex;
    QString folder;                     // empty: nothing read yet
    std::map<QString, DayFile> files;   // by name: in date order
    QString folderError;
    Findings found;                     // of the last scan, in flight included
    // Intents of this process whose call has returned, the reply line
    // written or not (a log that failed after the acceptance).
    QSet<QString> repliedHere;
};

Memory& memory() {
    static Memory m;
    return m;
}

std::mutex recordCheckMutex;
RecordCheck& recordCheck() {
    static RecordCheck check;
    return check;
}

QString clean(QString value) {
    return FullWidthSeparators(std::move(value), u"|").replace(u'\r', u' ').replace(u'\n', u' ');
}

QString intentLine(const Intent& i) {
    return QStringList{kIntent,
                       i.id,
                       clean(i.what),
                       QStringLiteral("结帐ID=%1").arg(i.checkout),
                       QStringLiteral("病人ID=%1").arg(i.patient),
                       QStringLiteral("主页ID=%1").arg(i.stay),
                       QStringLiteral("流水号=") + clean(i.serial),
                       QStringLiteral("金额=") + clean(i.amounts),
                       QStringLiteral("时间=") + i.time,
                       QStringLiteral("主机=") + clean(i.host),
                       QStringLiteral("进程=%1").arg(i.pid),
                       QStringLiteral("进程启动=") + clean(i.processStart)}
               .join(u'|') +
           (i.details.isEmpty() ? QString() : QStringLiteral("|明细ID=") + clean(i.details));
}

QString valueOf(const QStringList& fields, const QString& key) {
    const QString prefix = key + u'=';
    for (const QString& f : fields)
        if (f.startsWith(prefix)) return f.mid(prefix.size());
    return QString();
}

// The keyed fields an intent line carries from its fourth field on, in order;
// any further field is "key=value" too.
const QString kIntentKeys[] = {QStringLiteral("结帐ID"), QStringLiteral("病人ID"), QStringLiteral("主页ID"),
                               QStringLiteral("流水号"), QStringLiteral("金额"), QStringLiteral("时间")};

bool isNumber(const QString& text) {
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

// Whether the fields of a line that ended whole read as their kind.
bool readsAsItsKind(const QStringList& f) {
    if (f.size() < 2 || f.at(1).isEmpty()) return false;
    if (f.at(0) == kDone) return f.size() == 4;
    if (f.at(0) == kReply) return f.size() == 5 && f.at(3).startsWith(QStringLiteral("流水号="));
    if (f.size() < 3 + qsizetype(std::size(kIntentKeys))) return false;
    for (qsizetype k = 0; k < qsizetype(std::size(kIntentKeys)); ++k)
        if (!f.at(3 + k).startsWith(kIntentKeys[k] + u'=')) return false;
    for (qsizetype k = 3 + qsizetype(std::size(kIntentKeys)); k < f.size(); ++k)
        if (!f.at(k).contains(u'=')) return false;
    return isNumber(valueOf(f, kIntentKeys[0])) && isNumber(valueOf(f, kIntentKeys[1])) &&
           isNumber(valueOf(f, kIntentKeys[2])) &&
           QDateTime::fromString(valueOf(f, kIntentKeys[5]), kTimeFormat).isValid();
}

// The intent a line's fields hold (of a torn line: as far as they go).
Intent intentOf(const QStringList& f) {
    Intent i;
    i.id = f.value(1);
    i.what = f.value(2);
    i.checkout = valueOf(f, QStringLiteral("结帐ID")).toLongLong();
    i.patient = valueOf(f, QStringLiteral("病人ID")).toLongLong();
    i.stay = valueOf(f, QStringLiteral("主页ID")).toLongLong();
    i.serial = valueOf(f, QStringLiteral("流水号"));
    i.amounts = valueOf(f, QStringLiteral("金额"));
    i.time = valueOf(f, QStringLiteral("时间"));
    i.details = valueOf(f, QStringLiteral("明细ID"));
    i.host = valueOf(f, QStringLiteral("主机"));
    i.pid = valueOf(f, QStringLiteral("进程")).toLongLong();
    i.processStart = valueOf(f, QStringLiteral("进程启动"));
    return i;
}

// One entry of the journal's kinds inside a line: from its kind's name to
// the next kind's name or the line's end.
void readEntry(const QString& text, bool whole, const QString& file, int line, DayFile& d, bool tail) {
    QStringList f = text.split(u'|');
    if (whole && readsAsItsKind(f)) {
        if (f.at(0) == kDone) {
            d.done.insert(f.at(1));
        } else if (f.at(0) == kReply) {
            d.replies.insert(f.at(1), f.at(3).mid(QStringLiteral("流水号=").size()));
        } else {
            (tail ? d.tailIntents : d.intents).push_back(intentOf(f));
        }
        return;
    }
    // Torn: the last field of a cut entry may itself be cut, so it is not
    // read as a value; its id counts when a separator followed it.
    if (!whole) f.removeLast();
    TornLine t{file, line, text, f.size() >= 2 ? f.at(1) : QString(), false};
    if (f.at(0) == kIntent) {
        Intent i = intentOf(f);
        i.id = t.id;
        i.torn = true;
        t.ofIntent = true;
        (tail ? d.tailIntents : d.intents).push_back(std::move(i));
    }
    (tail ? d.tailTorn : d.torn).push_back(std::move(t));
}

// One line of a day file: `whole` when it ends with CR LF.  A line holding a
// kind's name further on was joined to a cut line by an earlier writer: each
// entry is read on its own, all but the last torn.
void readLine(const QByteArray& raw, bool whole, const QString& file, int line, DayFile& d, bool tail) {
    static const QByteArray marker = kIntent.toUtf8().left(12);  // every kind's name begins "医保交易"
    if (!raw.contains(marker)) return;
    QByteArray bytes = raw;
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    const QString text = QString::fromUtf8(bytes);
    std::vector<qsizetype> starts;
    for (const QString& kind : {kIntent, kReply, kDone}) {
        const QString name = kind + u'|';
        for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) starts.push_back(at);
    }
    std::sort(starts.begin(), starts.end());
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        readEntry(text.mid(starts[k], end - starts[k]), whole && k + 1 == starts.size(), file, line, d, tail);
    }
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Reads what was added to a day file since the last read: whole lines are
// kept, the last line without its line break is read again next time.
void readDayFile(const QString& dir, const QString& name, DayFile& d) {
    const QString path = dir + u'/' + name;
    d.tailIntents.clear();
    d.tailTorn.clear();
    d.error.clear();
    QByteArray added;
#ifdef Q_OS_UNIX
    // Not held up by something other than a file standing at its place.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        d = DayFile{};
        d.error = systemError(errno);
        return;
    }
    // Writers hold the lock exclusively while they append.
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {}
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : EINVAL;
        ::close(fd);
        d = DayFile{};
        d.error = systemError(e);
        return;
    }
    QByteArray head(d.head.size(), '\0');
    if ((long long)st.st_dev != d.device || (long long)st.st_ino != d.inode || st.st_size < d.offset ||
        ::pread(fd, head.data(), size_t(head.size()), 0) != head.size() || head != d.head) {
        d = DayFile{};
        d.device = (long long)st.st_dev;
        d.inode = (long long)st.st_ino;
    }
    if (d.head.size() < kHeadBytes) {
        d.head.resize(qsizetype(std::min<qint64>(kHeadBytes, st.st_size)));
        if (::pread(fd, d.head.data(), size_t(d.head.size()), 0) != d.head.size()) d.head.clear();
    }
    added.resize(qsizetype(st.st_size - d.offset));
    qsizetype got = 0;
    while (got < added.size()) {
        const ssize_t n = ::pread(fd, added.data() + got, size_t(added.size() - got), d.offset + got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            ::close(fd);
            d = DayFile{};
            d.error = systemError(e);
            return;
        }
        got += n;
    }
    ::close(fd);
#else
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        d = DayFile{};
        d.error = f.errorString();
        return;
    }
    if (f.size() < d.offset) d = DayFile{};
    f.seek(d.offset);
    added = f.readAll();
#endif
    qsizetype from = 0;
    for (qsizetype lf = added.indexOf('\n'); lf >= 0; lf = added.indexOf('\n', from)) {
        const QByteArray raw = added.mid(from, lf + 1 - from);
        readLine(raw, raw.endsWith("\r\n"), name, ++d.lines, d, false);
        from = lf + 1;
    }
    d.offset += from;
    if (from < added.size()) readLine(added.mid(from), false, name, d.lines + 1, d, true);
}

bool isDayFileName(const QString& name, QDate* date) {
    if (name.size() != 14 || !name.endsWith(QStringLiteral(".log"))) return false;
    *date = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
    return date->isValid();
}

// Reads what the folder's day files gained, and what they hold together.
void scan(Memory& m) {
    const QString folder = businesslog::folder();
    if (m.folder != folder) {
        m.folder = folder;
        m.files.clear();
    }
    m.folderError.clear();
    const QDate first = businesslog::today().addDays(-(kScanDays - 1));
    std::map<QString, DayFile> kept;
    const QFileInfo where(folder);
    if (where.exists() && !(where.isDir() && where.isReadable() && where.isExecutable())) {
        m.folderError = where.isDir() ? systemError(EACCES) : systemError(ENOTDIR);
    } else if (where.exists()) {
        const QStringList names = QDir(folder).entryList(
            {QStringLiteral("*.log")}, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            QDate date;
            if (!isDayFileName(name, &date) || date < first) continue;
            auto known = m.files.extract(name);
            DayFile d = known.empty() ? DayFile{} : std::move(known.mapped());
            readDayFile(folder, name, d);
            kept.emplace(name, std::move(d));
        }
    }
    m.files = std::move(kept);

    std::vector<Intent> intents;
    QHash<QString, qsizetype> at;
    QSet<QString> done;
    Findings found;
    if (!m.folderError.isEmpty()) found.unreadable << QStringLiteral("%1（%2）").arg(folder, m.folderError);
    for (const auto& [name, d] : m.files) {
        if (!d.error.isEmpty()) found.unreadable << QStringLiteral("%1/%2（%3）").arg(folder, name, d.error);
        for (const std::vector<Intent>* list : {&d.intents, &d.tailIntents})
            for (const Intent& i : *list) {
                if (!i.id.isEmpty()) at.insert(i.id, qsizetype(intents.size()));
                intents.push_back(i);
            }
        done.unite(d.done);
        for (const std::vector<TornLine>* list : {&d.torn, &d.tailTorn})
            found.torn.insert(found.torn.end(), list->begin(), list->end());
    }
    for (const auto& [name, d] : m.files)
        for (auto r = d.replies.constBegin(); r != d.replies.constEnd(); ++r) {
            const auto i = at.constFind(r.key());
            if (i == at.constEnd()) continue;
            intents[*i].replied = true;
            if (!r.value().isEmpty()) intents[*i].serial = r.value();
        }
    for (TornLine& t : found.torn) {
        const auto i = t.id.isEmpty() ? at.constEnd() : at.constFind(t.id);
        if (i == at.constEnd()) continue;
        t.ofIntent = true;
        intents[*i].cut << QStringLiteral("%1 第%2行：%3").arg(t.file, QString::number(t.line), t.text);
    }
    for (Intent& i : intents) {
        if (m.repliedHere.contains(i.id)) i.replied = true;
        if (i.id.isEmpty() || !done.contains(i.id)) found.open.push_back(std::move(i));
    }
    m.found = std::move(found);
}

std::vector<Intent> notInFlight(const std::vector<Intent>& open) {
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<Intent> out;
    for (const Intent& i : open)
        if (!inFlight(i, now)) out.push_back(i);
    return out;
}

void toErrorLog(const kv::Error& e) {
    comlib::setCurrentError(e);
    CreateServiceComponents();
    gobjComLib->SaveErrLog();
}

std::atomic<long long> spentNs{0};

// Adds the time of a trace write to the process's total.
struct Timed {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Timed() {
        spentNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    }
};

QString newId() {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("%1-%2-%3")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz")),
             QString::number(QCoreApplication::applicationPid()), QString::number(++counter));
}

}  // namespace

void begin(Intent& intent) {
    const Timed timed;
    intent.id = newId();
    intent.time = QDateTime::currentDateTime().toString(kTimeFormat);
    const ProcessIdentity me = currentProcess();
    intent.host = me.host;
    intent.pid = me.pid;
    intent.processStart = me.started;
    intent.replied = false;
    try {
        businesslog::appendSynced(intentLine(intent));  // raises: the call does not go on
    } catch (const kv::Error& e) {
        // Part of the line may have been written: the refusal closes it
        // when it can still be logged.
        try {
            WriteLog(QStringList{kDone, intent.id, clean(intent.what), clean(QStringLiteral("未发送：") + e.description())}
                         .join(u'|'));
        } catch (const kv::Error&) {
            // The intent, if any of it was written, stays open: the safe side.
        }
        throw;
    }
}

namespace {
// The kind as the operator reads it: the centre's calls are 医保 calls, the
// rural scheme's name their scheme themselves.
QString kindText(const Intent& intent) {
    return intent.what.startsWith(QStringLiteral("农合")) ? intent.what : QStringLiteral("医保") + intent.what;
}
}  // namespace

bool start(Intent& intent) {
    try {
        begin(intent);
        return true;
    } catch (const kv::Error& e) {
        toErrorLog(e);
        ui::MsgBox(QStringLiteral("业务日志无法写入，%1没有执行：%2").arg(kindText(intent), e.description()),
                   ui::vbCritical, gstrSysName);
        return false;
    }
}

void note(const QString& text) {
    try {
        WriteLog(text);
    } catch (const kv::Error& e) {
        toErrorLog(e);
    }
}

namespace {

// Writes a completion line; raises when not written.
void writeCompletion(const Intent& intent, const QString& outcome) {
    // Not flushed: a completion lost in a crash only makes its intent show
    // as open, which is the safe side.
    WriteLog(QStringList{kDone, intent.id, clean(intent.what), clean(outcome)}.join(u'|'));
}

void tellCompletionLost(const Intent& intent, const kv::Error& e) {
    toErrorLog(e);
    ui::MsgBox(QStringLiteral("%1（流水号：%2）已处理，但业务日志无法写入：%3\r\n下次启动时将提示核对该交易。")
                   .arg(kindText(intent), intent.serial, e.description()),
               ui::vbExclamation, gstrSysName);
}

// Whether `earlier` is the same operation on the same checkout or stay as
// `done` and carries its serial.
bool sameCall(const Intent& earlier, const Intent& done) {
    if (earlier.id == done.id || earlier.what != done.what || done.serial.isEmpty() || earlier.serial != done.serial)
        return false;
    if (done.checkout != 0) return earlier.checkout == done.checkout;
    return earlier.checkout == 0 && earlier.patient == done.patient && earlier.stay == done.stay;
}

// The open intents of the folder as read now.
std::vector<Intent> scanned() {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    scan(m);
    return m.found.open;
}

}  // namespace

void replied(Intent& intent, const QString& answer) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    intent.replied = true;
    {
        Memory& m = memory();
        std::lock_guard lock(m.mutex);
        m.repliedHere.insert(intent.id);
    }
    try {
        WriteLog(QStringList{kReply, intent.id, clean(intent.what), QStringLiteral("流水号=") + clean(intent.serial),
                             clean(answer)}
                     .join(u'|'));
    } catch (const kv::Error& e) {
        toErrorLog(e);
    }
}

void notSent(Intent& intent, const QString& reason) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    try {
        writeCompletion(intent, QStringLiteral("未发送：") + reason);
    } catch (const kv::Error& e) {
        // Nothing reached the centre: the intent left open is the safe side.
        toErrorLog(e);
    }
    intent.id.clear();
}

void complete(const Intent& intent, const QString& outcome) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    try {
        writeCompletion(intent, outcome);
    } catch (const kv::Error& e) {
        tellCompletionLost(intent, e);
    }
}

void recorded(const Intent& intent, const QString& outcome) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    try {
        writeCompletion(intent, outcome.isEmpty() ? QStringLiteral("已记录") : outcome);
        const QDateTime now = QDateTime::currentDateTime();
        for (const Intent& i : scanned())
            if (sameCall(i, intent) && !inFlight(i, now))
                writeCompletion(i, QStringLiteral("由%1关闭：同一%2（流水号：%3）已完成并记录").arg(intent.id, intent.what, intent.serial));
    } catch (const kv::Error& e) {
        tellCompletionLost(intent, e);
    }
}

bool logAccepted(const QString& text, const QString& serial) {
    try {
        WriteLog(text);
        return true;
    } catch (const kv::Error& e) {
        toErrorLog(e);
        ui::MsgBox(QStringLiteral("医保中心已受理交易（流水号：%1），业务日志无法写入：%2\r\n医院的记录照常写入，请通知系统管理员。")
                       .arg(serial, e.description()),
                   ui::vbExclamation, gstrSysName);
        return false;
    }
}

std::vector<Intent> rescan() { return rescanAll().open; }

Findings rescanAll() {
    const Timed timed;
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    scan(m);
    Findings f = m.found;
    f.open = notInFlight(f.open);
    return f;
}

std::vector<Intent> openFor(long long checkout, long long patient, long long stay) {
    const Timed timed;
    std::vector<Intent> out;
    for (Intent& i : scanned()) {
        const bool match = checkout != 0 ? i.checkout == checkout
                           : stay != 0   ? i.stay == stay && i.patient == patient
                                         : patient != 0 && i.checkout == 0 && i.stay == 0 && i.patient == patient;
        if (match) out.push_back(std::move(i));
    }
    return notInFlight(out);
}

bool inFlight(const Intent& i, const QDateTime& now) {
    if (i.torn || i.replied || i.pid == 0 || i.host.isEmpty()) return false;
    const QDateTime written = QDateTime::fromString(i.time, kTimeFormat);
    // Older than the time, or dated further ahead than it (a clock set back).
    if (!written.isValid() || written.addSecs(kInFlightSeconds) < now || now.addSecs(kInFlightSeconds) < written)
        return false;
    if (i.host != currentProcess().host) return true;  // another machine's process cannot be looked at
    return isRunning(ProcessIdentity{i.host, i.pid, i.processStart});
}

QString describe(const Intent& i) {
    QString where;
    if (i.checkout != 0) where += QStringLiteral("结帐ID %1，").arg(i.checkout);
    if (i.patient != 0) where += QStringLiteral("病人ID %1，").arg(i.patient);
    if (i.stay != 0) where += QStringLiteral("主页ID %1，").arg(i.stay);
    QString text = QStringLiteral("%1 %2：%3流水号 %4%5")
                       .arg(i.time, i.what, where, i.serial.isEmpty() ? QStringLiteral("（调用前未知）") : i.serial,
                            i.amounts.isEmpty() ? QString() : QStringLiteral("，金额 ") + i.amounts) +
                   (i.details.isEmpty() ? QString() : QStringLiteral("，明细ID ") + i.details);
    if (i.torn) text += QStringLiteral("（该记录写入中断，以上为其中已写入的内容）");
    if (!i.cut.isEmpty()) text += QStringLiteral("；写入中断的记录：") + i.cut.join(QStringLiteral("；"));
    return text;
}

QString describe(const TornLine& t) {
    return QStringLiteral("业务日志 %1 第%2行写入中断，记录不完整：%3")
        .arg(t.file, QString::number(t.line), t.text);
}

QString remedy(const Intent& i) {
    // Kinds whose remedy is not the centre's: what the operator does about
    // an open one.
    struct Kind {
        QString what;
        QString remedy;
    };
    static const std::vector<Kind> kinds{
        {QStringLiteral("农合费用上传"),
         QStringLiteral("农合可能已经收到这批明细，而医院仍记为未上传。下次上传该病人本次住院的费用时会重新发送这些明细，"
                        "农合按明细ID替换，不会重复。")},
        {QStringLiteral("农合明细清空"),
         QStringLiteral("农合可能已经删除了该次住院已上传的明细，而医院的上传标记没有改变。请按流水号再次清空上传明细"
                        "（再次清空是安全的），然后重新上传。")},
        {QStringLiteral("农合测试上传"),
         QStringLiteral("测试客户端可能已经向农合上传了该次住院的明细，与医院的上传标记不符。请按流水号清空上传明细，"
                        "然后重新上传。")},
    };
    for (const Kind& k : kinds)
        if (k.what == i.what) return k.remedy;
    return QStringLiteral("医保中心可能已经受理该交易而医院没有记录。请按流水号（未知时按病人和日期）"
                          "向医保中心查询该%1是否已完成，核对医院的结算记录后再处理。")
        .arg(i.what);
}

void setRecordCheck(RecordCheck check) {
    std::lock_guard lock(recordCheckMutex);
    recordCheck() = std::move(check);
}

void report(const std::vector<Intent>& open) { report(Findings{open, {}, {}}); }

void report(const Findings& findings) {
    auto tell = [](const QString& text) {
        toErrorLog(kv::Error(text, -1, QStringLiteral("医保交易核对")));
        ui::MsgBox(text, ui::vbExclamation, gstrSysName);
    };
    for (const QString& file : findings.unreadable)
        tell(QStringLiteral("业务日志文件无法读取：%1\r\n其中可能记有未完成的医保交易。请系统管理员恢复该文件的读取后重新启动，"
                            "核对其中的医保交易。")
                 .arg(file));
    RecordCheck check;
    {
        std::lock_guard lock(recordCheckMutex);
        check = recordCheck();
    }
    for (const Intent& i : findings.open) {
        QString known;
        try {
            if (check && !i.id.isEmpty()) known = check(i);
        } catch (const kv::Error& e) {
            toErrorLog(e);  // the records could not be read: the intent is told
        }
        if (!known.isEmpty()) {
            complete(i, known);
            continue;
        }
        tell(QStringLiteral("发现未完成的医保交易：") + describe(i) + QStringLiteral("\r\n") + remedy(i));
    }
    for (const TornLine& t : findings.torn)
        if (!t.ofIntent)
            tell(describe(t) + QStringLiteral("\r\n无法判断它属于哪一笔医保交易；请按其中的内容向医保中心核对。"));
}

double secondsSpent() { return double(spentNs.load()) / 1e9; }

void forget() {
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.folder.clear();
    m.files.clear();
    m.folderError.clear();
    m.found = Findings{};
    m.repliedHere.clear();
}

}  // namespace kv::journal
