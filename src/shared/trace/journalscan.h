#pragma once
// The business-log folder as the trace has read it, kept for the process.
//
// A scan looks at each day file of the window (journal.h) and reads only
// what a file gained since it was last read; a file whose identity, size and
// times are as they were is not opened.  What is kept per file is what can
// still matter: the intents no completion closes yet, the replies and
// completions of intents the file does not hold, which intents it holds,
// and its torn lines.  So a scan costs the same with an empty log and with
// a month's, and the first scan of a process reads each file once (the
// files not read yet on a few threads at once), or takes a closed day's
// file from the summary an earlier scan left of it (journaldayfile.h).  A day file dated before yesterday, which only a desk
// whose clock is days behind still writes to, is looked at again at most
// once a second.  This process's own lines are taken as the log writes them
// (businesslog.h, setAppendWatch), never read back: a day file is read
// again only for what another process appended (its stamp then differs
// from the one this process's own last entry left).
//
// An intent closed inside its own file is forgotten; a completion or reply
// naming an intent of another file (a call across midnight, a clock set
// back) is kept with its file and applied when the files are put together.
// A file is read on from where it was last read only while it is provably
// the file read: the same identity, its first bytes and the bytes just
// before that place as they were read, and, while its size stayed, its
// modification and change times as they were.  A file made anew, shortened,
// put back from a copy, rewritten in place (its times put back or not), or
// fallen out of the window is forgotten with everything it held, and read
// again from its start as a fresh process reads it.
#include "journal.h"

#include <QSet>
#include <QString>

namespace kv::journal::detail {

// The kinds of the trace's lines, and the time of an intent.
inline const QString kIntentKind = QStringLiteral("医保交易意图");
inline const QString kReplyKind = QStringLiteral("医保交易应答");
inline const QString kDoneKind = QStringLiteral("医保交易完成");
inline const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// What the folder holds now: the open intents (those in flight included),
// every torn line and the files that could not be read.  `repliedHere`: the
// intents of this process whose call has returned.  The kept state is the
// process's: the caller holds one lock over every call.
Findings scanFolder(const QSet<QString>& repliedHere);

// Forgets everything read.
void forgetScan();

}  // namespace kv::journal::detail
