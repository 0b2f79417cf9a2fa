#pragma once
#include <cstdint>
// What the trace keeps of one day file of the business log (journalscan.h),
// and the summary it leaves beside a closed day's file.
//
// Summary: once a day file dated before the business log's date has been
// read whole and holds nothing that can still be reported (no open intent,
// no torn line, no line without its break), what it says of other files'
// intents (their replies and completions) and which intents it holds are
// written to a small file in the folder's ".trace" folder, with the day
// file's identity, size and times as they stood.  A later process takes the
// summary instead of reading the day file only when all of these match the
// day file as it stands now and the summary reads whole (its check sum);
// on any doubt the day file itself is read.  A day file that changes in any
// way (an append, a rewrite) no longer matches its summary.
#include "journal.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDataStream>
#include <QSysInfo>
#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <vector>

namespace kv::journal::detail {

// How a file or the folder stood: a change of any of these is read.
struct Stamp {
    long long device = -1, inode = -1, size = -1, mtime = 0, ctime = 0;
    bool operator==(const Stamp&) const = default;
};

// Whether a file standing as `now` is as `kept` was.
inline bool stands(const Stamp& kept, const Stamp& now) { return kept == now; }

// An intent's id as kept in a file's set of the intents it holds: the same
// in every process.  Eight bytes at a time, each mixed in by a multiply.
inline quint64 idHash(QByteArrayView id) {
    quint64 h = 0x9E3779B97F4A7C15ULL ^ quint64(id.size());
    const char* p = id.data();
    qsizetype n = id.size();
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ qFromLittleEndian(w)) * 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 31;
    }
    quint64 w = 0;
    for (qsizetype k = 0; k < n; ++k) w |= quint64(quint8(p[k])) << (8 * k);
    h = (h ^ w) * 0x94D049BB133111EBULL;
    return h ^ (h >> 29);
}

// The intents a day file holds, by their ids' idHash: kept as added (a
// read adds its intents at once), and put in order only when first looked
// up, which most files never are; a few added one at a time since (this
// process's own entries) are looked through as they stand.
class IdSet {
public:
    bool contains(quint64 id) const {
        if (ids_.size() - sorted_ > kUnsorted) order();
        return std::binary_search(ids_.begin(), ids_.begin() + std::ptrdiff_t(sorted_), id) ||
               std::find(ids_.begin() + std::ptrdiff_t(sorted_), ids_.end(), id) != ids_.end();
    }
    void add(const std::vector<quint64>& ids) { ids_.insert(ids_.end(), ids.begin(), ids.end()); }
    // Every id, eight bytes each, least significant first, as a
    // QDataStream writes a QByteArray of them (without making it).
    void writeTo(QDataStream& out) const {
        out << quint32(ids_.size() * 8);
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            out.writeRawData(reinterpret_cast<const char*>(ids_.data()), int(ids_.size() * 8));
        } else {
            for (const quint64 id : ids_) {
                char b[8];
                qToLittleEndian(id, b);
                out.writeRawData(b, 8);
            }
        }
    }
    // The set whose ids `bytes` holds as writeTo() wrote them (false when
    // they cannot be such).
    bool setBytes(QByteArrayView bytes) {
        if (bytes.size() % 8 != 0) return false;
        ids_.resize(std::size_t(bytes.size() / 8));
        qFromLittleEndian<quint64>(bytes.data(), qsizetype(ids_.size()), ids_.data());
        sorted_ = std::is_sorted(ids_.begin(), ids_.end()) ? ids_.size() : 0;
        return true;
    }

private:
    static constexpr std::size_t kUnsorted = 64;
    void order() const {
        std::sort(ids_.begin() + std::ptrdiff_t(sorted_), ids_.end());
        std::inplace_merge(ids_.begin(), ids_.begin() + std::ptrdiff_t(sorted_), ids_.end());
        ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
        sorted_ = ids_.size();
    }
    mutable std::vector<quint64> ids_;  // in order up to sorted_, then as added
    mutable std::size_t sorted_ = 0;
};

// How many of the bytes read last a day file's record keeps (DayFile::tail).
inline constexpr qsizetype kTailBytes = 512;

// An intent of a day file that nothing read so far closes.
struct Pending {
    qint64 order = 0;  // its place among the file's entries
    Intent intent;
};

// What one day file holds, read up to `offset` (whole lines only).
struct DayFile {
    Stamp stamp;      // as it stood when read (size -1: not read)
    QByteArray head;  // its first bytes as read: a file made anew under the same number differs
    // The bytes read last, just before `offset` (as many as kTailBytes, all
    // of them in a shorter file; fewer when not known, as after a summary):
    // the file is read on from `offset` only while they stand there.
    QByteArray tail;
    qint64 offset = 0;
    // The CRC-32C of every byte before `offset`, as read (not known after a
    // summary): another process's append proves nothing of what stands
    // before it, so the file is read on only while all of it still gives
    // this value.
    std::uint32_t digest = 0;
    bool digestKnown = true;
    int lines = 0;
    qint64 entries = 0;
    QMultiHash<QString, Pending> pending;  // by id ("" when the id was cut)
    // Of intents this file does not hold.
    QHash<QString, QString> replies;  // id → the serial the reply names
    QHash<QString, QString> replyTimes;  // id → the reply's time, when its line gives one (not summarised)
    QSet<QString> done;
    IdSet intentIds;  // every intent the file holds, closed or not
    std::vector<TornLine> torn;
    // The last line while it has no line break: read again next time.
    std::vector<Pending> tailPending;
    std::vector<TornLine> tailTorn;
    QString error;  // why it could not be read
    bool summarised = false;  // its summary stands as it is now
};

// Whether a day file read as `d` may be summarised (see above): read whole,
// and nothing in it that could still be reported.
bool summarisable(const DayFile& d);

// Writes the summary of a day file of `folder` (quietly nothing when it
// cannot be written: the day file is read instead next time).
// `room`: where to make the summary's bytes (memory used before), if not
// anew.
void saveSummary(const QString& folder, const QString& name, const DayFile& d, QByteArray* room = nullptr);

// How long a summary's write may take at most: a temporary left older than
// that was left by a crash, whichever machine wrote it.
inline constexpr int kTemporaryLifeSeconds = 600;

// Removes the summaries' temporaries a crash left in `folder`'s ".trace":
// those of this machine whose process no longer runs (the name of a
// temporary names the machine and the process; one named by its process ID
// alone is this machine's), and any older than kTemporaryLifeSeconds.
void removeLeftTemporaries(const QString& folder);

// The day file as its summary gives it, when the summary matches the day
// file standing as `now`; false (and `d` untouched) on any doubt.
bool loadSummary(const QString& folder, const QString& name, const Stamp& now, DayFile& d);

}  // namespace kv::journal::detail
