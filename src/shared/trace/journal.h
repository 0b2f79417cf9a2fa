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
// The insurance items' match calls (上传匹配, 取消匹配) and the disease
// matching's change upload are traced too: an open one is a match the
// scheme may hold that the hospital did not store, or a log entry it still
// keeps.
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
// unreadable) and what the call answered (a centre call's status and data:
// an accepted call whose hospital side was given up is completed later from
// it, recordedAnswer()).  The intent is flushed to disk before the call goes on.  The
// reply and completion of a centre call are not flushed: one lost in a
// crash leaves its intent open (the safe side), and the hospital's records
// close a settlement or reversal whose completion was lost.  Those of every
// other kind (the rural scheme's upload and clearing), which no hospital
// record can close, are flushed too.
// An intent nothing else can close is closed by hand once reconciled at the
// centre (closeByHand, kvhost intents --close): a completion "人工核对".
// An intent without its completion is a call whose outcome the hospital
// never recorded: the centre may hold a settlement or a stay the hospital
// does not.
//
// Lines (one each, fields separated by "|", a "|" inside a value written
// as "｜"):
//   医保交易意图|<id>|<what>|结帐ID=<n>|病人ID=<n>|主页ID=<n>|流水号=<s>|金额=<s>|时间=<yyyy-MM-dd HH:mm:ss>|主机=<s>|进程=<n>|进程启动=<n>[|待核=1][|明细ID=<ids>][|险类=<n>][|医保号=<s>][|大类=<s>][|票据=<No,…>]
//   医保交易应答|<id>|<what>|流水号=<s>|<what the centre answered>；时间=<yyyy-MM-dd HH:mm:ss>
//   医保交易完成|<id>|<what>|<outcome>
// 险类 is written by the item match calls and the disease matching's change
// upload only (the class the match or the batch is for); an intent line
// without it (an earlier build's) reads as class 0.
// 大类 is written by the item match calls too: the big class's code the call
// sent as its type (the scheme keeps a match per type and item); a line
// without it (an earlier build's) reads as "".
// 票据 is written by the outpatient settlement (the bills it charges).
// 待核=1 says that the entry's in-doubt record is written to the host
// database right after the line (doubts.h): a close by hand must reach it.
// 医保号 is written by the admissions (the person the centre is asked to
// register); an admission's intent line without it (an earlier build's)
// reads as "" (the person is not known).
// The reply's time ends its last field (a reply written without it, by an
// earlier build, reads as before: its time is not known).
// 主机, 进程 and 进程启动 name the writing process (machine, process ID,
// start in milliseconds since 1970): lines without them come from a process
// that is gone.
//
// In flight: an open intent whose process is still inside the call is no
// unfinished transaction yet.  It is not reported while its process runs
// (on this machine: the same ID and start; on another machine: assumed),
// has logged no reply, and at most kInFlightSeconds after the intent's
// time (the centre call's time-out plus a margin).  Once its reply is
// logged, its process still writes the hospital's side and then the
// completion: the call stays in flight while that process runs, at most
// kReplyGraceSeconds after the reply's time.  After that (an unknown
// outcome, a failed write after the acceptance), once its process is gone,
// or for a reply whose time is not known, every process reports it.  This
// process knows its own calls: one whose call has returned is in flight
// only to another thread of it, within that time; the thread that made the
// call has left it by the time it looks.  An intent or reply dated further
// ahead than those times (a clock set back since) and a torn intent are
// never in flight.
//
// Torn lines: a write cut short (a full disk, a crash) leaves a line that
// does not end with CR LF (businesslog.h); the next entry starts on a line of
// its own.  Such a line, and one that does not read as its kind, is torn: it
// is reported as such and never joined with the next.  A torn intent still
// counts as an open intent (described with what it holds); a torn reply or
// completion closes nothing.  An intent that could not be written whole
// gets the completion "未发送" when that can still be written: the call
// never went on.
//
// Open intents are found in the day files of the business-log folder dated
// from kScanDays - 1 days before the business log's date on, later dates
// included (a clock set back does not hide them).  Each scan reads what
// was added to the files since the last one (the file lock taken shared:
// never half an entry), so a member that checks its checkout or stay sees
// what another desk wrote meanwhile (in a day file dated before yesterday:
// within a second); what was read is kept for the process (journalscan.h),
// so a scan costs the same however long the log.  A day file that cannot
// be read is named, never taken as empty.
//
// The hospital's side closes an intent too: report() first asks the record
// check the component installs (setRecordCheck) whether the hospital's own
// records show the outcome; an intent they show is closed with a completion
// that says so, and is not reported.
//
// Closing by proof whenever the log is read: the work that settles an entry
// closes it by its family's proof (a later registration of the stay, a
// stored call for an item, a batch's lines all marked), but an entry still
// in flight when that work ran, or settled by work that never looked, would
// stay listed.  So each family registers its proof (setProof), and every
// reading that lists entries (report() at start-up and when a member touches
// a checkout or stay; closeProven() for a listing) closes each entry that is
// not in flight and that its proof shows settled, with the proof's words.
// This folder knows no family: the component's subsystems register theirs.
// Where the log cannot take the completion, the entry is still listed,
// marked as closable (Intent::closable), and nothing fails.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace kv::journal {

inline constexpr int kScanDays = 31;
// The longest a centre call is expected to block (the client library's own
// time-out), and the margin on top of it: an intent older than their sum is
// no longer in flight, whatever its process does.
inline constexpr int kCentreCallTimeoutSeconds = 120;
inline constexpr int kInFlightMarginSeconds = 60;
inline constexpr int kInFlightSeconds = kCentreCallTimeoutSeconds + kInFlightMarginSeconds;
// How long after its reply a call's process may take for the hospital's
// writes and the completion (a few statements, a row lock waited for).
inline constexpr int kReplyGraceSeconds = 30;

struct Intent {
    QString id;
    QString what;            // 门诊登记, 门诊结算, 门诊冲销, 入院登记, 入院登记撤销, 住院结算, 住院结算冲销,
                             // 农合费用上传, 农合明细清空, 农合测试上传, 项目匹配上传, 项目匹配取消,
                             // 农合病种对码上传, 农合病种对码删除
    long long checkout = 0;  // 结帐ID, 0 when none
    long long patient = 0;
    long long stay = 0;      // 主页ID, 0 when none
    QString serial;          // the centre's serial: known before the call, or from its reply
    QString amounts;
    QString time;
    QString details;         // the fee lines a rural upload batch carries (住院费用记录.ID, comma-separated),
                             // the item a match call names (收费细目ID), the diseases of a change batch
    long long insuranceClass = 0;  // the 险类 an item match call or a change batch is for; 0 when none or not recorded
    QString insuranceNo;     // the 医保号 an admission registers; empty when none or not recorded
    QString bigClass;        // the big class (its code) an item match call sent; empty when none or not recorded
    QString bills;           // the bills (No, comma-separated) an outpatient settlement charges; empty when none
    bool databaseRecord = false;  // an in-doubt record every machine sees goes with it (doubts.h)
    // The writing process (filled by begin()); empty/0 for lines without it.
    QString host;
    long long pid = 0;
    QString processStart;
    bool replied = false;    // the reply line was logged (or this process's call returned)
    QString repliedAt;       // the reply's time (kTimeFormat), empty when not known
    bool torn = false;       // its own line was cut short: the fields above are what it holds
    QStringList cut;         // the torn lines that concern it ("<file> 第<n>行：<text>")
    QString closable;        // proven settled, but its completion could not be written: what closes it
};

// A line of the business log cut short or unreadable as its kind.
struct TornLine {
    QString file;          // the day file's name
    int line = 0;          // from 1
    QString text;          // what it holds
    QString id;            // the intent it names, when its id was written whole
    bool ofIntent = false; // an intent of the scan carries it (told with that intent)
};

// What a scan of the business-log folder found.
struct Findings {
    std::vector<Intent> open;  // the open intents, those in flight left out
    std::vector<TornLine> torn;
    QStringList unreadable;    // "<path>（<reason>）" of each day file (or the folder) not read
};

// Writes the intent line (flushed to disk) and gives it its id; for the
// kinds that keep an in-doubt record every machine sees (doubts.h), writes
// that record too.  Raises kv::Error when either cannot be written: the
// call must not go on.
void begin(Intent& intent);

// begin(), with the refusal of the call when the line cannot be written:
// the operator is told and the error goes to the error log.  False then.
// `beforeTell`, when given, runs before the operator is told (what the
// caller holds that no box may stand over: a call claim).
bool start(Intent& intent, const std::function<void()>& beforeTell = {});

// Writes the reply line once the call has returned, whatever it answered:
// the intent names intent.serial from now on, and is in flight only for
// the hospital's writes (above).  Never raises: a failure goes to the error
// log only.
void replied(Intent& intent, const QString& answer);

// The call provably never reached the centre: writes the completion
// "未发送：<reason>" and clears intent.id, so that a retry begins an
// intent of its own.  Never raises, as complete().
void notSent(Intent& intent, const QString& reason);

// Writes the completion line (flushed only for the kinds above that no
// hospital record closes).  Never raises: a failure is told to the
// operator, naming the serial, and goes to the error log; the intent then
// stays open and is reported at the next start-up.
void complete(const Intent& intent, const QString& outcome);

// complete() for an entry another desk may have closed meanwhile (a
// retry's earlier tries, a batch another desk's upload settled): nothing is
// written when the log holds it open no longer, so that an entry gets one
// completion.  What the files gained is read; when they cannot be read, it
// is completed as by complete().  Never raises.
void completeIfOpen(const Intent& intent, const QString& outcome);

// complete() for a call the centre accepted and the hospital recorded
// ("已记录" unless told otherwise): also closes the earlier open intents of
// the same operation on the same checkout (or patient and stay, or patient
// alone when neither is given) that carry the same serial, one completion
// line each saying which intent closed it.
void recorded(const Intent& intent, const QString& outcome = QString());

// What the centre answered to an intent's call, as the last reply line the
// business log holds for it recorded it (its time left off); "" when none is
// found.  Read from the day files (from the intent's date on) each time: it
// is asked for only when an accepted call's hospital side is completed from
// its reply.
QString recordedAnswer(const Intent& intent);

// The outcome of the completion that closed an intent, as the business log
// holds it ("" when it holds none: still open, or never written).  Read
// from the day files (from the intent's date on) each time: it is asked
// for only once an intent is found closed.
QString closingOutcome(const Intent& intent);

// Closes an open intent by hand, once someone has reconciled it at the
// centre: a completion "人工核对：…" naming the operator, the time and the
// note, flushed to disk, which every later scan honours.  Removes its
// in-doubt record (doubts.h) and changes nothing else.  Raises kv::Error
// when the line cannot be written.
void closeByHand(const Intent& intent, const QString& by, const QString& note);
// The same with what the close names already written ("操作员=…，时间=…，…"):
// a close made from another machine, written by the holding log.
void closeByHandAt(const Intent& intent, const QString& hand);
// The outcome a completion by hand begins with.
inline const char* const kClosedByHand = "人工核对";

// A business-log line after the centre accepted: never raises; a failure is
// told to the operator and goes to the error log.  False when not written.
// `beforeTell`, when given, runs before the operator is told (a call claim
// is let go before any box).
bool logAccepted(const QString& text, const QString& serial, const std::function<void()>& beforeTell = {});

// A business-log line that must not change the outcome: a failure goes to
// the error log only.
void note(const QString& text);

// The open intents of the business-log folder that are not in flight, read
// again from disk.
std::vector<Intent> rescan();
// The same, with the torn lines and the files that could not be read.
Findings rescanAll();
// The open intents touching a checkout (when given), else a patient's stay
// (when given), else those of the patient that carry neither; those in
// flight are left out unless `withInFlight` (a later call that settles
// earlier ones closes them, in flight or not).  What the files gained since
// the last scan is read.
std::vector<Intent> openFor(long long checkout, long long patient, long long stay, bool withInFlight = false);
// The open intents naming `details` (an item match call's item), those in
// flight included: a later call that settles them closes them, in flight or
// not.  What the files gained since the last scan is read.
std::vector<Intent> openNaming(const QString& details);
// Whether the log still holds `intent` open (in flight included): another
// desk may have closed it meanwhile.  What the files gained is read.
bool stillOpen(const Intent& intent);
// The open entries as the log holds them now (in flight included), by id,
// in one reading; what the files gained is read.  `readWhole`, when given,
// says whether every day file of the folder was read: an entry not found in
// a folder read in part may still be open.
QHash<QString, Intent> openEntries(bool* readWhole = nullptr);

// What the hospital's records show of an open intent: the outcome that
// closes it ("" when they show nothing).  Process-wide; an empty function
// removes it.
using RecordCheck = std::function<QString(const Intent&)>;
void setRecordCheck(RecordCheck check);

// Closes an open intent the hospital's records show (the record check):
// true then.
bool closedByRecords(const Intent& intent);

// What the stored state (the hospital's tables, the business log) proves
// of an open entry that is not in flight: the outcome that closes it, ""
// when nothing proves it settled.  It may raise kv::Error (what it reads
// could not be read): the entry then stays listed.  It asks nothing and
// writes nothing; it is run outside any write transaction.
using Proof = std::function<QString(const Intent&)>;
// Installs the proof of the entries of kind `what` (Intent::what), in place
// of the one installed before; an empty function removes it.  Process-wide.
void setProof(const QString& what, Proof proof);

// The outcome that closes an open entry by what is stored: the record check,
// then the proof of its kind; "" when neither shows it (or one could not
// read: the error goes to the error log).
QString provenOutcome(const Intent& intent);

// Closes each entry of `open` that is not in flight and whose outcome is
// proven (provenOutcome), each with a completion line of that outcome.
// Gives back the others in their order, and the proven ones whose completion
// the log could not take, with `closable` set to that outcome.  Never
// raises, asks nothing.
std::vector<Intent> closeProven(const std::vector<Intent>& open);

// A call the business log holds, read for a proof: its intent (with the
// serial and the time its last reply named), what it answered (its last
// reply, the time left off: "" when none) and its completion's outcome.
struct Logged {
    Intent intent;
    QString answer;
    bool completed = false;
    QString outcome;
};
// The calls of the kinds `kinds` whose intent line the log holds after the
// intent line of `entry` (after its last reply line when `afterReply`:
// nothing when it has none), in the day file holding that line and those
// named after it within the scan's window, and that `about` picks.  Within a day file the lines stand in the order they
// were written, whatever the desks' clocks say.  Read from the day files
// each time: a proof asks only for the few entries still open.
std::vector<Logged> loggedAfter(const Intent& entry, bool afterReply, const QStringList& kinds,
                                const std::function<bool(const Intent&)>& about);

// Tells the operator of each open intent (its serial and its remedy) and
// writes each to the error log; an intent the record check closes is
// completed instead, and so is one its kind's proof shows settled
// (closeProven).  With findings: also each file that could not be read,
// and each torn line no intent carries.
void report(const std::vector<Intent>& open);
void report(const Findings& findings);

// One line per open intent, for listings (kvhost): an admission's names
// the person it registers (医保号) where its line recorded one.
QString describe(const Intent& intent);
// What the operator does about an open intent: for a centre call, what to
// check at the centre; for the rural scheme's upload and clearing, what the
// next upload or clearing puts right.  An entry no later work can close
// (an item match or change batch written without its class by an earlier
// build, one its family's remedy says so of) leads with the close by hand.
QString remedy(const Intent& intent);
// What a family knows of an open entry of kind `what` that no later work of
// it will close (its subject gone since): the words that say so, "" when
// the entry's usual remedy holds.  It may raise kv::Error (what it reads
// could not be read): the usual remedy is given then.  Process-wide; an
// empty function removes it.
using Unclosable = std::function<QString(const Intent&)>;
void setUnclosable(const QString& what, Unclosable check);
// How an entry no later work closes is closed: by hand, once reconciled.
extern const QString kCloseByHandRemedy;
// One line per torn line.
QString describe(const TornLine& torn);

// Whether an open intent is still in flight at `now` (see above).
bool inFlight(const Intent& intent, const QDateTime& now);

// Time the process spent writing intents and completions (benchmarks).
double secondsSpent();

// Forgets what was read (tests; a new business-log folder).
void forget();

}  // namespace kv::journal
