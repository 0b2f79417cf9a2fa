#include "callclaims.h"

#include "globals.h"
#include "journal.h"

#include "platform/comlib/comlib.h"
#include "platform/core/process.h"
#include "platform/hostdb/unitofwork.h"

#include <QSet>
#include <QStringList>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <memory>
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

// Removes a claim's rows in a short unit of its own on `cn`; false when
// that failed (logged when `log`).
bool removeRows(const ConnectionPtr& cn, const std::vector<Object>& objects, const QString& token, bool log) {
    try {
        UnitOfWork unit(cn);
        for (const Object& o : objects) deleteClaim(*cn, o, token);
        unit.commit();
        return true;
    } catch (const kv::Error& e) {
        if (log) toErrorLog(e);
    }
    return false;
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

// The removals of this thread's claims that failed, kept to be tried again
// on the connection that wrote them (one that has been closed takes them
// with it: its rows die by the in-flight rule).
struct Kept {
    std::weak_ptr<Connection> connection;
    std::vector<Object> objects;
    QString token;
};
std::vector<Kept>& keptHere() {
    thread_local std::vector<Kept> kept;
    return kept;
}

// The claim's rows as read, each with its age by the database's clock.
std::vector<Holder> readClaims(const Object& object) {
    static const QString sql =
        QStringLiteral("select 主机,进程,进程启动,时间,令牌,"
                       "round((sysdate-to_date(时间,'yyyy-mm-dd hh24:mi:ss'))*86400) as 秒数 from ") +
        table() + QStringLiteral(" where 对象类别=? and 对象=? for update");
    RecordsetPtr rs = gcnOracle->openRecordset(sql, objectParams(object));
    std::vector<Holder> rows;
    if (!rs->eof()) rs->moveFirst();
    while (!rs->eof()) {
        const auto textOf = [&](int field) {
            const Variant v = rs->value(field);
            return v.isNothing() ? QString() : v.toText();
        };
        Holder h;
        h.host = textOf(0);
        h.pid = rs->value(1).isNothing() ? 0 : rs->value(1).toLong();
        h.processStart = textOf(2);
        h.time = textOf(3);
        h.token = textOf(4);
        if (!rs->value(5).isNothing()) h.ageSeconds = rs->value(5).toLong();
        rows.push_back(std::move(h));
        rs->moveNext();
    }
    return rows;
}

std::vector<Object> distinct(const std::vector<Object>& objects) {
    std::vector<Object> out;
    for (const Object& o : objects)
        if (std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    return out;
}

}  // namespace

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
    for (Holder& h : readClaims(object)) {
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
    for (Holder& h : readClaims(object))
        if (isLive(h)) return std::move(h);
    return std::nullopt;
}

Outcome claim(Claim& c, const std::vector<Object>& wanted, const std::function<bool()>& check, Holder* busy,
              Object* busyObject) {
    if (c.held_) c.release();
    releaseKept();
    c.objects_ = distinct(wanted);
    c.token_.clear();
    Outcome outcome = Outcome::Claimed;
    const UnitEnd end = inUnitOfWork([&] {
        outcome = Outcome::Claimed;
        c.token_.clear();
        if (check && !check()) {
            outcome = Outcome::Changed;
            return false;
        }
        if (!claimsOn) return true;
        for (const Object& object : c.objects_) {
            if (const std::optional<Holder> other = heldElsewhere(object)) {
                if (busy) *busy = *other;
                if (busyObject) *busyObject = object;
                outcome = Outcome::Busy;
                return false;
            }
        }
        // The claim's time is the database's: the statement stamps it.
        const ProcessIdentity me = currentProcess();
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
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
        c.token_.clear();
        return end == UnitEnd::GaveUp ? Outcome::GaveUp : outcome;
    }
    c.held_ = !c.token_.isEmpty();
    if (c.held_) holdHere(c.token_, true);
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
    if (!gcnOracle || removeRows(gcnOracle, objects_, token_, true)) return;
    // The rows stay until a removal goes through: every other process meets
    // them as a live claim.
    keptHere().push_back(Kept{gcnOracle, objects_, token_});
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
    std::vector<Kept>& kept = keptHere();
    if (kept.empty()) return;
    std::vector<Kept> tried;
    tried.swap(kept);
    for (Kept& k : tried) {
        const ConnectionPtr cn = k.connection.lock();
        if (!cn || !cn->isOpen()) continue;
        // Inside a transaction the removal would be undone with it.
        if (cn->transactionLevel() > 0 || !removeRows(cn, k.objects, k.token, false)) kept.push_back(std::move(k));
    }
}

int keptCount() { return int(keptHere().size()); }

void setEnabled(bool on) { claimsOn = on; }
bool enabled() { return claimsOn; }

}  // namespace kv::callclaims
