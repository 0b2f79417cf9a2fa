#pragma once
// The hospital's side of an admission or an admission cancel that a window
// asks for: the window adds its own writes (and the re-check of what they
// write over) to the road's host-side unit, so that everything the hospital
// writes for the centre's accepted call commits together, in one short unit
// after the call, and the road's completion in the business log follows
// that commit.  The centre is never called inside a transaction of the
// window's.
#include <QString>
#include <functional>

namespace kv {

// Run inside the road's unit, after the road's re-check and where the
// window's writes stand in the road's order (an admission: before its own
// writes, the stay being marked first; a cancel: after them); returns why
// the hospital must not write ("" to go on).  Raising rolls the unit back (the
// error centre's 重试 runs the unit again, never the call).
using JoinedWrites = std::function<QString()>;

// Run inside the road's claim unit, before any centre call (and in the
// claim of each 重试 of the call): whether what the window read of the
// stay, and checked before it asked the road, still stands.  The window's
// own check and the road's claim compare with the same reading, so another
// desk's registration committed between the two is refused before the call.
// Raising gives the claim's unit up, as the claim's own check does.
using JoinedCheck = std::function<bool()>;

// Joins `writes` to the host side of the roads run on this thread while it
// lives.
class JoinHostSide {
public:
    explicit JoinHostSide(JoinedWrites writes, JoinedCheck asRead = {});
    ~JoinHostSide();
    JoinHostSide(const JoinHostSide&) = delete;
    JoinHostSide& operator=(const JoinHostSide&) = delete;

    // Why a road's host side was refused after the centre accepted, or why
    // the joined writes did not run ("" when they ran): the road has told
    // the operator what the centre and the hospital hold.  A road that
    // answers True without them (another desk wrote its hospital side) sets
    // it too: the window's own writes are not done.  So does a road whose
    // claim found the stay no longer as the window read it (asRead): the
    // centre was not called.
    const QString& refusal() const { return refusal_; }

private:
    friend QString RunJoinedWrites();
    friend void JoinedWritesSkipped(const QString& why);
    friend bool JoinedStayAsRead();
    JoinedWrites writes_;
    JoinedCheck asRead_;
    JoinHostSide* outer_;
    QString refusal_;
};

// For the roads, inside their host-side unit: runs the joined writes, when
// a window joined any; why they refuse, "" otherwise (kept for the window).
QString RunJoinedWrites();

// For the roads: another desk wrote the hospital side of this call, so the
// joined writes did not run; `why` is kept for the window as its refusal.
// Also when the claim refused the stay as the window read it.
void JoinedWritesSkipped(const QString& why);

// For the roads, inside their claim unit: the joined window's check of what
// it read (true when no window joined one).
bool JoinedStayAsRead();

}  // namespace kv
