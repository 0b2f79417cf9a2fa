#pragma once
// The write-ahead trace of the centre calls that move money or a stay
// (registration, settlement, reversal, admission, admission cancel, the
// inpatient settlement and its reversal).
//
// The rural scheme's fee upload writes each batch the same way: an open
// intent is a batch the scheme may hold while its lines stay unsent here.
//
// Before such a call an intent line goes to the business log and is flushed
// to disk; once the hospital's writes for it are committed (or the centre
// refused, so nothing moved) a completion line follows.  Only the intent is
// flushed to disk before the call goes on.  An intent without
// its completion is a call whose outcome the hospital never recorded: the
// centre may hold a settlement or a stay the hospital does not.
//
// Lines (one each, fields separated by "|", a "|" inside a value written
// as "｜"):
//   医保交易意图|<id>|<what>|结帐ID=<n>|病人ID=<n>|主页ID=<n>|流水号=<s>|金额=<s>|时间=<yyyy-MM-dd HH:mm:ss>[|明细ID=<ids>]
//   医保交易完成|<id>|<what>|<outcome>
//
// Open intents are found in the day files of the business-log folder of
// the last kScanDays days.  The intents of the folder are kept in memory for
// the process once read, so a member that checks its checkout or stay again
// reads no file.
#include <QString>
#include <vector>

namespace kv::journal {

inline constexpr int kScanDays = 31;

struct Intent {
    QString id;
    QString what;            // 门诊登记, 门诊结算, 门诊冲销, 入院登记, 入院登记撤销, 住院结算, 住院结算冲销,
                             // 农合费用上传
    long long checkout = 0;  // 结帐ID, 0 when none
    long long patient = 0;
    long long stay = 0;      // 主页ID, 0 when none
    QString serial;          // the centre's serial when known before the call
    QString amounts;
    QString time;
    QString details;         // the fee lines a rural upload batch carries (住院费用记录.ID, comma-separated)
};

// Writes the intent line (flushed to disk) and gives it its id.  Raises
// kv::Error when the line cannot be written: the call must not go on.
void begin(Intent& intent);

// begin(), with the refusal of the call when the line cannot be written:
// the operator is told and the error goes to the error log.  False then.
bool start(Intent& intent);

// Writes the completion line (not flushed: one lost in a crash leaves its
// intent open, the safe side).  Never raises: a failure is told to the
// operator, naming the serial, and goes to the error log; the intent then
// stays open and is reported at the next start-up.
void complete(const Intent& intent, const QString& outcome);

// A business-log line after the centre accepted: never raises; a failure is
// told to the operator and goes to the error log.  False when not written.
bool logAccepted(const QString& text, const QString& serial);

// A business-log line that must not change the outcome: a failure goes to
// the error log only.
void note(const QString& text);

// The open intents of the business-log folder, read again from disk.
std::vector<Intent> rescan();
// The open intents touching a checkout (when given), else a patient's stay
// (when given), else those of the patient that carry neither.  Read from
// memory after the first scan of the folder.
std::vector<Intent> openFor(long long checkout, long long patient, long long stay);

// Tells the operator of each open intent (its serial and what to check at
// the centre) and writes each to the error log.
void report(const std::vector<Intent>& open);

// One line per open intent, for listings (kvhost).
QString describe(const Intent& intent);

// Time the process spent writing intents and completions (benchmarks).
double secondsSpent();

// Forgets what was read (tests; a new business-log folder).
void forget();

}  // namespace kv::journal
