#pragma once
// An accepted call whose hospital side was given up (取消 on the error
// centre's question, a desk killed after the centre's reply was logged) is
// completed by the next call of the same road on that checkout or stay:
// from the reply the business log recorded, without calling the centre
// again.  The road runs its own reads and re-checks, then, in place of the
// call, takes the recorded reply, writes the hospital's side as after the
// call (under the error centre), tells the operator and closes the intent.
#include <QString>
#include <functional>
#include <optional>

#include "shared/trace/callclaims.h"
#include "shared/trace/journal.h"

namespace kv::completion {

// The centre's answer of a call, as its reply line recorded it.
struct Recorded {
    journal::Intent intent;  // the open intent, its serial as the reply named it
    QString data;            // the reply data (the settlement's fields, a registration's serial)
};

// The open call of `what` on the checkout (when given), else the patient's
// stay, that the centre accepted and whose hospital side was not written
// (not in flight), with the reply the log recorded; with `serial`, only a
// call of that serial.  Nothing when there is none.
std::optional<Recorded> AcceptedCall(const QString& what, long long checkout, long long patient,
                                     long long stay, const QString& serial = QString());

// Tells the other open calls touching the checkout or stay (journal::report),
// leaving out an accepted one of `what` that this road completes itself.
// Gives that accepted call (the road completes it), nothing when there is none.
std::optional<Recorded> ReportOpenCalls(const QString& what, long long checkout, long long patient, long long stay);
// The same, leaving out the intent of id `completing` ("" for none).
void ReportOpenCalls(long long checkout, long long patient, long long stay, const QString& completing);

// Once the hospital's side is committed: closes the intent (journal::recorded)
// and tells the operator that the record was completed from the trace.
void Completed(const Recorded& call, const QString& outcome = QString());

// Once a road's hospital side is committed: the call it completed is closed
// as above (`done`), else the road's own intent (journal::recorded).
void Closed(const std::optional<Recorded>& done, const journal::Intent& intent);

// Run inside the unit that writes the hospital's side, which holds the
// write lock from its begin: what the hospital's records already show of
// the call (the outcome that closes it, "" while it is still to be
// written).  Another desk may have completed it since this road read them,
// or someone closed its entry by hand (ClosedByHand: that outcome then).
QString WrittenMeanwhile(const Recorded& call);

// Once that unit wrote nothing because the records showed the call: closes
// it as the records settle it and tells the operator that nothing was
// written.  Call after the unit, never inside it.  The object stands as the
// call meant: true, the member answers True.  An entry someone closed by
// hand meanwhile (the outcome is the hand close's) is told so, naming who
// and why: false, nothing stands written.
bool CompletedElsewhere(const Recorded& call, const QString& outcome);

// The same look for a desk's own accepted call (its intent), in the unit of
// its first write and of each 重试: another desk may have completed the
// call from the trace while this desk waited on a lock or a question, or
// someone closed its entry by hand (ClosedByHand: that outcome then).
QString WrittenMeanwhile(const journal::Intent& intent);
// Once that unit wrote nothing: closes the desk's own intent as the records
// settle it and tells the operator that another desk wrote the hospital's
// record, or, when no try of this call got a reply (it never reached the
// centre: a 重试 refused before it calls), that another desk did the
// business.  Call after the unit.  True, as above; false after a hand
// close, told as above.
//
// An entry the log no longer holds open (the desk that wrote the record
// closed it too) gets no second completion line, here and in Completed.
bool WrittenElsewhere(const journal::Intent& intent, const QString& outcome);

// The outcome of the hand close (journal::closeByHand) that closed the
// entry of `intent`, once the log no longer holds it open; "" otherwise.
QString ClosedByHand(const journal::Intent& intent);
// Whether an outcome is a hand close's.
bool IsClosedByHand(const QString& outcome);
// "The entry was closed by hand, by whom, when and why: nothing written,
// the centre not called", for the operator.
QString ClosedByHandMessage(const journal::Intent& intent, const QString& outcome);
// Before a 重试 that would call the centre or write again: when the entry
// of `intent` was closed by hand meanwhile, tells so (true: the 重试 does
// nothing).
bool RefusedClosedByHand(const journal::Intent& intent);

// A cancel or reversal the centre refuses because it has already done it
// (an earlier call of this business reached the centre and its desk was
// gone before the reply was logged) is completed on the operator's word.
//
// Whether the centre's refusal says the business is already done.
bool SaysAlreadyDone(const QString& centreMessage);

// The open entry of `what` on the checkout (when given), else the patient's
// stay, that names `serial`, logged no reply and whose desk is gone (not in
// flight): the call the centre may have done.  Nothing when there is none.
std::optional<journal::Intent> UnansweredCall(const QString& what, long long checkout, long long patient,
                                              long long stay, const QString& serial);

enum class OperatorWord {
    NotAsked,  // not the centre's "already done", or no such entry: the road's plain refusal
    Yes,       // write the hospital's side as done
    No,        // nothing written, the entry stays listed
};
struct AlreadyDone {
    OperatorWord word = OperatorWord::NotAsked;
    journal::Intent entry;   // the unanswered entry (Yes, No)
    QString centreMessage;   // what the centre answered
};

// After the centre refused a call of `what` for `serial`: when its words
// say the business is already done and UnansweredCall finds the entry,
// shows the centre's words and asks whether the hospital's side is to be
// written as done.  Asks outside any unit.
AlreadyDone AskAlreadyDone(const QString& what, long long checkout, long long patient, long long stay,
                           const QString& serial, const QString& centreMessage);

// Once the hospital's side of a Yes is committed: closes the entry with a
// completion naming the operator who confirmed it.
void CompletedOnWord(const AlreadyDone& done);

// Once a registration of a stay is recorded, the centre holds it alone for
// that person (it refuses a second registration of a person it holds in
// hospital, so an earlier one it took for the same 医保号 has been
// cancelled since): the earlier open registrations of the stay for the same
// 医保号 that no accepted reply names (never answered, killed inside the
// call, an answer not understood) are closed, naming `registered`.  One for
// another person, or one whose line names no 医保号, stays listed.  Those
// still in flight are left to their own process.
void CloseEarlierAdmissions(const journal::Intent& registered);
// The one proof of that rule, for the road above and for every reading of the
// log (stayproofs.h): the outcome that closes `earlier`, an open
// registration, once `registered`, another registration of the same stay and
// the same 医保号 the centre accepted or the hospital recorded after it,
// stands; "" when `earlier` is not such a registration (either line naming
// no 医保号 included), or its own reply is an acceptance (it is completed
// from that reply, not closed).
QString AdmissionClosedBy(const journal::Intent& earlier, const journal::Intent& registered);

// Whether an answer a reply line recorded ("状态=<s>；返回=<data>") is the
// centre's acceptance.
bool IsAcceptance(const QString& answer);

// The patient's name as the hospital holds it; his ID when it cannot be read.
QString PatientName(long long patient);
// "Another desk's call on this stay stands", for the operator.
QString StayBusyMessage(long long patient, long long stay);
// "Another desk has done the business on this stay (or checkout) meanwhile":
// a 重试 refused before it calls the centre.
QString StayChangedMessage(long long patient, long long stay);
QString CheckoutChangedMessage(long long checkout);

// The call of another desk (another process, or another thread of this one)
// on the checkout (when given) or the patient's stay (when given) that the
// centre has accepted and whose hospital write has not followed yet, while
// it is still in flight (journal::inFlight: its desk within the reply grace,
// typically at the error centre's question): no other desk may call the
// centre about that object meanwhile.  Read inside a claim's unit, after the
// other desk's claim is gone (its reply line was logged before that).
std::optional<journal::Intent> AwaitingHospitalWrite(long long checkout, long long patient, long long stay);
// The refusal told for such a call: the checkout's when it names one, else
// the stay's.
QString AwaitingWriteMessage(const journal::Intent& call);
// A claim's check: `check` (what the road read, when given), then no such
// call on the objects; the call met goes to `awaiting` (reset first).
std::function<bool()> CheckedNotAwaiting(std::function<bool()> check, long long checkout, long long patient,
                                         long long stay, std::optional<journal::Intent>& awaiting);

// The claim of a money road's remote call (a settlement or reversal, or
// its completion): the checkout, and with a stay also the stay, all or
// none.  Taken in a short unit of its own before the call; released in the
// hospital's write unit after it (releaseInUnit, then released once that
// unit committed), or by release() when that write fails or is given up,
// before any question.
class CallClaim {
public:
    // `check` re-reads, in the claim's unit, what the road read (false:
    // refused as Changed, nothing claimed, `changedText` told when given).
    // Another desk's live claim is told to the operator by name (Busy), and
    // so is another desk's accepted call on the objects whose hospital write
    // has not followed yet (AwaitingHospitalWrite; Busy as well).
    callclaims::Outcome take(long long checkout, long long patient, long long stay,
                             const std::function<bool()>& check = {}, const QString& changedText = QString());
    bool held() const { return claim_.held(); }
    void releaseInUnit();
    void released();
    void release();

    // Before a 重试 of the call step (the claim was let go before the error
    // centre's question): false, nothing claimed or sent, when the started
    // call's entry was closed by hand meanwhile (told, RefusedClosedByHand).
    // Otherwise claims again, in a short unit of its own, with
    // the check take() was given.  False, nothing to send, when another
    // desk's live claim or accepted call stands (told as take() tells it),
    // or the check no longer holds: when the hospital's records show the
    // started call's serial (another desk wrote the hospital side of this
    // very call), that is told (WrittenElsewhere) and doneElsewhere() is
    // true; otherwise another desk acted on the object meanwhile, told with
    // CheckoutChangedMessage.  False too when the unit was given up.  True
    // at once while the claim is held.
    bool retake();
    // Whether the last retake() found this call's hospital side written by
    // another desk: the member answers True.
    bool doneElsewhere() const { return doneElsewhere_; }

    // journal::start for the call's intent, the claim let go before a log
    // that cannot be written is told.  The intent is the one retake() looks
    // for in the records; it must outlive the claim's use.
    bool start(journal::Intent& intent);

private:
    // Claims the checkout (and the stay) with check_; another desk's live
    // claim is told by name.
    callclaims::Outcome claimObjects();
    // The busy message of the checkout or the stay.
    void tellBusy(bool stayBusy) const;

    callclaims::Claim claim_;
    long long checkout_ = 0, patient_ = 0, stay_ = 0;
    std::function<bool()> check_;
    const journal::Intent* call_ = nullptr;   // the started call
    bool doneElsewhere_ = false;
};

}  // namespace kv::completion
