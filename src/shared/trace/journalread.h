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

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <optional>

namespace kv::journal::detail {

struct ReadState;

// Working memory for reading day files, kept from one read to the next.
// Made on the thread that starts the readers, where memory freed earlier
// is at hand, and used by one reader at a time: memory a thread touches
// for the first time costs more than reading the bytes it holds.
class ReadRoom {
public:
    // Room for reading files of about `bytes` each.
    explicit ReadRoom(qint64 bytes);
    ~ReadRoom();
    ReadRoom(const ReadRoom&) = delete;
    ReadRoom& operator=(const ReadRoom&) = delete;

    QByteArray buffer;  // a file's pieces as read

private:
    friend class DayReader;
    std::unique_ptr<ReadState> state_;
};

// Reads what day file `file` gained from d.offset on into `d`, in pieces
// as they come from the file.  Touches nothing but `d`: files may be read
// on several threads at once.
class DayReader {
public:
    // `bytes`: about how many the read will be (room is made for it, in
    // `room` when given).
    DayReader(const QString& file, DayFile& d, qint64 bytes, ReadRoom* room = nullptr);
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
    QString file_;
    DayFile& d_;
    std::unique_ptr<ReadState> own_;
    ReadState* state_;
};

// Reads `added`, the bytes of day file `file` from d.offset on, at once.
void readAdded(const QString& file, QByteArrayView added, DayFile& d);

// The intent a whole intent line holds (its line break left off); nothing
// when the line is another kind's or does not read as an intent.
std::optional<Intent> intentOfLine(QByteArrayView text);

// A reply line's last field split into what the centre answered and, when
// it carries one, the time it was logged ("…；时间=<time>").
inline QString answerWithoutTime(QString answer, QString* time = nullptr) {
    static const QString timeKey = QStringLiteral("；时间=");
    if (const qsizetype t = answer.lastIndexOf(timeKey); t >= 0) {
        if (time) *time = answer.mid(t + timeKey.size());
        answer.truncate(t);
    }
    return answer;
}

// The reply logged for an intent, with the serial it names and its time
// (the latest reply's time is kept).
inline void applyReply(Intent& i, const QString& serial, const QString& time) {
    i.replied = true;
    if (!serial.isEmpty()) i.serial = serial;
    if (time > i.repliedAt) i.repliedAt = time;
}

}  // namespace kv::journal::detail
