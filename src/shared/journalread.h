#pragma once
// Reading the bytes a business-log day file gained into what the trace
// keeps of the file (journaldayfile.h).
//
// Only whole lines are taken (those ending with a line break); the last
// line while it has none is looked at as it stands and read again next
// time.  A line holding one of the trace's kinds' names is read; a line
// holding the name further on was joined to a cut line by an earlier
// writer: each entry in it is read on its own, all but the last torn.  A
// line not ending with CR LF, or not reading as its kind, is torn.
//
// Most of a day file is calls opened and closed in it: a reply or
// completion of an intent of the same read is matched by the id's bytes and
// forgotten with it, and only the intents still open at the end of the
// read are made into records.
#include "journaldayfile.h"

#include <QByteArrayView>
#include <QString>
#include <memory>

namespace kv::journal::detail {

// Reads what day file `file` gained from d.offset on into `d`, in pieces
// as they come from the file.  Touches nothing but `d`: files may be read
// on several threads at once.
class DayReader {
public:
    // `bytes`: about how many the read will be (room is made for it).
    DayReader(const QString& file, DayFile& d, qint64 bytes);
    ~DayReader();
    DayReader(const DayReader&) = delete;
    DayReader& operator=(const DayReader&) = delete;

    // Reads the whole lines of `bytes` (up to its last line break) and
    // gives how many bytes they are; what follows them is to be given again
    // at the start of the next piece.
    qsizetype take(QByteArrayView bytes);
    // Ends the read: `rest` is what follows the last line break (the last
    // line, while it has none).
    void finish(QByteArrayView rest);

private:
    struct State;
    QString file_;
    DayFile& d_;
    std::unique_ptr<State> state_;
};

// Reads `added`, the bytes of day file `file` from d.offset on, at once.
void readAdded(const QString& file, QByteArrayView added, DayFile& d);

// The reply logged for an intent, with the serial it names.
inline void applyReply(Intent& i, const QString& serial) {
    i.replied = true;
    if (!serial.isEmpty()) i.serial = serial;
}

}  // namespace kv::journal::detail
