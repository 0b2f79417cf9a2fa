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
// removal failed is dead to this process once the attempt has ended (this
// process knows its own calls, as the business log's rule does).
// A claim whose desk is gone is dead by the business log's rule for an
// intent still in flight: on this machine, once its process is gone; from
// another machine, once the centre call's time-out plus the margin
// (journal::kInFlightSeconds) has passed from the claim's time.
// The claim's time is the database's clock: the statement that writes the
// claim stamps it (sysdate), and the statement that reads it measures its
// age against the same clock, so desks whose clocks disagree judge it
// alike.  A claim dated ahead of that clock (written by an earlier build,
// which stamped the claiming machine's time) stays live until the bound
// has passed from its own time: a claim is never dead early.  A dead claim
// counts as none, and the table holds only the claims that stand: every
// unit that claims anything removes every dead row of the table, whatever
// its object, and so does each desk's start-up (removeDeadClaims).
//
// A claim lives only while its call stands.  Tidying never waits on a
// lock: a release before a question and the start-up's sweep of dead
// claims take the table's lock without waiting (they fail at once while
// another program holds the write lock), so no box comes late and no window
// opens late because of them.  A removal that fails is kept, and until it
// goes every other process meets the row as a live claim; so the process
// tries it again, whichever thread made the claim (keptremovals.h): a
// thread of its own, on its own connection to the same database, soon and
// then about once a second; and the thread that made it, on its own
// connection, once the error centre's question is answered (whichever the
// answer), at its next claim and when the attempt's Claim ends.  So a box
// standing meanwhile stays answerable, and another desk can act on the
// object within about a second of the lock being free, even while the
// thread that made the claim waits for a box shown for it on the window
// thread.  A desk killed while a removal is kept leaves a row that is dead
// by the rule above.
//
// One claim may hold several objects written in one unit (a stay and its
// checkout): all of them are claimed, or none.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "shared/database.h"

namespace kv::callclaims {

// The host table of the claims.
inline constexpr const char* kTable = "医保调用占用";

// The families of objects a call is about, and their keys.
// A checkout (a settlement, a reversal and their completions), keyed by
// "<结帐ID>": the settled checkout's ID; for a reversal the original's.
inline constexpr const char* kCheckout = "结帐单";
// A stay (admission, its cancel, the inpatient settlement and reversal),
// keyed by "<病人ID>|<主页ID>".
inline constexpr const char* kStay = "住院";
// A stay's fee details at the scheme (the upload, the clearing), keyed by
// "<病人ID>|<主页ID>".
inline constexpr const char* kStayFees = "费用明细";
// An item's match, keyed by "<险类>|<收费细目ID>".
inline constexpr const char* kItemMatch = "项目匹配";
// A class's disease-match batch, keyed by "<险类>".
inline constexpr const char* kDiseaseMatch = "病种对码";

// What a claim is about: a family of objects (the call's kind) and the
// object's key text within it.
struct Object {
    QString family;  // kCheckout, kStay, …
    QString key;     // "<病人ID>|<主页ID>", …
};
inline bool operator==(const Object& a, const Object& b) { return a.family == b.family && a.key == b.key; }

// The objects of the families above.
Object checkout(long long checkoutId);
Object stay(long long patientId, long long stayId);
Object stayFees(long long patientId, long long stayId);

// A desk's claim, as its row names it.
struct Holder {
    QString host;
    long long pid = 0;
    QString processStart;
    // yyyy-MM-dd HH:mm:ss: the database's clock when claimed (a row of an
    // earlier build: the claiming machine's clock).
    QString time;
    QString token;
    // The claim's age in seconds by the database's clock, measured by the
    // statement that read the row (negative: dated ahead of that clock);
    // none when its time cannot be read.
    std::optional<long long> ageSeconds;
};

// Whether a claim row, as read with its age, is live (the rule above).
bool isLive(const Holder& holder);

// Inside the caller's unit on gcnOracle: the live claim on `object` held by
// another attempt than `ownToken` (none: every claim), if any.  Dead claims
// of the object are removed by the unit.  Raises as the statements do.
std::optional<Holder> heldElsewhere(const Object& object, const QString& ownToken = QString());

// The live claim on `object`, if any, read on gcnOracle inside the caller's
// unit (or as a statement of its own): what another module checks before
// its own write (a claim of this attempt counts as well; compare tokens to
// tell).  Reads only: dead claims stay for the next claim to remove.
// Raises as the statement does.
std::optional<Holder> liveClaim(const Object& object);

enum class Outcome {
    Claimed,  // the check passed, the claim is held
    Changed,  // the check refused: what the window read is no longer stored
    Busy,     // another desk holds a live claim on the object
    GaveUp,   // the unit failed and the error centre gave up
};

class Claim;
// In one short unit of its own on gcnOracle (the error centre asks, once the
// unit is rolled back, when it fails): `check` re-reads what the window read
// (true: still stored as read; none: nothing to check), every dead claim
// row of the table is removed, another desk's live claim on any of the
// objects refuses, and every object is claimed (all or none).  `busy` and
// `busyObject`, when given, receive the other desk's claim and the object it
// holds.  A claim already held by `claim` is released first.
Outcome claim(Claim& claim, const std::vector<Object>& objects, const std::function<bool()>& check,
              Holder* busy = nullptr, Object* busyObject = nullptr);
// The same for one object.
Outcome claim(Claim& claim, const Object& object, const std::function<bool()>& check, Holder* busy = nullptr);

// One attempt's claim.  Made empty; claim() fills it.  A claim still held
// when it goes out of scope is released then (a last resort: release it
// before telling the operator anything); a removal of it that failed is
// tried again then.
//
// On a road whose only short unit before its call is the claim: claim()
// with the road's check, the call, then releaseInUnit() inside the
// hospital's write unit after the call (released() once it committed), or
// release() when that write fails (before the question) or is given up.
class Claim {
public:
    Claim() = default;
    ~Claim();
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

    bool held() const { return held_; }
    // The first of its objects (the one, for a claim of one object).
    const Object& object() const;
    const std::vector<Object>& objects() const { return objects_; }
    const QString& token() const { return token_; }

    // Removes every row of the claim in a short unit of its own that takes
    // the table's lock without waiting (inside a transaction the connection
    // holds: with it).  Never raises, asks nothing and never waits for
    // another desk's lock: a removal that failed is kept, to be tried again
    // (above).
    void release();
    // Inside the caller's unit (the hospital's write after the call):
    // removes the claim's rows with the unit's writes.  Call released() once
    // the unit has committed; a unit rolled back leaves the claim held.
    void releaseInUnit();
    void released();

private:
    friend Outcome claim(Claim&, const std::vector<Object>&, const std::function<bool()>&, Holder*, Object*);
    std::vector<Object> objects_;
    QString token_;
    bool held_ = false;
    bool removalKept_ = false;  // a release failed: its rows wait to be removed
};

// Tries again, each in a short unit of its own that takes the table's lock
// without waiting, the kept removals of claims made on this thread's
// connection (the error centre calls it once its question is answered).
// Never raises, asks nothing and never waits for another desk's lock; what
// still fails is kept.  Nothing while the connection holds a transaction.
void releaseKept();
// How many failed removals the process keeps.
int keptCount();

// In a short unit of its own on gcnOracle (a desk's start-up): removes
// every dead claim row of the table, taking the table's lock without
// waiting.  Never raises, asks nothing and never waits: under another
// program's lock it does nothing (the next claim removes them); another
// failure goes to the error log.  Nothing while the connection holds a
// transaction.
void removeDeadClaims();

// Whether claims are written at all (benchmarks measure what they cost;
// the check runs in its unit either way).  On by default.
void setEnabled(bool on);
bool enabled();

}  // namespace kv::callclaims
