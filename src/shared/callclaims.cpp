#include "callclaims.h"

#include "globals.h"
#include "journal.h"
#include "journalscan.h"

#include "platform/comlib/comlib.h"
#include "platform/core/process.h"
#include "platform/hostdb/unitofwork.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>
#include <QSet>
#include <atomic>
#include <mutex>

namespace kv::callclaims {
namespace {

std::atomic<bool> claimsOn{true};

QString table() { return QString::fromUtf8(kTable); }

// A text as a literal of the statement, its apostrophes doubled.
// The statements are bound, so the connection keeps each one prepared: a
// save claims and releases once per row.
Parameter text(const QString& name, const QString& value) {
    return Parameter{name, ado::adVarChar, int(value.size()), Variant(value)};
}

std::vector<Parameter> objectParams(const Object& o) {
    return {text(QStringLiteral("PAR0"), o.family), text(QStringLiteral("PAR1"), o.key)};
}

void deleteClaim(const Object& o, const QString& token) {
    static const QString sql = QStringLiteral("delete from ") + table() +
                               QStringLiteral(" where 对象类别=? and 对象=? and 令牌=?");
    std::vector<Parameter> params = objectParams(o);
    params.push_back(text(QStringLiteral("PAR2"), token));
    gcnOracle->execute(sql, params);
}

void toErrorLog(const kv::Error& e) {
    comlib::setCurrentError(e);
    CreateServiceComponents();
    gobjComLib->SaveErrLog();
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

}  // namespace

bool isLive(const Holder& h) {
    const ProcessIdentity me = currentProcess();
    if (h.host == me.host && h.pid == me.pid && h.processStart == me.started) {
        Held& here = heldHere();
        std::lock_guard lock(here.mutex);
        return here.tokens.contains(h.token);
    }
    // A claim is read as an intent whose call has not returned: in flight
    // while its process runs (on this machine) and within the bound.
    journal::Intent i;
    i.host = h.host;
    i.pid = h.pid;
    i.processStart = h.processStart;
    i.time = h.time;
    i.replied = false;
    return journal::inFlight(i, QDateTime::currentDateTime());
}

std::optional<Holder> heldElsewhere(const Object& object, const QString& ownToken) {
    static const QString sql = QStringLiteral("select 主机,进程,进程启动,时间,令牌 from ") + table() +
                               QStringLiteral(" where 对象类别=? and 对象=? for update");
    RecordsetPtr rs = gcnOracle->openRecordset(sql, objectParams(object));
    std::optional<Holder> live;
    QStringList dead;
    if (!rs->eof()) rs->moveFirst();
    while (!rs->eof()) {
        const auto text = [&](int field) {
            const Variant v = rs->value(field);
            return v.isNothing() ? QString() : v.toText();
        };
        Holder h;
        h.host = text(0);
        h.pid = rs->value(1).isNothing() ? 0 : rs->value(1).toLong();
        h.processStart = text(2);
        h.time = text(3);
        h.token = text(4);
        rs->moveNext();
        if (!ownToken.isEmpty() && h.token == ownToken) continue;
        if (isLive(h)) {
            if (!live) live = h;
        } else {
            dead << h.token;
        }
    }
    for (const QString& token : dead) deleteClaim(object, token);
    return live;
}

Outcome claim(Claim& c, const Object& object, const std::function<bool()>& check, Holder* busy) {
    if (c.held_) c.release();
    c.object_ = object;
    c.token_.clear();
    Outcome outcome = Outcome::Claimed;
    const UnitEnd end = inUnitOfWork([&] {
        outcome = Outcome::Claimed;
        if (check && !check()) {
            outcome = Outcome::Changed;
            return false;
        }
        if (!claimsOn) return true;
        if (const std::optional<Holder> other = heldElsewhere(object)) {
            if (busy) *busy = *other;
            outcome = Outcome::Busy;
            return false;
        }
        const ProcessIdentity me = currentProcess();
        const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        static const QString sql = QStringLiteral("insert into ") + table() +
                                   QStringLiteral(" (对象类别,对象,主机,进程,进程启动,时间,令牌) values (?,?,?,?,?,?,?)");
        std::vector<Parameter> params = objectParams(object);
        params.push_back(text(QStringLiteral("PAR2"), me.host));
        params.push_back(Parameter{QStringLiteral("PAR3"), ado::adVarNumeric, 18, Variant(qlonglong(me.pid))});
        params.push_back(text(QStringLiteral("PAR4"), me.started));
        params.push_back(
            text(QStringLiteral("PAR5"), QDateTime::currentDateTime().toString(journal::detail::kTimeFormat)));
        params.push_back(text(QStringLiteral("PAR6"), token));
        gcnOracle->execute(sql, params);
        c.token_ = token;
        return true;
    });
    if (end == UnitEnd::GaveUp) {
        c.token_.clear();
        return Outcome::GaveUp;
    }
    if (end == UnitEnd::Refused) {
        c.token_.clear();
        return outcome;
    }
    c.held_ = !c.token_.isEmpty();
    if (c.held_) holdHere(c.token_, true);
    return Outcome::Claimed;
}

Claim::~Claim() {
    if (held_) release();
}

void Claim::release() {
    if (!held_) return;
    try {
        if (gcnOracle) {
            UnitOfWork unit(gcnOracle);
            releaseInUnit();
            unit.commit();
        }
    } catch (const kv::Error& e) {
        toErrorLog(e);  // the row left behind is dead: the attempt has ended
    }
    held_ = false;
    holdHere(token_, false);
}

void Claim::released() {
    held_ = false;
    holdHere(token_, false);
}

void Claim::releaseInUnit() {
    if (!held_ || token_.isEmpty()) return;
    deleteClaim(object_, token_);
}

void setEnabled(bool on) { claimsOn = on; }
bool enabled() { return claimsOn; }

}  // namespace kv::callclaims
