/*
 * Keeps the host table's in-doubt rows on gcnOracle. write inserts a row when an intent begins;
 * replied and remove change or delete it through changeNoWait, which takes the table lock with
 * NOWAIT and hands a failed change to the kept-removals list for retry. all reads every row into
 * Records. standing checks those rows against this machine's business log, read once through
 * OwnLog: it drops rows whose entries are closed and copies the log's reply into rows that are
 * still open. closeByHand marks a row closed, or closes the entry in the log itself when this
 * machine holds it open.
 */
#include "doubts.h"

#include "businesslog.h"
#include "journalscan.h"
#include "keptremovals.h"
#include "shared/database.h"
#include "shared/globals.h"

#include "platform/comlib/comlib.h"
#include "platform/core/error.h"
#include "platform/core/process.h"
#include "platform/hostdb/unitofwork.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QSet>
#include <atomic>
#include <chrono>
#include <functional>

namespace kv::doubts {
namespace {

std::atomic<long long> spentNs{0};
// Adds the time spent in its scope to spentNs when destroyed, also when an exception leaves the
// scope; secondsSpent reports the total.
struct Timed {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Timed() {
        spentNs += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    }
};

QString table() { return QString::fromUtf8(kTable); }

thread_local bool tWriting = false;
// Saves the earlier flag and restores it, so a nested scope cannot clear it while an outer unit is
// still writing.
struct Writing {
    bool before = tWriting;
    Writing() { tWriting = true; }
    ~Writing() { tWriting = before; }
};

// Binds positional parameters named PAR0, PAR1 and so on; text(2, "abc") gives PAR2 sized 3.
// Numbers go as 18-digit numerics.
Parameter text(int at, const QString& value) {
    return Parameter{QStringLiteral("PAR%1").arg(at), ado::adVarChar, int(value.size()), Variant(value)};
}
Parameter number(int at, long long value) {
    return Parameter{QStringLiteral("PAR%1").arg(at), ado::adVarNumeric, 18, Variant(qlonglong(value))};
}

// Makes e the current error, makes sure the service components exist, then saves it to the error
// log.
void toErrorLog(const kv::Error& e) {
    comlib::setCurrentError(e);
    CreateServiceComponents();
    gobjComLib->SaveErrLog();
}

// Absolute and cleaned, so it compares as text with the log column that write stored in the same
// form.
QString thisLog() { return QDir::cleanPath(QDir(businesslog::folder()).absolutePath()); }

// The object a call is about, in the claims' families.
std::pair<QString, QString> objectOf(const journal::Intent& i) {
    static const QSet<QString> stays{QStringLiteral("入院登记"), QStringLiteral("入院登记撤销")};
    static const QSet<QString> fees{QStringLiteral("农合明细清空"), QStringLiteral("农合测试上传")};
    // Fee clearing, test uploads, admissions and any call without a checkout use the stay key:
    // patient 12, stay 3 gives "12|3". Other calls use the checkout ID.
    const QString stayKey = QString::number(i.patient) + u'|' + QString::number(i.stay);
    if (fees.contains(i.what)) return {QStringLiteral("费用明细"), stayKey};
    if (stays.contains(i.what) || i.checkout == 0) return {QStringLiteral("住院"), stayKey};
    return {QStringLiteral("结帐单"), QString::number(i.checkout)};
}

// Whether an answer "状态=<s>；返回=<data>" says the centre accepted: its
// status reads as the number 1.
bool acceptance(const QString& answer) {
    // "状态=1；返回=x" yields status text "1", which reads as 1.0 and is accepted; a missing separator,
    // or a status that is not a number, is not.
    const QString statusKey = QStringLiteral("状态="), dataKey = QStringLiteral("；返回=");
    if (!answer.startsWith(statusKey)) return false;
    const qsizetype at = answer.indexOf(dataKey);
    if (at < 0) return false;
    bool ok = false;
    const double status = answer.mid(statusKey.size(), at - statusKey.size()).trimmed().toDouble(&ok);
    return ok && status == 1.0;
}

using Change = std::function<void(Connection&)>;

// The entry is captured by value, because a kept retry can run the closure after the caller has
// returned.
Change deleteRow(const QString& entry) {
    return [entry](Connection& cn) {
        static const QString sql = QStringLiteral("delete from ") + table() + QStringLiteral(" where 业务日志项=?");
        cn.execute(sql, {text(0, entry)});
    };
}

// A change without waiting: the table's lock taken with NOWAIT, so it
// fails at once while another program holds the write lock.  Inside a
// transaction the caller holds, it goes with that transaction.
bool changeNoWait(const ConnectionPtr& cn, const Change& change) {
    const Writing writing;
    try {
        // No lock statement and no unit of its own here.
        if (cn->holdsWriteTransaction()) {
            change(*cn);
            return true;
        }
        static const QString lock =
            QStringLiteral("lock table ") + table() + QStringLiteral(" in exclusive mode nowait");
        cn->execute(lock);
        UnitOfWork unit(cn);
        change(*cn);
        unit.commit();
        return true;
    } catch (const kv::Error&) {
        try {
            if (cn->transactionLevel() == 0 && cn->holdsWriteTransaction()) cn->execute(QStringLiteral("rollback"));
        } catch (const kv::Error&) {
        }
    }
    return false;
}

// The column order fixes the indexes rowsOf reads. 秒数 is the row's age on the database clock:
// (sysdate minus time) in days times 86400, rounded. A row stamped 90 seconds ago gives 90.
constexpr const char* kColumns =
    "select 业务日志项,对象类别,对象,交易,结帐ID,病人ID,主页ID,票据,流水号,主机,日志,进程,进程启动,状态,已应答,时间,核对,"
    "round((sysdate-to_date(时间,'yyyy-mm-dd hh24:mi:ss'))*86400) as 秒数 from ";

// Null fields read as empty text or 0, and a null age stays unset. Bills split on commas with
// empty parts dropped. replied holds only when the column reads exactly "1".
std::vector<Record> rowsOf(const RecordsetPtr& rs) {
    std::vector<Record> rows;
    if (!rs->eof()) rs->moveFirst();
    while (!rs->eof()) {
        const auto textOf = [&](int field) {
            const Variant v = rs->value(field);
            return v.isNothing() ? QString() : v.toText();
        };
        const auto numberOf = [&](int field) {
            const Variant v = rs->value(field);
            return v.isNothing() ? 0LL : (long long)v.toLong();
        };
        Record r;
        r.entry = textOf(0);
        r.family = textOf(1);
        r.key = textOf(2);
        r.what = textOf(3);
        r.checkout = numberOf(4);
        r.patient = numberOf(5);
        r.stay = numberOf(6);
        r.bills = textOf(7).split(u',', Qt::SkipEmptyParts);
        r.serial = textOf(8);
        r.host = textOf(9);
        r.log = textOf(10);
        r.pid = numberOf(11);
        r.processStart = textOf(12);
        r.state = textOf(13);
        r.replied = textOf(14) == QLatin1String("1");
        r.time = textOf(15);
        r.handNote = textOf(16);
        if (!rs->value(17).isNothing()) r.ageSeconds = rs->value(17).toLong();
        rows.push_back(std::move(r));
        rs->moveNext();
    }
    return rows;
}

}  // namespace

bool connected() { return gcnOracle && gcnOracle->isOpen(); }

// Same host as this process and the same cleaned log folder.
bool Record::ownLog() const { return host == currentProcess().host && log == thisLog(); }

journal::Intent Record::intent() const {
    // An entry read from this machine's log takes precedence over the row.
    if (logged) return *logged;
    journal::Intent i;
    i.id = entry;
    i.what = what;
    i.checkout = checkout;
    i.patient = patient;
    i.stay = stay;
    i.serial = serial;
    i.bills = bills.join(u',');
    i.host = host;
    i.pid = pid;
    i.processStart = processStart;
    i.replied = replied;
    // Its age on the database's clock, as a time on this machine's.
    const QString at = ageSeconds ? QDateTime::currentDateTime().addSecs(-*ageSeconds).toString(journal::detail::kTimeFormat)
                                  : QString();
    // The reply update restamps the row's time, so a replied row's age dates the reply. Example:
    // an unreplied row 30 seconds old gets time now minus 30 s and an empty repliedAt.
    i.time = replied ? QString() : at;
    i.repliedAt = replied ? at : QString();
    return i;
}

bool recordsKind(const QString& what) {
    static const QSet<QString> kinds{
        QStringLiteral("门诊结算"),     QStringLiteral("门诊冲销"),   QStringLiteral("住院结算"),
        QStringLiteral("住院结算冲销"), QStringLiteral("入院登记"),   QStringLiteral("入院登记撤销"),
        QStringLiteral("农合明细清空"), QStringLiteral("农合测试上传"),
    };
    return kinds.contains(what);
}

// Does nothing without an open connection.
void write(const journal::Intent& i) {
    if (!connected()) return;
    const Timed timed;
    // Kept changes are retried first on this thread's connection, before the new insert.
    removeKept();
    const ProcessIdentity me = currentProcess();
    const auto [family, key] = objectOf(i);
    static const QString sql =
        QStringLiteral("insert into ") + table() +
        QStringLiteral(" (业务日志项,对象类别,对象,交易,结帐ID,病人ID,主页ID,票据,流水号,主机,日志,进程,进程启动,状态,已应答,时间)"
                       " values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,'0',to_char(sysdate,'yyyy-mm-dd hh24:mi:ss'))");
    const Writing writing;
    try {
        // Unlike replied and remove, the insert waits for locks and raises. Errors are rewrapped
        // with source kSource, which journal::start uses to word its message.
        UnitOfWork unit(gcnOracle);
        gcnOracle->execute(sql, {text(0, i.id), text(1, family), text(2, key), text(3, i.what), number(4, i.checkout),
                                 number(5, i.patient), number(6, i.stay), text(7, i.bills), text(8, i.serial),
                                 text(9, me.host), text(10, thisLog()), number(11, me.pid), text(12, me.started),
                                 text(13, QString::fromUtf8(kOutcomeUnknown))});
        unit.commit();
    } catch (const kv::Error& e) {
        throw kv::Error(QStringLiteral("医保交易待核记录无法写入数据库：") + e.description(), e.number(),
                        QString::fromUtf8(kSource));
    }
}

namespace {
// Tries `change` now without waiting; kept for the process's retries when
// it fails.
void keepTrying(Change change) {
    // The kept Removal retries the same closure through changeNoWait on whichever connection runs
    // it. kRecords tags it, so keptCount counts only these.
    if (changeNoWait(gcnOracle, change)) return;
    callclaims::kept::keep(callclaims::kept::Removal{
        gcnOracle, gcnOracle->reach(), [change](const ConnectionPtr& cn) { return changeNoWait(cn, change); },
        QString::fromUtf8(callclaims::kept::kRecords)});
}
}  // namespace

void replied(const journal::Intent& i, const QString& answer) {
    if (!connected() || i.id.isEmpty()) return;
    const Timed timed;
    // Values are copied out of the intent for the closure, which may run later. The update sets
    // 已应答 to '1' and stamps the reply time.
    const QString serial = i.serial, id = i.id,
                  state = QString::fromUtf8(acceptance(answer) ? kAcceptedAwaitingWrite : kOutcomeUnknown);
    keepTrying([serial, id, state](Connection& cn) {
        static const QString sql =
            QStringLiteral("update ") + table() +
            QStringLiteral(" set 流水号=?,状态=?,已应答='1',时间=to_char(sysdate,'yyyy-mm-dd hh24:mi:ss') where 业务日志项=?");
        cn.execute(sql, {text(0, serial), text(1, state), text(2, id)});
    });
}

void remove(const QString& entry) {
    if (!connected() || entry.isEmpty()) return;
    const Timed timed;
    keepTrying(deleteRow(entry));
}

void removeKept() {
    // Needs only a non-null gcnOracle, not an open one.
    if (gcnOracle) callclaims::kept::tryOn(gcnOracle);
}

int keptCount() { return callclaims::kept::count(QString::fromUtf8(callclaims::kept::kRecords)); }

std::vector<Record> all() {
    if (!connected()) return {};
    const Timed timed;
    static const QString sql = QString::fromUtf8(kColumns) + table();
    return rowsOf(gcnOracle->openRecordset(sql));
}

namespace {
// This machine's log, read once for all of its records.
struct OwnLog {
    // Read lazily on the first lookup. readWhole turns false when any day file could not be read.
    QHash<QString, journal::Intent> open;
    bool readWhole = true;
    bool read = false;
    std::optional<journal::Intent> entry(const QString& id) {
        if (!read) {
            open = journal::openEntries(&readWhole);
            read = true;
        }
        const auto at = open.constFind(id);
        if (at == open.cend()) return std::nullopt;
        return *at;
    }
};

// This machine's log read for one of its records: false when the record
// counts no more (its entry is closed: the row goes; closed by hand
// elsewhere: the close is written to the log and the row goes).
bool stillStands(Record& r, OwnLog& log) {
    // Rows of other logs stand unless they are closed by hand; this machine cannot read those
    // logs.
    if (!r.ownLog()) return !r.closedByHand();
    const journal::Intent entry = r.intent();
    const std::optional<journal::Intent> held = log.entry(r.entry);
    // A day file that cannot be read proves nothing: the row stands as
    // every other machine sees it until the log is read whole.
    if (!held && !log.readWhole) return !r.closedByHand();
    const bool open = held.has_value();
    if (r.closedByHand()) {
        if (open) {
            try {
                // closeByHandAt also deletes the row. The remove below still runs, since the log
                // may already have been closed elsewhere.
                journal::closeByHandAt(entry, r.handNote);
            } catch (const kv::Error& e) {
                toErrorLog(e);  // the mark stays: the next reading writes it
                return false;
            }
        }
        remove(r.entry);
        return false;
    }
    // The log was read whole and the entry is not open, so it has closed; its row is deleted.
    if (!open) {
        remove(r.entry);
        return false;
    }
    // The log knows its own call best: its reply, and whether it accepted.
    r.logged = held;
    r.replied = held->replied;
    if (held->replied) {
        r.state = QString::fromUtf8(acceptance(journal::recordedAnswer(*held)) ? kAcceptedAwaitingWrite : kOutcomeUnknown);
        if (r.serial.isEmpty()) r.serial = held->serial;
    }
    return true;
}
}  // namespace

// One OwnLog serves every row, so the folder is scanned at most once. As a side effect,
// stillStands may delete rows or write log lines.
std::vector<Record> standing() {
    std::vector<Record> out;
    OwnLog log;
    for (Record& r : all())
        if (stillStands(r, log)) out.push_back(std::move(r));
    return out;
}

void reconcileOwn() {
    try {
        // Only the reconciling side effects matter here; the records returned are discarded.
        standing();
    } catch (const kv::Error& e) {
        toErrorLog(e);
    }
}

bool inFlight(const Record& r) {
    // Without a logged intent and without an age, the row has no time to measure, so it does not
    // count as in flight.
    if (r.logged) return journal::inFlight(*r.logged, QDateTime::currentDateTime());
    if (!r.ageSeconds) return false;
    return journal::inFlight(r.intent(), QDateTime::currentDateTime());
}

bool closeByHand(const QString& entry, const QString& by, const QString& note) {
    std::optional<Record> found;
    // Reads every row; when more than one row names the entry, the last one wins.
    for (Record& r : all())
        if (r.entry == entry) found = std::move(r);
    if (!found) return false;
    const QString hand = QStringLiteral("操作员=%1，时间=%2，工作站=%3，说明=%4")
                             .arg(by, QDateTime::currentDateTime().toString(journal::detail::kTimeFormat),
                                  currentProcess().host, note);
    // The hand note names this host. When this machine's log holds the entry open, the close goes
    // to the log at once.
    if (found->ownLog() && journal::stillOpen(found->intent())) {
        journal::closeByHandAt(found->intent(), hand);  // removes the row too
        return true;
    }
    static const QString sql = QStringLiteral("update ") + table() + QStringLiteral(" set 状态=?,核对=? where 业务日志项=?");
    // Otherwise the mark and note are written in a unit of their own; errors propagate to the
    // caller.
    UnitOfWork unit(gcnOracle);
    gcnOracle->execute(sql, {text(0, QString::fromUtf8(kClosedByHand)), text(1, hand), text(2, entry)});
    unit.commit();
    return true;
}

// True only inside changeNoWait or the insert of write on this thread.
bool writingRecord() { return tWriting; }

double secondsSpent() { return double(spentNs.load()) / 1e9; }

}  // namespace kv::doubts
