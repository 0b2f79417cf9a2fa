#pragma once
// Claims on an object while a remote call about it stands.
//
// A window that reports an object to the centre or the scheme (an item's
// match, a class's disease-match batch) checks, in a short unit, that what
// it read is still stored, and then calls outside any transaction.  Between
// that check and the hospital's write after the call another desk could
// check the same rows and send its own call: two calls for one object, the
// hospital keeping one outcome and the remote side the other.  A claim
// closes that gap: in the same short unit as the check, the desk records
// that it is calling about the object, and every other desk that meets a
// live claim refuses before it sends.
//
// Claims are rows of the host table 医保调用占用 (one per object, family and
// key), naming the object, the machine, the process ID, the process start
// and the time of the claim.  They are written and removed in short units
// of their own (or removed with the hospital's write after the call, in
// that write's unit), never held across a question: a claim lasts while its
// call stands and its host unit runs and is released when that attempt
// ends, stored, refused or given up, before any box is shown; the error
// centre's 重试 claims again.  What stays open after a call is carried by
// its business-log entry, never by a claim.
//
// A claim of this process is live while its attempt holds it: one whose
// removal failed is dead once the attempt has ended (this process knows its
// own calls, as the business log's rule does).
// A claim whose desk is gone is dead by the business log's rule for an
// intent still in flight (journal::inFlight, read from the claim row as an
// unanswered intent): on this machine, once its process is gone; from
// another machine, past the centre call's time-out plus the margin
// (journal::kInFlightSeconds) after the claim's time.  A dead claim counts
// as none and is removed by the next unit that meets it.
#include <QString>
#include <functional>
#include <optional>

#include "database.h"

namespace kv::callclaims {

// The host table of the claims.
inline constexpr const char* kTable = "医保调用占用";

// What a claim is about: a family of objects (the call's kind) and the
// object's key text within it.
struct Object {
    QString family;  // "项目匹配", …
    QString key;     // "<险类>|<收费细目ID>", …
};

// A desk's claim, as its row names it.
struct Holder {
    QString host;
    long long pid = 0;
    QString processStart;
    QString time;  // yyyy-MM-dd HH:mm:ss, this machine's clock when claimed
    QString token;
};

// Whether a claim row is live at this moment (the business log's in-flight
// rule, above).
bool isLive(const Holder& holder);

// Inside the caller's unit on gcnOracle: the live claim on `object` held by
// another attempt than `ownToken` (none: every claim), if any.  Dead claims
// of the object are removed by the unit.  Raises as the statements do.
std::optional<Holder> heldElsewhere(const Object& object, const QString& ownToken = QString());

enum class Outcome {
    Claimed,  // the check passed, the claim is held
    Changed,  // the check refused: what the window read is no longer stored
    Busy,     // another desk holds a live claim on the object
    GaveUp,   // the unit failed and the error centre gave up
};

class Claim;
// In one short unit of its own on gcnOracle (the error centre asks, once the
// unit is rolled back, when it fails): `check` re-reads what the window read
// (true: still stored as read), another desk's live claim refuses, and the
// claim is written.  `busy`, when given, receives the other desk's claim.
// A claim already held by `claim` is released first.
Outcome claim(Claim& claim, const Object& object, const std::function<bool()>& check, Holder* busy = nullptr);

// One attempt's claim.  Made empty; claim() fills it.  A claim still held
// when it goes out of scope is released then (a last resort: release it
// before telling the operator anything).
class Claim {
public:
    Claim() = default;
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    bool held() const { return held_; }
    const Object& object() const { return object_; }
    const QString& token() const { return token_; }

    // Removes the claim in a short unit of its own.  Never raises and asks
    // nothing: a failure goes to the error log, and the claim dies with its
    // desk or by the in-flight bound.
    void release();
    // Inside the caller's unit (the hospital's write after the call):
    // removes the claim's row with the unit's writes.  Call released() once
    // the unit has committed; a unit rolled back leaves the claim held.
    void releaseInUnit();
    void released();

private:
    friend Outcome claim(Claim&, const Object&, const std::function<bool()>&, Holder*);
    Object object_;
    QString token_;
    bool held_ = false;
};

// Whether claims are written at all (benchmarks measure what they cost;
// the check runs in its unit either way).  On by default.
void setEnabled(bool on);
bool enabled();

}  // namespace kv::callclaims
