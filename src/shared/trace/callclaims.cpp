#include "callclaims.h"

#include "shared/globals.h"
#include "journal.h"
#include "keptremovals.h"

#include "platform/comlib/comlib.h"
#include "platform/core/process.h"
#include "platform/hostdb/unitofwork.h"

#include <QSet>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace kv::callclaims {
namespace {

std::atomic<bool> claimsOn{true};

QString table() { return QString::fromUtf8(kTable); }

// The statements are bound, so the connection keeps each one prepared: a
// save claims and releases once per row.
Parameter text(const QString& name, const QString& value) {
    return Parameter{name, ado::adVarChar, int(value.size()), Variant(value)};
}

std::vector<Parameter> objectParams(const Object& o) {
    return {text(QStringLiteral("PAR0"), o.family), text(QStringLiteral("PAR1"), o.key)};
}

void deleteClaim(Connection& cn, const Object& o, const QString& token) {
    static const QString sql = QStringLiteral("delete from ") + table() +
                               QStringLiteral(" where 对象类别=? and 对象=? and 令牌=?");
    std::vector<Parameter> params = objectParams(o);
    params.push_back(text(QStringLiteral("PAR2"), token));
    cn.execute(sql, params);
}

void toErrorLog(const kv::Error& e) {
    comlib::setCurrentError(e);
    CreateServiceComponents();
    gobjComLib->SaveErrLog();
}

// Removes a claim's rows inside the transaction `cn` holds (a savepoint of
// it: the write lock is held already, nothing waits); false when that
// failed (logged).
bool removeRowsInTransaction(const ConnectionPtr& cn, const std::vector<Object>& objects, const QString& token) {
    try {
        UnitOfWork unit(cn);
        for (const Object& o : objects) deleteClaim(*cn, o, token);
        unit.commit();
        return true;
    } catch (const kv::Error& e) {
        toErrorLog(e);
    }
    return false;
}

// Runs `work` in a short unit of its own on `cn` that takes the claims
// table's lock without waiting: while another program holds the write lock
// it fails at once (ORA-00054), so a box standing meanwhile stays
// answerable and nothing freezes.  False, with nothing done, when the
// connection holds a transaction; raises what the statements raise, the
// lock's transaction never left behind.
bool inUnitNoWait(const ConnectionPtr& cn, const std::function<void()>& work) {
    if (cn->holdsWriteTransaction()) return false;
    static const QString lock = QStringLiteral("lock table ") + table() + QStringLiteral(" in exclusive mode nowait");
    try {
        // The lock begins the transaction; the unit carries it on.
        cn->execute(lock);
        UnitOfWork unit(cn);
        work();
        unit.commit();
        return true;
    } catch (const kv::Error&) {
        try {
            if (cn->transactionLevel() == 0 && cn->holdsWriteTransaction()) cn->execute(QStringLiteral("rollback"));
        } catch (const kv::Error&) {
        }
        throw;
    }
}

// The claims this process holds now.  A row of this process whose token is
// not among them is left over from an attempt that has ended (its removal
// failed, say, while another desk held the lock): dead, as this process
// knows its own calls.
struct Held {
    std::mutex mutex;
    QSet<QString> tokens;
};
Held& heldHere() {
    static Held h;
    return h;
}
void holdHere(const QString& token, bool on) {
    Held& h = heldHere();
    std::lock_guard lock(h.mutex);
    if (on) h.tokens.insert(token);
    else h.tokens.remove(token);
}

// A claim row as read, with its age by the database's clock.
struct Row {
    Object object;
    Holder holder;
};
std::vector<Row> rowsOf(const RecordsetPtr& rs) {
    std::vector<Row> rows;
    if (!rs->eof()) rs->moveFirst();
    while (!rs->eof()) {
        const auto textOf = [&](int field) {
            const Variant v = rs->value(field);
            return v.isNothing() ? QString() : v.toText();
        };
        Row r;
        r.object = Object{textOf(0), textOf(1)};
        Holder& h = r.holder;
        h.host = textOf(2);
        h.pid = rs->value(3).isNothing() ? 0 : rs->value(3).toLong();
        h.processStart = textOf(4);
        h.time = textOf(5);
        h.token = textOf(6);
        if (!rs->value(7).isNothing()) h.ageSeconds = rs->value(7).toLong();
        rows.push_back(std::move(r));
        rs->moveNext();
    }
    return rows;
}
// The columns of a claim row as rowsOf() reads them.
constexpr const char* kClaimColumns =
    "select 对象类别,对象,主机,进程,进程启动,时间,令牌,"
    "round((sysdate-to_date(时间,'yyyy-mm-dd hh24:mi:ss'))*86400) as 秒数 from ";
// The object's claim rows.
std::vector<Row> readClaims(const Object& object) {
    static const QString sql = QString::fromUtf8(kClaimColumns) + table() +
                               QStringLiteral(" where 对象类别=? and 对象=? for update");
    return rowsOf(gcnOracle->openRecordset(sql, objectParams(object)));
}
// Every claim row (the table holds the claims that stand: a few rows).
std::vector<Row> readAllClaims() {
    static const QString sql = QString::fromUtf8(kClaimColumns) + table() + QStringLiteral(" for update");
    return rowsOf(gcnOracle->openRecordset(sql));
}

// Inside the caller's unit: removes every dead row of the table and returns
// the live ones.
std::vector<Row> removeDeadRows() {
    std::vector<Row> live;
    for (Row& r : readAllClaims()) {
        if (isLive(r.holder))
            live.push_back(std::move(r));
        else
            deleteClaim(*gcnOracle, r.object, r.holder.token);
    }
    return live;
}

std::vector<Object> distinct(const std::vector<Object>& objects) {
    std::vector<Object> out;
    for (const Object& o : objects)
        if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    return out;
}

}  // namespace

bool removeRowsNoWait(const ConnectionPtr& cn, const std::vector<Object>& objects, const QString& token) {
    try {
        return inUnitNoWait(cn, [&] {
            for (const Object& o : objects) deleteClaim(*cn, o, token);
        });
    } catch (const kv::Error&) {
        // Tried again: nothing logged.
    } catch (...) {
    }
    return false;
}

Object checkout(long long checkoutId) { return {QString::fromUtf8(kCheckout), QString::number(checkoutId)}; }
Object stay(long long patientId, long long stayId) {
    return {QString::fromUtf8(kStay), QString::number(patientId) + u'|' + QString::number(stayId)};
}
Object stayFees(long long patientId, long long stayId) {
    return {QString::fromUtf8(kStayFees), QString::number(patientId) + u'|' + QString::number(stayId)};
}

bool isLive(const Holder& h) {
    if (h.host.isEmpty() || h.pid == 0) return false;
    const ProcessIdentity me = currentProcess();
    if (h.host == me.host && h.pid == me.pid && h.processStart == me.started) {
        Held& here = heldHere();
        std::lock_guard lock(here.mutex);
        return here.tokens.contains(h.token);
    }
    // Read as an intent whose call has not returned: in flight until the
    // bound has passed from its time (a claim dated ahead is still young),
    // and, on this machine, while its process runs.
    if (!h.ageSeconds || *h.ageSeconds > journal::kInFlightSeconds) return false;
    if (h.host != me.host) return true;  // another machine's process cannot be looked at
    return isRunning(ProcessIdentity{h.host, h.pid, h.processStart});
}

std::optional<Holder> heldElsewhere(const Object& object, const QString& ownToken) {
    std::optional<Holder> live;
    QStringList dead;
    for (Row& r : readClaims(object)) {
        Holder& h = r.holder;
        if (!ownToken.isEmpty() && h.token == ownToken) continue;
        if (isLive(h)) {
            if (!live) live = std::move(h);
        } else {
            dead << h.token;
        }
    }
    for (const QString& token : dead) deleteClaim(*gcnOracle, object, token);
    return live;
}

std::optional<Holder> liveClaim(const Object& object) {
    for (Row& r : readClaims(object))
        if (isLive(r.holder)) return std::move(r.holder);
    return std::nullopt;
}

void removeDeadClaims() {
    if (!gcnOracle) return;
    try {
        inUnitNoWait(gcnOracle, [] { removeDeadRows(); });
    } catch (const kv::Error& e) {
        // A tidy-up: the next claim removes them.  Another program's lock
        // is no fault of anything: only other failures are logged.
        if (!isLockRefusal(e)) toErrorLog(e);
    }
}

Outcome claim(Claim& c, const std::vector<Object>& wanted, const std::function<bool()>& check, Holder* busy,
              Object* busyObject) {
    if (c.held_) c.release();
    releaseKept();
    c.objects_ = distinct(wanted);
    c.token_.clear();
    Outcome outcome = Outcome::Claimed;
    // The token is this process's from before the unit commits: another
    // thread's claim, reading the table once this unit has committed, must
    // never take the row for one left behind.
    QString pending;
    const auto forget = [&] {
        if (!pending.isEmpty()) holdHere(pending, false);
        pending.clear();
    };
    const UnitEnd end = inUnitOfWork([&] {
        outcome = Outcome::Claimed;
        c.token_.clear();
        forget();
        if (check && !check()) {
            outcome = Outcome::Changed;
            return false;
        }
        if (!claimsOn) return true;
        // Every dead row goes with this unit, whatever its object: the
        // table holds only the claims that stand.
        const std::vector<Row> live = removeDeadRows();
        for (const Object& object : c.objects_) {
            const auto other = std::find_if(live.begin(), live.end(), [&](const Row& r) { return r.object == object; });
            if (other != live.end()) {
                if (busy) *busy = other->holder;
                if (busyObject) *busyObject = object;
                outcome = Outcome::Busy;
                return false;
            }
        }
        // The claim's time is the database's: the statement stamps it.
        const ProcessIdentity me = currentProcess();
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        pending = token;
        holdHere(token, true);
        static const QString sql =
            QStringLiteral("insert into ") + table() +
            QStringLiteral(" (对象类别,对象,主机,进程,进程启动,时间,令牌) values "
                           "(?,?,?,?,?,to_char(sysdate,'yyyy-mm-dd hh24:mi:ss'),?)");
        for (const Object& object : c.objects_) {
            std::vector<Parameter> params = objectParams(object);
            params.push_back(text(QStringLiteral("PAR2"), me.host));
            params.push_back(Parameter{QStringLiteral("PAR3"), ado::adVarNumeric, 18, Variant(qlonglong(me.pid))});
            params.push_back(text(QStringLiteral("PAR4"), me.started));
            params.push_back(text(QStringLiteral("PAR5"), token));
            gcnOracle->execute(sql, params);
        }
        c.token_ = token;
        return true;
    });
    if (end != UnitEnd::Committed) {
        forget();
        c.token_.clear();
        return end == UnitEnd::GaveUp ? Outcome::GaveUp : outcome;
    }
    c.held_ = !c.token_.isEmpty();
    return Outcome::Claimed;
}

Outcome claim(Claim& c, const Object& object, const std::function<bool()>& check, Holder* busy) {
    return claim(c, std::vector<Object>{object}, check, busy);
}

Claim::~Claim() {
    try {
        if (held_) release();
        if (removalKept_) releaseKept();
    } catch (...) {
        // A destructor raises nothing; what failed stays kept.
    }
}

const Object& Claim::object() const {
    static const Object none;
    return objects_.empty() ? none : objects_.front();
}

void Claim::release() {
    if (!held_) return;
    held_ = false;
    holdHere(token_, false);
    if (!gcnOracle) return;
    // Inside a transaction the lock is held: the removal goes with it.
    // Otherwise it is tried once without waiting.
    const bool removed = gcnOracle->holdsWriteTransaction() ? removeRowsInTransaction(gcnOracle, objects_, token_)
                                                            : removeRowsNoWait(gcnOracle, objects_, token_);
    if (removed) return;
    // The rows stay until a removal goes through, and every other process
    // meets them as a live claim meanwhile: the process tries it again.
    kept::keep(kept::Removal{gcnOracle, gcnOracle->reach(),
                             [objects = objects_, token = token_](const ConnectionPtr& cn) {
                                 return removeRowsNoWait(cn, objects, token);
                             },
                             QString::fromUtf8(kept::kClaims)});
    removalKept_ = true;
}

void Claim::released() {
    held_ = false;
    holdHere(token_, false);
}

void Claim::releaseInUnit() {
    if (!held_ || token_.isEmpty()) return;
    for (const Object& o : objects_) deleteClaim(*gcnOracle, o, token_);
}

void releaseKept() {
    if (gcnOracle) kept::tryOn(gcnOracle);
}

int keptCount() { return kept::count(QString::fromUtf8(kept::kClaims)); }

void setEnabled(bool on) { claimsOn = on; }
bool enabled() { return claimsOn; }

}  // namespace kv::callclaims
