#include "match_entries.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>

#include "shared/businesslog.h"
#include "shared/journalscan.h"

namespace kv::items {

namespace {

bool isMatchKind(const QString& what) {
    return what == QString::fromUtf8(kMatchUploadIntent) || what == QString::fromUtf8(kMatchCancelIntent);
}

// The value of the field "<key>=<value>" among `fields`, "" when none.
QString valueOf(const QStringList& fields, const QString& key) {
    for (const QString& f : fields)
        if (f.startsWith(key)) return f.mid(key.size());
    return QString();
}

}  // namespace

bool IsMatchEntry(const journal::Intent& entry) {
    return isMatchKind(entry.what) && entry.insuranceClass != 0 && !entry.details.isEmpty();
}

std::vector<journal::Intent> OpenMatchEntries(long item, long cls) {
    std::vector<journal::Intent> out;
    for (journal::Intent& i : journal::openNaming(QString::number(item)))
        if (IsMatchEntry(i) && i.insuranceClass == cls) out.push_back(std::move(i));
    return out;
}

QString MatchEntrySettled(const journal::Intent& entry) {
    if (!IsMatchEntry(entry) || entry.id.isEmpty()) return QString();
    using journal::detail::kDoneKind;
    using journal::detail::kIntentKind;
    using journal::detail::kReplyKind;
    const QString itemKey = QStringLiteral("明细ID="), classKey = QStringLiteral("险类=");
    const QString cls = QString::number(entry.insuranceClass);
    // The reply follows its intent: in the intent's day file or a later one.
    // That file is named by the business log's date when the intent was
    // written: the intent's own date, or the business log's date today when
    // that is earlier (a date source set apart from the clock).
    const QDate today = businesslog::today();
    QDate from = QDateTime::fromString(entry.time, journal::detail::kTimeFormat).date();
    if (!from.isValid()) from = today.addDays(1 - journal::kScanDays);
    if (today.isValid() && today < from) from = today;
    const QDir dir(businesslog::folder());
    const QStringList names = dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    bool afterReply = false;
    QHash<QString, QString> later;  // the calls for the item and class logged after the reply: id → kind
    for (const QString& name : names) {
        const QDate day = QDate::fromString(name.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!day.isValid() || day < from) continue;
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        qsizetype at = 0;
        for (qsizetype end = bytes.indexOf("\r\n", at); end >= 0; at = end + 2, end = bytes.indexOf("\r\n", at)) {
            // Only whole lines: what follows the last line break is a line
            // still being written, or a cut one.
            const QStringList fields = QString::fromUtf8(bytes.mid(at, end - at)).split(u'|');
            if (fields.size() < 3) continue;
            const QString& kind = fields[0];
            const QString& id = fields[1];
            if (kind == kReplyKind) {
                if (id == entry.id) afterReply = true;
            } else if (kind == kIntentKind) {
                if (afterReply && id != entry.id && isMatchKind(fields[2]) &&
                    valueOf(fields, itemKey) == entry.details && valueOf(fields, classKey) == cls)
                    later.insert(id, fields[2]);
            } else if (kind == kDoneKind && fields.size() >= 4) {
                const auto call = later.constFind(id);
                if (call == later.constEnd()) continue;
                const QString& outcome = fields[3];
                if (outcome == QString::fromUtf8(kMatchStored) || outcome == QString::fromUtf8(kMatchFoundStored))
                    return QStringLiteral("由%1关闭：此后该项目的对码已重新%2并保存")
                        .arg(id, call.value() == QString::fromUtf8(kMatchUploadIntent) ? QStringLiteral("上传")
                                                                                       : QStringLiteral("取消"));
            }
        }
    }
    return QString();
}

}  // namespace kv::items
