#pragma once
// The write-ahead trace of the centre calls that move money or a stay
// (registration, settlement, reversal, admission, admission cancel, the
// inpatient settlement and its reversal).
//
// The rural scheme's fee upload writes each batch the same way: an open
// intent is a batch the scheme may hold while its lines stay unsent here.
// So does its clearing of a stay's uploaded details (the 流水号 as serial):
// an open one is a clearing the scheme may have done while the stay's lines
// are still marked sent here.
//
// Before such a call an intent line goes to the business log and is flushed
// to disk.  The intent is closed by what is known of the call:
//   - the call provably never reached the centre (the library or its entry
//     is missing, the library refused before sending, an error before the
//     call): a completion "未发送";
//   - the centre refused: a completion "拒绝：…";
//   - the hospital's writes for an accepted call are committed: a
//     completion, which also closes the earlier open intents of the same
//     operation on the same checkout or stay that carry the same serial
//     (a completion line for each names the one that closed it).
// Once the call has returned, a reply line names the serial (from the
// reply when it was not known before, even from a reply whose status is
// unreadable).  Only the intent is flushed to disk before the call goes on.
// An intent without its completion is a call whose outcome the hospital
// never recorded: the centre may hold a settlement or a stay the hospital
// does not.
//
// Lines (one each, fields separated by "|", a "|" inside a value written
// as "｜"):
//   医保交易意图|<id>|<what>|结帐ID=<n>|病人ID=<n>|主页ID=<n>|流水号=<s>|金额=<s>|时间=<yyyy-MM-dd HH:mm:ss>|主机=<s>|进程=<n>|进程启动=<n>[|明细ID=<ids>]
//   医保交易应答|<id>|<what>|流水号=<s>|<what the centre answered>
//   医保交易完成|<id>|<what>|<outcome>
// 主机, 进程 and 进程启动 name the writing process (machine, process ID,
// start in milliseconds since 1970): lines without them come from a process
// that is gone.
//
// In flight: an open intent whose process is still inside the call is no
// unfinished transaction yet.  It is not reported while its process runs
// (on this machine: the same ID and start; on another machine: assumed),
// has logged no reply, and at most kInFlightSeconds after the intent's
// time (the centre call's time-out plus a margin).  Once its reply is
// logged (an unknown outcome, a failed write after the acceptance), its
// process is gone or the time has passed, every process reports it.
//
// Open intents are found in the day files of the business-log folder of
// the last kScanDays days.  The intents of the folder are kept in memory for
// the process once read, so a member that checks its checkout or stay again
// reads no file (the folder is read again when one of the intents asked
// about was in flight in another process).
#include <QDateTime>
#include <QString>
#include <vector>

namespace kv::journal {

inline constexpr int kScanDays = 31;
// The longest a centre call is expected to block (the client library's own
// time-out), and the margin on top of it: an intent older than their sum is
// no longer in flight, whatever its process does.
inline constexpr int kCentreCallTimeoutSeconds = 120;
inline constexpr int kInFlightMarginSeconds = 60;
inline constexpr int kInFlightSeconds = kCentreCallTimeoutSeconds + kInFlightMarginSeconds;

struct Intent {
    QString id;
    QString what;            // 门诊登记, 门诊结算, 门诊冲销, 入院登记, 入院登记撤销, 住院结算, 住院结算冲销,
                             // 农合费用上传, 农合明细清空
    long long checkout = 0;  // 结帐ID, 0 when none
    long long patient = 0;
    long long stay = 0;      // 主页ID, 0 when none
    QString serial;          // the centre's serial: known before the call, or from its reply
    QString amounts;
    QString time;
    QString details;         // the fee lines a rural upload batch carries (住院费用记录.ID, comma-separated)
    // The writing process (filled by begin()); empty/0 for lines without it.
    QString host;
    long long pid = 0;
    QString processStart;
    bool replied = false;    // the reply line was logged: no longer in flight
};

// Writes the intent line (flushed to disk) and gives it its id.  Raises
// kv::Error when the line cannot be written: the call must not go on.
void begin(Intent& intent);

// begin(), with the refusal of the call when the line cannot be written:
// the operator is told and the error goes to the error log.  False then.
bool start(Intent& intent);

// Writes the reply line once the call has returned, whatever it answered:
// the intent names intent.serial from now on and is no longer in flight.
// Never raises: a failure goes to the error log only.
void replied(Intent& intent, const QString& answer);

// The call provably never reached the centre: writes the completion
// "未发送：<reason>" and clears intent.id, so that a retry begins an
// intent of its own.  Never raises, as complete().
void notSent(Intent& intent, const QString& reason);

// Writes the completion line (not flushed: one lost in a crash leaves its
// intent open, the safe side).  Never raises: a failure is told to the
// operator, naming the serial, and goes to the error log; the intent then
// stays open and is reported at the next start-up.
void complete(const Intent& intent, const QString& outcome);

// complete() for a call the centre accepted and the hospital recorded
// ("已记录" unless told otherwise): also closes the earlier open intents of
// the same operation on the same checkout (or patient and stay, or patient
// alone when neither is given) that carry the same serial, one completion
// line each saying which intent closed it.
void recorded(const Intent& intent, const QString& outcome = QString());

// A business-log line after the centre accepted: never raises; a failure is
// told to the operator and goes to the error log.  False when not written.
bool logAccepted(const QString& text, const QString& serial);

// A business-log line that must not change the outcome: a failure goes to
// the error log only.
void note(const QString& text);

// The open intents of the business-log folder that are not in flight, read
// again from disk.
std::vector<Intent> rescan();
// The open intents touching a checkout (when given), else a patient's stay
// (when given), else those of the patient that carry neither; those in
// flight are left out.  Read from memory after the first scan of the folder.
std::vector<Intent> openFor(long long checkout, long long patient, long long stay);

// What the operator does about an open intent: for a centre call, what to
// check at the centre; for the rural scheme's upload and clearing, what the
// next upload or clearing puts right.
QString remedy(const Intent& intent);

// Tells the operator of each open intent (its serial and its remedy) and
// writes each to the error log.
void report(const std::vector<Intent>& open);

// One line per open intent, for listings (kvhost).
QString describe(const Intent& intent);

// Whether an open intent is still in flight at `now` (see above).
bool inFlight(const Intent& intent, const QDateTime& now);

// Time the process spent writing intents and completions (benchmarks).
double secondsSpent();

// Forgets what was read (tests; a new business-log folder).
void forget();

}  // namespace kv::journal
