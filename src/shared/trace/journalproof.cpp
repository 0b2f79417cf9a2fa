// What the business log holds after an entry, read for the proofs that
// close an entry whose desk is gone (journal.h, loggedAfter), alone or in
// the one reading the proofs of a listing share (journalpass.h).
#include "journal.h"

#include "businesslog.h"
#include "journaldayfile.h"
#include "journalpass.h"
#include "journalread.h"
#include "journalscan.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <unordered_map>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace kv::journal {
namespace {

using detail::kDoneKind;
using detail::kIntentKind;
using detail::kReplyKind;
using detail::kTimeFormat;

// The fields of a whole line (its line break left off).
QList<QByteArray> fieldsOf(QByteArrayView line) { return line.toByteArray().split('|'); }

QString fromLog(const QByteArray& v) { return QString::fromUtf8(v).replace(QStringLiteral("｜"), QStringLiteral("|")); }

// A reply line's fields taken into what was logged of its call: the answer
// without its trailing time, and the serial and time on the intent.
void takeReply(Logged& logged, const QList<QByteArray>& f) {
    QString time;
    logged.answer = detail::answerWithoutTime(fromLog(f[4]), &time);
    detail::applyReply(logged.intent, QString::fromUtf8(f[3]).mid(4), time);
}

// loggedAfter over the day files dated `from` on: nothing when none of them
// holds the entry's intent line.
std::optional<std::vector<Logged>> readAfter(const QDate& from, const Intent& entry, bool afterReply,
                                             const QStringList& kinds,
                                             const std::function<bool(const Intent&)>& about) {
    const QByteArray intentHead = (kIntentKind + u'|').toUtf8(), replyHead = (kReplyKind + u'|').toUtf8(),
                     doneHead = (kDoneKind + u'|').toUtf8();
    const QByteArray ownIntent = intentHead + entry.id.toUtf8() + '|';
    QList<QByteArray> wanted;
    for (const QString& k : kinds) wanted << k.toUtf8();

    const QDir dir(businesslog::folder());
    const QStringList names = dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    bool started = false, sawReply = false;
    std::vector<Logged> out;
    QHash<QByteArray, std::size_t> at;  // id → place in `out`
    for (const QString& name : names) {
        const QDate fileDay = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!fileDay.isValid() || (from.isValid() && fileDay < from)) continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        qsizetype pos = 0;
        if (!started) {
            const qsizetype own = bytes.startsWith(ownIntent) ? 0 : bytes.indexOf("\n" + ownIntent);
            if (own < 0) continue;
            pos = bytes.indexOf('\n', own + 1);
            if (pos < 0) return std::vector<Logged>{};
            pos += 1;
            started = true;
        }
        while (pos < bytes.size()) {
            // Other entries of the log may hold bare line breaks: each line
            // is looked at on its own, and only one ended with CR LF is whole.
            const qsizetype end = bytes.indexOf('\n', pos);
            if (end < 0) break;  // a line still being written, or cut
            const qsizetype from = pos;
            pos = end + 1;
            if (end == from || bytes[end - 1] != '\r') continue;
            const QByteArrayView line(bytes.constData() + from, end - 1 - from);
            if (line.startsWith(intentHead)) {
                const qsizetype idEnd = line.indexOf('|', intentHead.size());
                if (idEnd < 0) continue;
                const qsizetype whatEnd = line.indexOf('|', idEnd + 1);
                if (whatEnd < 0) continue;
                const QByteArrayView what = line.sliced(idEnd + 1, whatEnd - idEnd - 1);
                bool ofKind = false;
                for (const QByteArray& w : wanted)
                    ofKind = ofKind || (what.size() == w.size() && std::memcmp(what.data(), w.constData(), w.size()) == 0);
                if (!ofKind) continue;
                const std::optional<Intent> i = detail::intentOfLine(line);
                if (!i || i->id == entry.id || !about(*i)) continue;
                at.insert(i->id.toUtf8(), out.size());
                out.push_back(Logged{*i, QString(), false, QString()});
            } else if (line.startsWith(replyHead)) {
                const QList<QByteArray> f = fieldsOf(line);
                if (f.size() != 5) continue;
                if (afterReply && f[1] == entry.id.toUtf8()) {
                    // What came before this reply is not after it.
                    sawReply = true;
                    out.clear();
                    at.clear();
                    continue;
                }
                const auto it = at.constFind(f[1]);
                if (it == at.constEnd()) continue;
                takeReply(out[*it], f);
            } else if (line.startsWith(doneHead)) {
                const QList<QByteArray> f = fieldsOf(line);
                if (f.size() != 4) continue;
                const auto it = at.constFind(f[1]);
                if (it == at.constEnd()) continue;
                out[*it].completed = true;
                out[*it].outcome = fromLog(f[3]);
            }
        }
    }
    if (!started) return std::nullopt;
    if (afterReply && !sawReply) return std::vector<Logged>{};
    return out;
}

// The day files dated `from` on, by name (their dates'), as the proofs
// read them: "<date>.log".
std::vector<std::pair<QString, QDate>> dayFilesFrom(const QDir& dir, const QDate& from) {
    std::vector<std::pair<QString, QDate>> out;
    for (const QString& name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        const QDate fileDay = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        if (fileDay.isValid() && (!from.isValid() || fileDay >= from)) out.emplace_back(dir.filePath(name), fileDay);
    }
    return out;
}

}  // namespace

namespace detail {

// Where each line of the trace's kinds stands in the day files of one
// reading, in the order of the files and of their lines.  Only a line that
// begins with its kind's name is noted (as the proofs read them); its id
// and the kind of call it is about are kept as hashes, its bytes are read
// back when a question is about it.
class PassLines {
public:
    enum class Kind : quint8 { Intent, Reply, Done };
    struct Line {
        quint64 id = 0;    // idHash of its id (the bytes up to the next "|", or the line's end)
        quint64 what = 0;  // idHash of the kind of call it is about (an intent's)
        qint64 at = 0;     // where it starts in its file
        qint32 size = 0;   // its bytes, its line break left off (a CR before it too, when whole)
        quint32 file = 0;
        Kind kind = Kind::Intent;
        bool ended = false;  // a line break follows it
        bool whole = false;  // it ends with CR LF
    };

    explicit PassLines(const QDate& from) {
        const QByteArray heads[] = {(kIntentKind + u'|').toUtf8(), (kReplyKind + u'|').toUtf8(),
                                    (kDoneKind + u'|').toUtf8()};
        const QDir dir(businesslog::folder());
        QByteArray bytes;
        for (const auto& [path, day] : dayFilesFrom(dir, from)) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) continue;
            const qint64 size = f.size();
            if (bytes.size() < size) bytes.resize(size);
            qint64 got = 0;
            while (got < size) {
                const qint64 n = f.read(bytes.data() + got, size - got);
                if (n <= 0) break;
                got += n;
            }
            const auto file = quint32(files_.size());
            files_.push_back(File{path, day, std::make_unique<QFile>(path)});
            const char* data = bytes.constData();
            for (qint64 pos = 0; pos < got;) {
                const auto nl = static_cast<const char*>(std::memchr(data + pos, '\n', size_t(got - pos)));
                const qint64 end = nl ? nl - data : got;
                const QByteArrayView line(data + pos, end - pos);
                for (int k = 0; k < 3; ++k) {
                    if (!line.startsWith(heads[k])) continue;
                    Line l;
                    l.kind = Kind(k);
                    l.at = pos;
                    l.file = file;
                    l.ended = nl != nullptr;
                    l.whole = l.ended && end > pos && data[end - 1] == '\r';
                    l.size = qint32(end - pos - (l.whole ? 1 : 0));
                    const QByteArrayView rest = line.sliced(heads[k].size(), l.size - heads[k].size());
                    const qsizetype idEnd = rest.indexOf('|');
                    l.id = idHash(idEnd < 0 ? rest : rest.first(idEnd));
                    if (idEnd >= 0) {
                        const QByteArrayView after = rest.sliced(idEnd + 1);
                        const qsizetype whatEnd = after.indexOf('|');
                        l.what = idHash(whatEnd < 0 ? after : after.first(whatEnd));
                    }
                    lines_.push_back(l);
                    break;
                }
                pos = end + 1;
            }
        }
    }

    const std::vector<Line>& lines() const { return lines_; }
    QDate dayOf(const Line& l) const { return files_[l.file].day; }
    QDate firstDay() const { return files_.empty() ? QDate() : files_.front().day; }

    // The bytes of a noted line as its file holds them now (empty when the
    // file no longer holds them so).
    QByteArray bytesOf(const Line& l) {
        File& f = files_[l.file];
        if (!f.file->isOpen() && !f.file->open(QIODevice::ReadOnly)) return QByteArray();
        if (!f.file->seek(l.at)) return QByteArray();
        QByteArray b = f.file->read(l.size);
        return b.size() == l.size ? b : QByteArray();
    }

    // The intent a noted intent line holds, read back once per reading.
    const std::optional<Intent>& intentOf(std::size_t k) {
        auto known = intents_.find(k);
        if (known == intents_.end()) {
            const Line& l = lines_[k];
            known = intents_.emplace(k, l.whole ? detail::intentOfLine(bytesOf(l)) : std::nullopt).first;
        }
        return known->second;
    }

private:
    struct File {
        QString path;
        QDate day;
        std::unique_ptr<QFile> file;  // opened when a line is read back
    };
    std::vector<File> files_;
    std::vector<Line> lines_;
    std::unordered_map<std::size_t, std::optional<Intent>> intents_;
};

namespace {
thread_local ProofReading* tReading = nullptr;
}

ProofReading::ProofReading(const QDate& from) : from_(from), outer_(tReading) { tReading = this; }

ProofReading::~ProofReading() { tReading = outer_; }

ProofReading* ProofReading::current() { return tReading; }

PassLines& ProofReading::lines() {
    if (!lines_) lines_ = std::make_unique<PassLines>(from_);
    return *lines_;
}

namespace {

// loggedAfter from the reading's notes, looking for the entry's own line
// in the files dated `from` on; nothing when none of them holds it.
std::optional<std::vector<Logged>> noteAfter(PassLines& pass, const QDate& from, const Intent& entry, bool afterReply,
                                             const QStringList& kinds,
                                             const std::function<bool(const Intent&)>& about) {
    const QByteArray id = entry.id.toUtf8();
    const quint64 own = idHash(id);
    const QByteArray ownIntent = (kIntentKind + u'|').toUtf8() + id + '|';
    QSet<quint64> wanted;
    for (const QString& k : kinds) wanted.insert(idHash(k.toUtf8()));
    const std::vector<PassLines::Line>& lines = pass.lines();
    std::size_t k = 0;
    for (; k < lines.size(); ++k) {
        const PassLines::Line& l = lines[k];
        if (l.kind == PassLines::Kind::Intent && l.id == own && !(from.isValid() && pass.dayOf(l) < from) &&
            pass.bytesOf(l).startsWith(ownIntent))
            break;
    }
    if (k == lines.size()) return std::nullopt;
    if (!lines[k].ended) return std::vector<Logged>{};
    bool sawReply = false;
    std::vector<Logged> out;
    QHash<QString, std::size_t> at;  // id → place in `out`
    QSet<quint64> atIds;
    for (++k; k < lines.size(); ++k) {
        const PassLines::Line& l = lines[k];
        if (!l.whole) continue;
        if (l.kind == PassLines::Kind::Intent) {
            if (!wanted.contains(l.what)) continue;
            const std::optional<Intent>& i = pass.intentOf(k);
            if (!i || i->id == entry.id || !about(*i)) continue;
            at.insert(i->id, out.size());
            atIds.insert(l.id);
            out.push_back(Logged{*i, QString(), false, QString()});
            continue;
        }
        const bool ownReply = afterReply && l.kind == PassLines::Kind::Reply && l.id == own;
        if (!ownReply && !atIds.contains(l.id)) continue;
        const QList<QByteArray> f = fieldsOf(pass.bytesOf(l));
        if (l.kind == PassLines::Kind::Reply) {
            if (f.size() != 5) continue;
            if (ownReply && f[1] == id) {
                // What came before this reply is not after it.
                sawReply = true;
                out.clear();
                at.clear();
                atIds.clear();
                continue;
            }
            const auto it = at.constFind(QString::fromUtf8(f[1]));
            if (it == at.constEnd()) continue;
            takeReply(out[*it], f);
        } else {
            if (f.size() != 4) continue;
            const auto it = at.constFind(QString::fromUtf8(f[1]));
            if (it == at.constEnd()) continue;
            out[*it].completed = true;
            out[*it].outcome = fromLog(f[3]);
        }
    }
    if (afterReply && !sawReply) return std::vector<Logged>{};
    return out;
}

}  // namespace

QDate firstDayAfter(const Intent& entry) {
    const QDate day = QDateTime::fromString(entry.time, kTimeFormat).date();
    const QDate first = businesslog::today().addDays(-(kScanDays - 1));
    return day.isValid() && day.addDays(-1) > first ? day.addDays(-1) : first;
}

std::optional<QString> answerFromReading(const Intent& intent) {
    ProofReading* reading = ProofReading::current();
    const QDate from = QDateTime::fromString(intent.time, kTimeFormat).date();
    if (!reading || !reading->from().isValid() || !from.isValid() || from < reading->from()) return std::nullopt;
    PassLines& pass = reading->lines();
    const QByteArray id = intent.id.toUtf8();
    const quint64 hash = idHash(id);
    QString answer;
    for (const PassLines::Line& l : pass.lines()) {
        if (l.kind != PassLines::Kind::Reply || l.id != hash || !l.whole || pass.dayOf(l) < from) continue;
        const QStringList fields = QString::fromUtf8(pass.bytesOf(l)).split(u'|');
        if (fields.size() != 5 || fields[1] != intent.id) continue;
        answer = answerWithoutTime(fields[4]);
    }
    return answer;
}

}  // namespace detail

std::vector<Logged> loggedAfter(const Intent& entry, bool afterReply, const QStringList& kinds,
                                const std::function<bool(const Intent&)>& about) {
    if (entry.id.isEmpty()) return {};
    const QDate day = QDateTime::fromString(entry.time, kTimeFormat).date();
    const QDate first = businesslog::today().addDays(-(kScanDays - 1));
    if (detail::ProofReading* reading = detail::ProofReading::current(); reading && reading->from().isValid()) {
        // The reading's notes reach back to its first day: the entry's own
        // line is looked for there as below, and where the notes do not
        // reach, the files are read for this entry alone.
        detail::PassLines& pass = reading->lines();
        const QDate start = detail::firstDayAfter(entry);
        if (start >= reading->from()) {
            if (auto found = detail::noteAfter(pass, start, entry, afterReply, kinds, about)) return *found;
            if (start == first) return {};
            if (first >= reading->from()) {
                if (auto found = detail::noteAfter(pass, first, entry, afterReply, kinds, about)) return *found;
                return {};
            }
        }
    }
    // The day file is named by the writer's date, the time by its clock:
    // the entry's own line is looked for from the day before the time it
    // names, else in every day file of the scan's window.
    if (day.isValid() && day.addDays(-1) > first)
        if (auto found = readAfter(day.addDays(-1), entry, afterReply, kinds, about)) return *found;
    if (auto found = readAfter(first, entry, afterReply, kinds, about)) return *found;
    return {};
}

}  // namespace kv::journal
