/*
 * Handles insurance calls whose journal intents are still open. When a recorded answer shows the
 * centre accepted an earlier call, the hospital side is written from that logged reply without
 * calling the centre again. The file also reports other open intents and recognises entries closed
 * by hand. It reads the centre's "already done" wording and builds the operator's messages.
 * CallClaim claims the checkout and stay through callclaims, with a check that refuses while
 * another desk's accepted call still awaits its hospital write. CallClaim::start binds the journal
 * intent to releasing that claim.
 */
#include "completion.h"

#include "settlementrecord.h"

#include "platform/centre/centre.h"
#include "platform/core/error.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/globals.h"

#include <QDateTime>
#include <iterator>

namespace kv::completion {
namespace {

// The status and data of an answer written "状态=<s>；返回=<data>".
bool acceptedAnswer(const QString& answer, QString& data) {
    // For example, "状态=S；返回=X｜Y" gives the status text "S", taken from between the two keys. If
    // centre::isSuccess accepts "S", it also gives the data "X|Y".
    const QString statusKey = QStringLiteral("状态="), dataKey = QStringLiteral("；返回=");
    if (!answer.startsWith(statusKey)) return false;
    const qsizetype at = answer.indexOf(dataKey);
    // Without the data key the answer is not accepted, even when its status reads as success.
    if (at < 0) return false;
    try {
        if (!centre::isSuccess(answer.mid(statusKey.size(), at - statusKey.size()))) return false;
    } catch (const kv::Error&) {
        return false;  // an unreadable status: whether the centre acted is not known
    }
    // The log writes the data's separators as "｜".
    data = answer.mid(at + dataKey.size()).replace(QStringLiteral("｜"), QStringLiteral("|"));
    return true;
}

// With a checkout, only the checkout has to match. Without one, the intent must itself have no
// checkout and must carry the same patient and stay. For example, checkout 0, patient 7, stay 2
// matches only intents with exactly those three values.
bool concerns(const journal::Intent& i, long long checkout, long long patient, long long stay) {
    if (checkout != 0) return i.checkout == checkout;
    return i.checkout == 0 && i.patient == patient && i.stay == stay;
}

}  // namespace

std::optional<Recorded> AcceptedCall(const QString& what, long long checkout, long long patient,
                                     long long stay, const QString& serial) {
    for (const journal::Intent& i : journal::openFor(checkout, patient, stay)) {
        // The loop skips intents of another kind, intents with no reply and torn intents. It also
        // skips any intent that concerns some other checkout or stay.
        if (i.what != what || !i.replied || i.torn || !concerns(i, checkout, patient, stay)) continue;
        // A serial filters the intents only when the caller gives one.
        if (!serial.isEmpty() && i.serial != serial) continue;
        QString data;
        if (!acceptedAnswer(journal::recordedAnswer(i), data)) continue;
        Recorded r{i, data};
        // A registration has no serial before its reply, so it takes the accepted data as its
        // serial.
        if (r.intent.serial.isEmpty()) r.intent.serial = data;
        // Without any serial the hospital side cannot be written, so the intent is passed over.
        if (r.intent.serial.isEmpty()) continue;
        // The first usable intent in openFor's order is returned.
        return r;
    }
    return std::nullopt;
}

std::optional<Recorded> ReportOpenCalls(const QString& what, long long checkout, long long patient, long long stay) {
    // Nothing open (the usual case): one look at the log is enough.
    if (journal::openFor(checkout, patient, stay).empty()) return std::nullopt;
    std::optional<Recorded> mine = AcceptedCall(what, checkout, patient, stay);
    // One the hospital's records already show is closed, not completed.
    if (mine && journal::closedByRecords(mine->intent)) mine.reset();
    // The intent being completed is kept out of the report; every other open intent is reported.
    ReportOpenCalls(checkout, patient, stay, mine ? mine->intent.id : QString());
    return mine;
}

void ReportOpenCalls(long long checkout, long long patient, long long stay, const QString& completing) {
    std::vector<journal::Intent> open = journal::openFor(checkout, patient, stay);
    if (open.empty()) return;
    std::vector<journal::Intent> told;
    for (journal::Intent& i : open)
        if (i.id != completing) told.push_back(std::move(i));
    journal::report(told);
}

void Completed(const Recorded& call, const QString& outcome) {
    const journal::Intent& i = call.intent;
    // Only an intent that is still open gets recorded, so completing it twice writes once. The
    // default outcome names the serial.
    if (journal::stillOpen(i))
        journal::recorded(i, outcome.isEmpty() ? QStringLiteral("已按应答补写：流水号=") + i.serial : outcome);
    // The message gives the reply's time, or the intent's own time when no reply time was logged.
    const QString at = i.repliedAt.isEmpty() ? i.time : i.repliedAt;
    ui::MsgBox(QStringLiteral("医保中心已于%1完成%2（流水号：%3），现补写医院的记录，未再次调用医保中心。")
                   .arg(at, i.what, i.serial),
               ui::vbInformation, gstrSysName);
}

// With a completion in hand the intent is completed and the operator is told. Without one the
// intent is simply recorded.
void Closed(const std::optional<Recorded>& done, const journal::Intent& intent) {
    if (done)
        Completed(*done);
    else
        journal::recorded(intent);
}

QString WrittenMeanwhile(const Recorded& call) { return WrittenMeanwhile(call.intent); }

bool CompletedElsewhere(const Recorded& call, const QString& outcome) {
    const journal::Intent& i = call.intent;
    // An entry closed by hand is only reported. The false return tells the caller nothing was
    // completed.
    if (IsClosedByHand(outcome)) {
        ui::MsgBox(ClosedByHandMessage(i, outcome), ui::vbInformation, gstrSysName);
        return false;
    }
    if (journal::stillOpen(i)) journal::complete(i, outcome);
    ui::MsgBox(QStringLiteral("医保中心的%1（流水号：%2）已由其他操作员补写了医院的记录，本次没有写入，也未调用医保中心。")
                   .arg(i.what, i.serial),
               ui::vbInformation, gstrSysName);
    return true;
}

QString WrittenMeanwhile(const journal::Intent& intent) {
    const QString recorded = settlement::RecordedOutcome(intent);
    // The settlement record is read first. When it holds nothing, any hand closure of the intent
    // is used.
    return recorded.isEmpty() ? ClosedByHand(intent) : recorded;
}

bool WrittenElsewhere(const journal::Intent& intent, const QString& outcome) {
    if (IsClosedByHand(outcome)) {
        ui::MsgBox(ClosedByHandMessage(intent, outcome), ui::vbInformation, gstrSysName);
        return false;
    }
    if (journal::stillOpen(intent)) journal::complete(intent, outcome);
    // No try of this desk's own call got a reply: the other desk's record
    // is its own business, not this call's.
    ui::MsgBox(intent.replied ? QStringLiteral("医保中心的%1（流水号：%2）已由其他操作员补写了医院的记录，本次没有写入。")
                                    .arg(intent.what, intent.serial)
                              : QStringLiteral("医保中心的%1已由其他操作员办理，本次没有调用医保中心，也没有写入。")
                                    .arg(intent.what),
               ui::vbInformation, gstrSysName);
    return true;
}

QString ClosedByHand(const journal::Intent& intent) {
    // An intent without an id, or one still open, was not closed by hand.
    if (intent.id.isEmpty() || journal::stillOpen(intent)) return QString();
    const QString outcome = journal::closingOutcome(intent);
    return IsClosedByHand(outcome) ? outcome : QString();
}

bool IsClosedByHand(const QString& outcome) { return outcome.startsWith(QString::fromUtf8(journal::kClosedByHand)); }

QString ClosedByHandMessage(const journal::Intent& intent, const QString& outcome) {
    // "人工核对：操作员=<by>，时间=<time>，说明=<note>"; the note may hold
    // anything, so it is what follows its key.
    const QString byKey = QStringLiteral("操作员="), timeKey = QStringLiteral("，时间="),
                  noteKey = QStringLiteral("，说明=");
    const qsizetype by = outcome.indexOf(byKey), time = outcome.indexOf(timeKey), note = outcome.indexOf(noteKey);
    // When the keys are missing or out of order, the message quotes the whole outcome. In the
    // usual case, "…操作员=A，时间=T，说明=N" shows time T, operator A and note N.
    if (by < 0 || time < by || note < time)
        return QStringLiteral("医保中心的%1（流水号：%2）已人工核对关闭（%3），本次没有写入，也未调用医保中心。")
            .arg(intent.what, intent.serial, outcome);
    return QStringLiteral("医保中心的%1（流水号：%2）已于%3由%4人工核对关闭（%5），本次没有写入，也未调用医保中心。")
        .arg(intent.what, intent.serial, outcome.mid(time + timeKey.size(), note - time - timeKey.size()),
             outcome.mid(by + byKey.size(), time - by - byKey.size()), outcome.mid(note + noteKey.size()));
}

// The return is true only after the operator has been told of the hand closure.
bool RefusedClosedByHand(const journal::Intent& intent) {
    const QString outcome = ClosedByHand(intent);
    if (outcome.isEmpty()) return false;
    ui::MsgBox(ClosedByHandMessage(intent, outcome), ui::vbInformation, gstrSysName);
    return true;
}

namespace {
// The centre's words for a cancel or reversal it has already done.
const char* const kAlreadyDone[] = {
    "该结算已经冲销",
    "该住院登记已撤销",
};
}  // namespace

// Any one of the phrases appearing anywhere in the message is enough.
bool SaysAlreadyDone(const QString& centreMessage) {
    for (const char* text : kAlreadyDone)
        if (centreMessage.contains(QString::fromUtf8(text))) return true;
    return false;
}

std::optional<journal::Intent> UnansweredCall(const QString& what, long long checkout, long long patient,
                                              long long stay, const QString& serial) {
    // Matching needs the same serial, so an empty serial finds nothing.
    if (serial.isEmpty()) return std::nullopt;
    for (journal::Intent& i : journal::openFor(checkout, patient, stay)) {
        // Only intents that never got a reply qualify: the call was sent, but its outcome was not
        // heard.
        if (i.what != what || i.replied || i.torn || i.serial != serial) continue;
        if (!concerns(i, checkout, patient, stay)) continue;
        return std::move(i);
    }
    return std::nullopt;
}

AlreadyDone AskAlreadyDone(const QString& what, long long checkout, long long patient, long long stay,
                           const QString& serial, const QString& centreMessage) {
    AlreadyDone done;
    done.centreMessage = centreMessage;
    // When the message is not an "already done" phrase, or no unanswered intent matches, the
    // operator is never asked.
    if (!SaysAlreadyDone(centreMessage)) return done;
    std::optional<journal::Intent> entry = UnansweredCall(what, checkout, patient, stay, serial);
    if (!entry) return done;
    done.entry = std::move(*entry);
    // The second button, No, is the default, so a hasty Enter does not write the record.
    const int answer = ui::MsgBox(
        QStringLiteral("医保中心称%1（流水号：%2）已经办理：%3。本院%4的同一业务未收到应答，医保中心可能已经办理。"
                       "请与医保中心核对后，是否按已办理补写医院的记录？")
            .arg(what, serial, centreMessage, done.entry.time),
        ui::vbQuestion | ui::vbYesNo | ui::vbDefaultButton2, gstrSysName);
    done.word = answer == ui::vbYes ? OperatorWord::Yes : OperatorWord::No;
    return done;
}

void CompletedOnWord(const AlreadyDone& done) {
    // The record keeps the operator's name and the centre's words as the reason.
    journal::recorded(done.entry, QStringLiteral("按操作员确认补写：操作员=%1，医保中心称：%2")
                                      .arg(gUserInfo.姓名, done.centreMessage));
}

void CloseEarlierAdmissions(const journal::Intent& registered) {
    // Only open intents of this patient and stay with no checkout are looked at. Each one that
    // AdmissionClosedBy closes is completed with that outcome.
    for (const journal::Intent& i : journal::openFor(0, registered.patient, registered.stay))
        if (const QString outcome = AdmissionClosedBy(i, registered); !outcome.isEmpty()) journal::complete(i, outcome);
}

QString AdmissionClosedBy(const journal::Intent& earlier, const journal::Intent& registered) {
    const QString kind = QStringLiteral("入院登记");
    // Both intents must be admissions for the same patient and stay, and they must be different
    // entries.
    if (earlier.what != kind || registered.what != kind || earlier.id == registered.id ||
        earlier.patient != registered.patient || earlier.stay != registered.stay)
        return QString();
    // The centre keys a registration by the person: a later one of the stay
    // for another 医保号 leaves the earlier person's standing.  A line that
    // does not name the person (an earlier build's) proves nothing.
    if (earlier.insuranceNo.isEmpty() || earlier.insuranceNo != registered.insuranceNo) return QString();
    QString data;
    // An earlier registration the centre accepted stays open and is not closed by the later one.
    if (earlier.replied && acceptedAnswer(journal::recordedAnswer(earlier), data)) return QString();
    // The outcome names the intent that closed it and that intent's serial.
    return QStringLiteral("由%1关闭：该次住院已重新登记（流水号：%2），医保中心未保留此前的登记")
        .arg(registered.id, registered.serial);
}

bool IsAcceptance(const QString& answer) {
    QString data;
    return acceptedAnswer(answer, data);
}

QString PatientName(long long patient) {
    try {
        RecordsetPtr rs = OpenRecordByPara(QStringLiteral("Select 姓名 From 病人信息 Where 病人ID = [1]"),
                                           QStringLiteral("读取病人信息"), Variant(patient));
        if (rs && rs->recordCount() > 0) {
            rs->moveFirst();
            const Variant& v = rs->value(0);
            if (!v.isNothing() && !v.toText().isEmpty()) return v.toText();
        }
    } catch (const kv::Error&) {
        // the message names the ID then
    }
    // The patient's ID is the fallback when no record is found, the name is empty or the read
    // fails.
    return QString::number(patient);
}

QString StayBusyMessage(long long patient, long long stay) {
    return QStringLiteral("病人[%1]第%2次住院正由其他操作员办理医保业务，请稍后再试。")
        .arg(PatientName(patient), QString::number(stay));
}

QString StayChangedMessage(long long patient, long long stay) {
    return QStringLiteral("病人[%1]第%2次住院的医保业务已由其他操作员办理，本次没有调用医保中心，请刷新后查看。")
        .arg(PatientName(patient), QString::number(stay));
}

QString CheckoutChangedMessage(long long checkout) {
    return QStringLiteral("结帐单[%1]已由其他操作员办理医保结算或冲销，本次没有调用医保中心，请刷新后查看。")
        .arg(QString::number(checkout));
}

// The checkout's open intents and the stay's open intents are gathered into one list and searched
// together.
std::optional<journal::Intent> AwaitingHospitalWrite(long long checkout, long long patient, long long stay) {
    std::vector<journal::Intent> open;
    if (checkout != 0) open = journal::openFor(checkout, 0, 0, true);
    if (stay != 0) {
        std::vector<journal::Intent> ofStay = journal::openFor(0, patient, stay, true);
        open.insert(open.end(), std::make_move_iterator(ofStay.begin()), std::make_move_iterator(ofStay.end()));
    }
    if (open.empty()) return std::nullopt;
    const QDateTime now = QDateTime::currentDateTime();
    for (journal::Intent& i : open) {
        // Only a call that has answered is waited for here: one still inside
        // its call holds its claim, which refuses by itself.
        if (i.torn || !i.replied || !journal::inFlight(i, now)) continue;
        // Only an answer that shows acceptance makes this desk wait for another desk's write.
        if (!IsAcceptance(journal::recordedAnswer(i))) continue;
        return std::move(i);
    }
    return std::nullopt;
}

QString AwaitingWriteMessage(const journal::Intent& call) {
    // A checkout's call gets the checkout wording; otherwise the message names the patient and
    // stay.
    if (call.checkout != 0)
        return QStringLiteral("结帐单[%1]的医保结算或冲销已被医保中心接受，正等待其他操作员写入医院的记录，请稍后刷新再试。")
            .arg(QString::number(call.checkout));
    return QStringLiteral("病人[%1]第%2次住院的医保登记已被医保中心接受，正等待其他操作员写入医院的记录，请稍后刷新再试。")
        .arg(PatientName(call.patient), QString::number(call.stay));
}

std::function<bool()> CheckedNotAwaiting(std::function<bool()> check, long long checkout, long long patient,
                                         long long stay, std::optional<journal::Intent>& awaiting) {
    // awaiting is cleared first, so a result from an earlier claim is never read. The returned
    // function writes into awaiting, which must outlive it.
    awaiting.reset();
    return [check = std::move(check), checkout, patient, stay, &awaiting] {
        // The caller's check runs first when one is given, and the awaiting lookup runs only if it
        // passes. Either one refusing makes the whole check return false.
        if (check && !check()) return false;
        awaiting = AwaitingHospitalWrite(checkout, patient, stay);
        return !awaiting;
    };
}

callclaims::Outcome CallClaim::take(long long checkout, long long patient, long long stay,
                                    const std::function<bool()>& check, const QString& changedText) {
    // The ids and the check are kept so that retake can claim the same objects again.
    checkout_ = checkout;
    patient_ = patient;
    stay_ = stay;
    check_ = check;
    const callclaims::Outcome got = claimObjects();
    // Changed is told with the caller's text only when that text is given. Busy has already been
    // told inside claimObjects.
    if (got == callclaims::Outcome::Changed && !changedText.isEmpty())
        ui::MsgBox(changedText, ui::vbExclamation, gstrSysName);
    return got;
}

callclaims::Outcome CallClaim::claimObjects() {
    // The checkout is always claimed; the stay is added only when it is not 0.
    std::vector<callclaims::Object> objects{callclaims::checkout(checkout_)};
    if (stay_ != 0) objects.push_back(callclaims::stay(patient_, stay_));
    callclaims::Object busyObject;
    // What the road read first, then another desk's accepted call whose
    // hospital write has not followed.
    std::optional<journal::Intent> awaiting;
    callclaims::Outcome got = callclaims::claim(
        claim_, objects, CheckedNotAwaiting(check_, checkout_, patient_, stay_, awaiting), nullptr, &busyObject);
    // A Changed result caused by an awaiting write becomes Busy and shows the awaiting message, so
    // take's changedText is not shown as well.
    if (got == callclaims::Outcome::Changed && awaiting) {
        ui::MsgBox(AwaitingWriteMessage(*awaiting), ui::vbExclamation, gstrSysName);
        return callclaims::Outcome::Busy;
    }
    // The family of the busy object decides which message the operator sees: the stay's or the
    // checkout's.
    if (got == callclaims::Outcome::Busy) tellBusy(busyObject.family == QString::fromUtf8(callclaims::kStay));
    return got;
}

void CallClaim::tellBusy(bool stayBusy) const {
    ui::MsgBox(stayBusy ? StayBusyMessage(patient_, stay_)
                        : QStringLiteral("结帐单[%1]正由其他操作员进行医保结算或冲销，请稍后再试。").arg(checkout_),
               ui::vbExclamation, gstrSysName);
}

bool CallClaim::retake() {
    // The flag is cleared on each try, so it describes only this retake.
    doneElsewhere_ = false;
    // When the claim is still held, retake succeeds at once without checking again.
    if (claim_.held()) return true;
    // Someone closed this call's entry by hand while the question stood.
    if (call_ && RefusedClosedByHand(*call_)) return false;
    const callclaims::Outcome got = claimObjects();
    if (got == callclaims::Outcome::Changed) {
        // Another desk settled or reversed the checkout meanwhile: with this
        // call's serial, it wrote the hospital side of this very call.
        QString outcome;
        // The hospital record can be found only through this call's serial.
        if (call_ && !call_->serial.isEmpty()) {
            try {
                outcome = settlement::RecordedOutcome(*call_);
            } catch (const kv::Error&) {
                // A failed read leaves the outcome empty, so the change is reported as a plain
                // change.
                outcome.clear();  // unread: told as a change
            }
        }
        if (!outcome.isEmpty()) {
            doneElsewhere_ = true;
            WrittenElsewhere(*call_, outcome);
        } else {
            ui::MsgBox(CheckoutChangedMessage(checkout_), ui::vbExclamation, gstrSysName);
        }
    }
    // Both Busy and Changed return false; only a fresh claim returns true.
    return got == callclaims::Outcome::Claimed;
}

bool CallClaim::start(journal::Intent& intent) {
    call_ = &intent;
    // call_ points at the caller's intent, which must outlive this claim's retakes. journal::start
    // gets a callback that releases the claim.
    return journal::start(intent, [this] { claim_.release(); });
}

// These three pass straight through to the held claim.
void CallClaim::releaseInUnit() { claim_.releaseInUnit(); }
void CallClaim::released() { claim_.released(); }
void CallClaim::release() { claim_.release(); }

}  // namespace kv::completion
