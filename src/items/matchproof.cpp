#include "matchproof.h"

#include "match_entries.h"

namespace kv::items {
namespace {

const QString kUpload = QString::fromUtf8(kMatchUploadIntent);
const QString kCancel = QString::fromUtf8(kMatchCancelIntent);

// Installed when the item matching is part of the program.
struct Registrar {
    Registrar() {
        journal::setProof(kUpload, &MatchSettled);
        journal::setProof(kCancel, &MatchSettled);
    }
};
const Registrar registrar;

}  // namespace

bool MatchStored(const QString& outcome) {
    return outcome.startsWith(QString::fromUtf8(kMatchStored)) || outcome.startsWith(QString::fromUtf8(kMatchFoundStored));
}

QString MatchClosedBy(const journal::Intent& earlier, const journal::Intent& stored) {
    // The scheme keeps a match per type and item: a call of another big
    // class leaves what this one sent standing.
    if (!IsMatchEntry(earlier) || !IsMatchKind(stored.what) || earlier.id == stored.id ||
        earlier.insuranceClass != stored.insuranceClass || earlier.details != stored.details ||
        earlier.bigClass != stored.bigClass)
        return QString();
    return QStringLiteral("由%1关闭：该项目的对码已重新%2并保存")
        .arg(stored.id, stored.what == kUpload ? QStringLiteral("上传") : QStringLiteral("取消"));
}

QString MatchSettled(const journal::Intent& open) {
    if (!IsMatchEntry(open)) return QString();
    const auto sameItem = [&](const journal::Intent& i) {
        return i.insuranceClass == open.insuranceClass && i.details == open.details && i.bigClass == open.bigClass;
    };
    for (const journal::Logged& later : journal::loggedAfter(open, open.replied, {kUpload, kCancel}, sameItem))
        if (later.completed && MatchStored(later.outcome))
            if (QString outcome = MatchClosedBy(open, later.intent); !outcome.isEmpty()) return outcome;
    return QString();
}

}  // namespace kv::items
