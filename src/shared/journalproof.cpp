// What the business log holds after an entry, read for the proofs that
// close an entry whose desk is gone (journal.h, loggedAfter).
#include "journal.h"

#include "businesslog.h"
#include "journalread.h"
#include "journalscan.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <cstring>
#include <optional>

namespace kv::journal {
namespace {

using detail::kDoneKind;
using detail::kIntentKind;
using detail::kReplyKind;
using detail::kTimeFormat;

// The fields of a whole line (its line break left off).
QList<QByteArray> fieldsOf(QByteArrayView line) { return line.toByteArray().split('|'); }

QString fromLog(const QByteArray& v) { return QString::fromUtf8(v).replace(QStringLiteral("｜"), QStringLiteral("|")); }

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
                Logged& l = out[*it];
                QString answer = fromLog(f[4]);
                const QString timeKey = QStringLiteral("；时间=");
                QString time;
                if (const qsizetype t = answer.lastIndexOf(timeKey); t >= 0) {
                    time = answer.mid(t + timeKey.size());
                    answer.truncate(t);
                }
                l.answer = answer;
                detail::applyReply(l.intent, QString::fromUtf8(f[3]).mid(4), time);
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

}  // namespace

std::vector<Logged> loggedAfter(const Intent& entry, bool afterReply, const QStringList& kinds,
                                const std::function<bool(const Intent&)>& about) {
    if (entry.id.isEmpty()) return {};
    // The day file is named by the writer's date, the time by its clock:
    // the entry's own line is looked for from the day before the time it
    // names, else in every day file of the scan's window.
    const QDate day = QDateTime::fromString(entry.time, kTimeFormat).date();
    const QDate first = businesslog::today().addDays(-(kScanDays - 1));
    if (day.isValid() && day.addDays(-1) > first)
        if (auto found = readAfter(day.addDays(-1), entry, afterReply, kinds, about)) return *found;
    if (auto found = readAfter(first, entry, afterReply, kinds, about)) return *found;
    return {};
}

}  // namespace kv::journal
