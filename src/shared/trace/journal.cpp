#include "journal.h"

#include "businesslog.h"
#include "doubts.h"
#include "journalpass.h"
#include "journalread.h"
#include "journalscan.h"
#include "shared/globals.h"
#include "shared/texthelpers.h"

#include "platform/comlib/comlib.h"
#include "platform/core/error.h"
#include "platform/core/process.h"
#include "platform/ui/messages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace kv::journal {
namespace {

using detail::kDoneKind;
using detail::kIntentKind;
using detail::kReplyKind;
using detail::kTimeFormat;

// What the trace has read of the business log, and what this process
// knows beyond it.  Shared by every thread of the process.
struct Memory {
    std::mutex mutex;
    // Intents of this process whose call has returned, the reply line
    // written or not (a log that failed after the acceptance); forgotten
    // once completed.
    QSet<QString> repliedHere;
    // The same, with the thread that made the call and when it returned.
    struct Returned {
        std::thread::id thread;
        qint64 at = 0;  // milliseconds since 1970
    };
    QHash<QString, Returned> returnedHere;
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
    return QStringList{kIntentKind,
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
           (i.databaseRecord ? QStringLiteral("|待核=1") : QString()) +
           (i.details.isEmpty() ? QString() : QStringLiteral("|明细ID=") + clean(i.details)) +
           (i.insuranceClass == 0 ? QString() : QStringLiteral("|险类=%1").arg(i.insuranceClass)) +
           (i.insuranceNo.isEmpty() ? QString() : QStringLiteral("|医保号=") + clean(i.insuranceNo)) +
           (i.bigClass.isEmpty() ? QString() : QStringLiteral("|大类=") + clean(i.bigClass)) +
           (i.bills.isEmpty() ? QString() : QStringLiteral("|票据=") + clean(i.bills));
}

std::vector<Intent> notInFlight(const std::vector<Intent>& open) {
    if (open.empty()) return {};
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

// The centre's calls.  Their replies and completions are appended without a
// flush: one lost in a crash leaves its intent open (the safe side), and
// the hospital's records close a settlement or reversal whose completion
// was lost.  The outcomes of every other kind (the rural scheme's upload
// and clearing) no hospital record can close: they are flushed too.
bool ofTheCentre(const QString& what) {
    static const QSet<QString> kinds{QStringLiteral("门诊登记"), QStringLiteral("门诊结算"),     QStringLiteral("门诊冲销"),
                                     QStringLiteral("入院登记"), QStringLiteral("入院登记撤销"), QStringLiteral("住院结算"),
                                     QStringLiteral("住院结算冲销")};
    return kinds.contains(what);
}

// Writes a reply or completion line of a call; raises when not written.
void writeOutcome(const QString& what, const QString& line) {
    if (ofTheCentre(what))
        WriteLog(line);
    else
        businesslog::appendSynced(line);
}

// The local time of `ms` (milliseconds since 1970) as the trace's lines
// write it (kTimeFormat) and, when asked, as an intent's id begins it
// ("yyyyMMddHHmmsszzz").  The texts of a second are worked out once: a
// local time only ever changes its offset at a whole second.
QString timeText(qint64 ms, QString* idStem = nullptr) {
    struct Second {
        qint64 second = -1;
        QString text, compact;
    };
    thread_local Second last;
    const qint64 second = ms / 1000;
    if (second != last.second) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(second * 1000);
        last = {second, t.toString(kTimeFormat), t.toString(QStringLiteral("yyyyMMddHHmmss"))};
    }
    if (idStem) *idStem = last.compact + QString::number(ms % 1000).rightJustified(3, u'0');
    return last.text;
}

QString newId(const QString& stem, long long pid) {
    static std::atomic<unsigned> counter{0};
    return QStringLiteral("%1-%2-%3").arg(stem, QString::number(pid), QString::number(++counter));
}

}  // namespace

void begin(Intent& intent) {
    const Timed timed;
    const ProcessIdentity me = currentProcess();
    QString stem;
    intent.time = timeText(QDateTime::currentMSecsSinceEpoch(), &stem);
    intent.id = newId(stem, me.pid);
    intent.host = me.host;
    intent.pid = me.pid;
    intent.processStart = me.started;
    intent.replied = false;
    intent.databaseRecord = doubts::recordsKind(intent.what) && doubts::connected();
    try {
        businesslog::appendSynced(intentLine(intent));  // raises: the call does not go on
        // Every machine sees the call from now on, until its completion.
        if (intent.databaseRecord) doubts::write(intent);
    } catch (const kv::Error& e) {
        // Part of the line may have been written: the refusal closes it
        // when it can still be logged.
        try {
            writeOutcome(intent.what, QStringList{kDoneKind, intent.id, clean(intent.what),
                                                  clean(QStringLiteral("未发送：") + e.description())}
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

bool start(Intent& intent, const std::function<void()>& beforeTell) {
    try {
        begin(intent);
        return true;
    } catch (const kv::Error& e) {
        if (beforeTell) beforeTell();
        toErrorLog(e);
        ui::MsgBox(e.source() == QString::fromUtf8(doubts::kSource)
                       ? QStringLiteral("%1没有执行：%2").arg(kindText(intent), e.description())
                       : QStringLiteral("业务日志无法写入，%1没有执行：%2").arg(kindText(intent), e.description()),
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
    writeOutcome(intent.what, QStringList{kDoneKind, intent.id, clean(intent.what), clean(outcome)}.join(u'|'));
    if (doubts::recordsKind(intent.what)) doubts::remove(intent.id);
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.repliedHere.remove(intent.id);
    m.returnedHere.remove(intent.id);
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
    return detail::scanFolder(m.repliedHere).open;
}

}  // namespace

void replied(Intent& intent, const QString& answer) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    intent.replied = true;
    intent.repliedAt = timeText(now);
    {
        Memory& m = memory();
        std::lock_guard lock(m.mutex);
        m.repliedHere.insert(intent.id);
        m.returnedHere.insert(intent.id, Memory::Returned{std::this_thread::get_id(), now});
    }
    try {
        writeOutcome(intent.what, QStringList{kReplyKind, intent.id, clean(intent.what),
                                              QStringLiteral("流水号=") + clean(intent.serial),
                                              clean(answer) + QStringLiteral("；时间=") + intent.repliedAt}
                                      .join(u'|'));
    } catch (const kv::Error& e) {
        toErrorLog(e);
    }
    if (doubts::recordsKind(intent.what)) doubts::replied(intent, answer);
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

void completeIfOpen(const Intent& intent, const QString& outcome) {
    if (intent.id.isEmpty()) return;
    bool open = true;
    try {
        open = stillOpen(intent);
    } catch (const kv::Error& e) {
        toErrorLog(e);  // not read: completed, as before the look
    }
    if (open) complete(intent, outcome);
}

void recorded(const Intent& intent, const QString& outcome) {
    if (intent.id.isEmpty()) return;
    const Timed timed;
    try {
        writeCompletion(intent, outcome.isEmpty() ? QStringLiteral("已记录") : outcome);
        for (const Intent& i : scanned())
            if (sameCall(i, intent) && !inFlight(i, QDateTime::currentDateTime()))
                writeCompletion(i, QStringLiteral("由%1关闭：同一%2（流水号：%3）已完成并记录").arg(intent.id, intent.what, intent.serial));
    } catch (const kv::Error& e) {
        tellCompletionLost(intent, e);
    }
}

bool logAccepted(const QString& text, const QString& serial, const std::function<void()>& beforeTell) {
    try {
        WriteLog(text);
        return true;
    } catch (const kv::Error& e) {
        if (beforeTell) beforeTell();
        toErrorLog(e);
        ui::MsgBox(QStringLiteral("医保中心已受理交易（流水号：%1），业务日志无法写入：%2\r\n医院的记录照常写入，请通知系统管理员。")
                       .arg(serial, e.description()),
                   ui::vbExclamation, gstrSysName);
        return false;
    }
}

QString recordedAnswer(const Intent& intent) {
    if (intent.id.isEmpty()) return QString();
    const Timed timed;
    if (std::optional<QString> read = detail::answerFromReading(intent)) return *read;
    // The reply follows its intent: in the intent's day file or a later one
    // (a call across midnight, a clock set back).
    const QDate from = QDateTime::fromString(intent.time, kTimeFormat).date();
    const QByteArray head = (kReplyKind + u'|' + clean(intent.id) + u'|').toUtf8();
    QString answer;
    const QDir dir(businesslog::folder());
    QStringList names = dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QDate day = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid() || (from.isValid() && day < from)) continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        for (qsizetype at = bytes.indexOf(head); at >= 0; at = bytes.indexOf(head, at + 1)) {
            const qsizetype end = bytes.indexOf("\r\n", at);
            if (end < 0) break;  // a line not ended: torn
            const QStringList fields = QString::fromUtf8(bytes.mid(at, end - at)).split(u'|');
            if (fields.size() != 5) continue;
            answer = detail::answerWithoutTime(fields[4]);
        }
    }
    return answer;
}

QString closingOutcome(const Intent& intent) {
    if (intent.id.isEmpty()) return QString();
    const Timed timed;
    // The completion follows its intent: in the intent's day file or a later
    // one.  The first whole one closed it.
    const QDate from = QDateTime::fromString(intent.time, kTimeFormat).date();
    const QByteArray head = (kDoneKind + u'|' + clean(intent.id) + u'|').toUtf8();
    const QDir dir(businesslog::folder());
    const QStringList names = dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QDate day = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid() || (from.isValid() && day < from)) continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        for (qsizetype at = bytes.indexOf(head); at >= 0; at = bytes.indexOf(head, at + 1)) {
            if (at > 0 && bytes.at(at - 1) != '\n') continue;  // inside another line
            const qsizetype end = bytes.indexOf("\r\n", at);
            if (end < 0) break;  // a line not ended: torn
            const QStringList fields = QString::fromUtf8(bytes.mid(at, end - at)).split(u'|');
            if (fields.size() != 4) continue;
            return fields[3];
        }
    }
    return QString();
}

void closeByHand(const Intent& intent, const QString& by, const QString& note) {
    closeByHandAt(intent, QStringLiteral("操作员=%1，时间=%2，说明=%3")
                              .arg(by, QDateTime::currentDateTime().toString(kTimeFormat), note));
}

void closeByHandAt(const Intent& intent, const QString& hand) {
    const QString outcome = QString::fromUtf8(kClosedByHand) + QStringLiteral("：") + hand;
    businesslog::appendSynced(
        QStringList{kDoneKind, intent.id, clean(intent.what), clean(outcome)}.join(u'|'));
    if (doubts::recordsKind(intent.what)) doubts::remove(intent.id);
    Memory& m = memory();
    std::lock_guard lock(m.mutex);
    m.repliedHere.remove(intent.id);
    m.returnedHere.remove(intent.id);
}

std::vector<Intent> rescan() { return rescanAll().open; }

Findings rescanAll() {
    const Timed timed;
    Findings f;
    {
        Memory& m = memory();
        std::lock_guard lock(m.mutex);
        f = detail::scanFolder(m.repliedHere);
    }
    f.open = notInFlight(f.open);
    return f;
}

std::vector<Intent> openFor(long long checkout, long long patient, long long stay, bool withInFlight) {
    const Timed timed;
    std::vector<Intent> out;
    for (Intent& i : scanned()) {
        const bool match = checkout != 0 ? i.checkout == checkout
                           : stay != 0   ? i.stay == stay && i.patient == patient
                                         : patient != 0 && i.checkout == 0 && i.stay == 0 && i.patient == patient;
        if (match) out.push_back(std::move(i));
    }
    return withInFlight ? out : notInFlight(out);
}

bool stillOpen(const Intent& intent) {
    if (intent.id.isEmpty()) return false;
    const Timed timed;
    const std::vector<Intent> open = scanned();
    return std::any_of(open.begin(), open.end(), [&](const Intent& i) { return i.id == intent.id; });
}

QHash<QString, Intent> openEntries(bool* readWhole) {
    const Timed timed;
    Findings found;
    {
        Memory& m = memory();
        std::lock_guard lock(m.mutex);
        found = detail::scanFolder(m.repliedHere);
    }
    if (readWhole) *readWhole = found.unreadable.isEmpty();
    QHash<QString, Intent> byId;
    for (Intent& i : found.open) byId.insert(i.id, std::move(i));
    return byId;
}

std::vector<Intent> openNaming(const QString& details) {
    const Timed timed;
    std::vector<Intent> out;
    for (Intent& i : scanned())
        if (i.details == details) out.push_back(std::move(i));
    return out;
}

namespace {
// Whether `at` lies within `seconds` before `now` (not older, and not dated
// further ahead than that: a clock set back).
bool within(const QDateTime& at, const QDateTime& now, int seconds) {
    return at.isValid() && now <= at.addSecs(seconds) && at <= now.addSecs(seconds);
}
}  // namespace

bool inFlight(const Intent& i, const QDateTime& now) {
    if (i.torn || i.pid == 0 || i.host.isEmpty()) return false;
    const ProcessIdentity me = currentProcess();
    if (i.replied && i.host == me.host && i.pid == me.pid && i.processStart == me.started) {
        // This process's own call: in flight to another thread only, while
        // the thread that made it may still write the hospital's side.
        Memory& m = memory();
        std::lock_guard lock(m.mutex);
        const auto r = m.returnedHere.constFind(i.id);
        return r != m.returnedHere.constEnd() && r->thread != std::this_thread::get_id() &&
               within(QDateTime::fromMSecsSinceEpoch(r->at), now, kReplyGraceSeconds);
    }
    if (i.replied) {
        if (!within(QDateTime::fromString(i.repliedAt, kTimeFormat), now, kReplyGraceSeconds)) return false;
    } else if (!within(QDateTime::fromString(i.time, kTimeFormat), now, kInFlightSeconds)) {
        return false;
    }
    if (i.host != me.host) return true;  // another machine's process cannot be looked at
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
                   (i.details.isEmpty() ? QString() : QStringLiteral("，明细ID ") + i.details) +
                   (i.insuranceNo.isEmpty() ? QString() : QStringLiteral("，医保号 ") + i.insuranceNo) +
                   (i.insuranceClass == 0 ? QString() : QStringLiteral("，险类 %1").arg(i.insuranceClass)) +
                   (i.bigClass.isEmpty() ? QString() : QStringLiteral("，大类 ") + i.bigClass);
    if (i.torn) text += QStringLiteral("（该记录写入中断，以上为其中已写入的内容）");
    if (!i.closable.isEmpty())
        text += QStringLiteral("【可关闭：%1；业务日志无法写入，未能关闭】").arg(i.closable);
    if (!i.cut.isEmpty()) text += QStringLiteral("；写入中断的记录：") + i.cut.join(QStringLiteral("；"));
    return text;
}

QString describe(const TornLine& t) {
    return QStringLiteral("业务日志 %1 第%2行写入中断，记录不完整：%3")
        .arg(t.file, QString::number(t.line), t.text);
}

namespace {
// Checks a family registers for its kinds of entry (a proof, an
// unclosable check), read by any thread.
class ChecksByKind {
public:
    void set(const QString& what, std::function<QString(const Intent&)> check) {
        std::lock_guard lock(mutex_);
        if (check)
            byKind_.insert(what, std::move(check));
        else
            byKind_.remove(what);
    }
    std::function<QString(const Intent&)> of(const QString& what) const {
        std::lock_guard lock(mutex_);
        return byKind_.value(what);
    }
    QSet<QString> kinds() const {
        std::lock_guard lock(mutex_);
        QSet<QString> out;
        for (auto k = byKind_.keyBegin(); k != byKind_.keyEnd(); ++k) out.insert(*k);
        return out;
    }

private:
    mutable std::mutex mutex_;
    QHash<QString, std::function<QString(const Intent&)>> byKind_;
};

ChecksByKind& unclosables() {
    static ChecksByKind checks;
    return checks;
}

QString familyUnclosable(const Intent& i) {
    const Unclosable check = unclosables().of(i.what);
    try {
        if (check) return check(i);
    } catch (const kv::Error& e) {
        toErrorLog(e);  // not read: the usual remedy
    }
    return QString();
}
}  // namespace

const QString kCloseByHandRemedy = QStringLiteral("核对无误后请用 kvhost intents --close 关闭。");

void setUnclosable(const QString& what, Unclosable check) { unclosables().set(what, std::move(check)); }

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
        {QStringLiteral("项目匹配上传"),
         QStringLiteral("医保中心可能已经保存了该收费细目（明细ID）的对码，而医院没有保存。请在保险项目窗口核对该项目的"
                        "医保编码后重新保存，中心按项目替换对码。")},
        {QStringLiteral("项目匹配取消"),
         QStringLiteral("医保中心可能已经取消了该收费细目（明细ID）的对码，而医院仍保存着它。请在保险项目窗口再次删除"
                        "该项目的对码并保存，或重新上传该对码。")},
        {QStringLiteral("农合病种对码上传"),
         QStringLiteral("农合可能已经收到这批病种对码（明细ID为疾病ID），而医院的对照日志仍保留着它们。下次修改上传时会"
                        "重新发送，农合按疾病编码替换。")},
        {QStringLiteral("农合病种对码删除"),
         QStringLiteral("农合可能已经删除了这批病种对码（明细ID为疾病ID），而医院的对照日志仍保留着它们。下次修改上传时会"
                        "重新发送删除。")},
        {QStringLiteral("农合测试上传"),
         QStringLiteral("测试客户端可能已经向农合上传了该次住院的明细，与医院的上传标记不符。请按流水号清空上传明细，"
                        "然后重新上传。")},
    };
    // An entry no later work closes leads with the close by hand: an item
    // match entry written without its class or big class (by an earlier
    // build) is not closed by a later save, which may be of another class,
    // or of another big class the scheme keeps apart; a change batch
    // written without its class is sent again by no change upload (each
    // sends its own class's log), and neither is one whose family says so
    // (a hospital disease deleted since: no change upload reads its entries).
    const bool match = i.what == QStringLiteral("项目匹配上传") || i.what == QStringLiteral("项目匹配取消");
    const bool batch = i.what == QStringLiteral("农合病种对码上传") || i.what == QStringLiteral("农合病种对码删除");
    QString unclosable;
    if (match && (i.insuranceClass == 0 || i.bigClass.isEmpty()))
        unclosable = (i.insuranceClass == 0 ? QStringLiteral("该记录未记险类") : QStringLiteral("该记录未记医保大类")) +
                     QStringLiteral("，保存后不会自动关闭");
    else if (batch && i.insuranceClass == 0)
        unclosable = QStringLiteral("该记录未记险类，修改上传不会再发送它");
    else
        unclosable = familyUnclosable(i);
    for (const Kind& k : kinds)
        if (k.what == i.what)
            return unclosable.isEmpty() ? k.remedy
                                        : unclosable + QStringLiteral("：") + kCloseByHandRemedy + QStringLiteral("（") +
                                              k.remedy + QStringLiteral("）");
    return QStringLiteral("医保中心可能已经受理该交易而医院没有记录。请按流水号（未知时按病人和日期）"
                          "向医保中心查询该%1是否已完成，核对医院的结算记录后再处理。")
        .arg(i.what);
}

void setRecordCheck(RecordCheck check) {
    std::lock_guard lock(recordCheckMutex);
    recordCheck() = std::move(check);
}

bool closedByRecords(const Intent& i) {
    RecordCheck check;
    {
        std::lock_guard lock(recordCheckMutex);
        check = recordCheck();
    }
    QString known;
    try {
        if (check && !i.id.isEmpty()) known = check(i);
    } catch (const kv::Error& e) {
        toErrorLog(e);  // the records could not be read: the intent stays open
    }
    if (known.isEmpty()) return false;
    complete(i, known);
    return true;
}

namespace {
ChecksByKind& proofs() {
    static ChecksByKind checks;
    return checks;
}
}  // namespace

void setProof(const QString& what, Proof proof) { proofs().set(what, std::move(proof)); }

QString provenOutcome(const Intent& i) {
    if (i.id.isEmpty()) return QString();
    RecordCheck check;
    {
        std::lock_guard lock(recordCheckMutex);
        check = recordCheck();
    }
    const Proof proof = proofs().of(i.what);
    try {
        if (check)
            if (QString known = check(i); !known.isEmpty()) return known;
        if (proof) return proof(i);
    } catch (const kv::Error& e) {
        toErrorLog(e);  // what proves it could not be read: the entry stays listed
    }
    return QString();
}

std::vector<Intent> closeProven(const std::vector<Intent>& open) {
    std::vector<Intent> listed;
    const QDateTime now = QDateTime::currentDateTime();
    // The entries a proof is asked about, and the day the log is read from
    // for all of them at once: the day before the oldest one's (its file is
    // named by its writer's date), or the scan's first day.
    const QSet<QString> proved = proofs().kinds();
    QDate from;
    for (const Intent& i : open) {
        if (i.id.isEmpty() || !proved.contains(i.what) || inFlight(i, now)) continue;
        const QDate start = detail::firstDayAfter(i);
        if (!from.isValid() || start < from) from = start;
    }
    const detail::ProofReading reading(from);
    for (const Intent& i : open) {
        const QString outcome = inFlight(i, now) ? QString() : provenOutcome(i);
        if (!outcome.isEmpty()) {
            const Timed timed;
            try {
                writeCompletion(i, outcome);
                continue;
            } catch (const kv::Error& e) {
                toErrorLog(e);  // listed as closable: the next reading closes it
                listed.push_back(i);
                listed.back().closable = outcome;
                continue;
            }
        }
        listed.push_back(i);
    }
    return listed;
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
    for (const Intent& i : closeProven(findings.open)) {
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
    detail::forgetScan();
    m.repliedHere.clear();
    m.returnedHere.clear();
}

}  // namespace kv::journal
