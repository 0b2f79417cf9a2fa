/*
 * Decides whether an open rural-scheme upload batch in the business log is settled, returning the
 * text that closes it or "" otherwise. The file-scope Registrar hands UploadSettled to
 * journal::setProof for kRuralUpload when static objects are built. A later completed clearing of
 * the same stay is checked first; only without one are the batch's lines counted in the database.
 */
#include "uploadproof.h"

#include "frm清空明细.h"

#include "shared/globals.h"
#include "shared/params.h"

#include <QRegularExpression>
#include <algorithm>

namespace kv::ruralscheme {
namespace {

// Installed when the rural windows are part of the program.
struct Registrar {
    Registrar() { journal::setProof(kRuralUpload, &UploadSettled); }
};
const Registrar registrar;

}  // namespace

QString BatchMarked(const journal::Intent& batch) {
    // Only all-digit ids pass, because they are joined straight into the SQL text; a batch with
    // any other id yields "".
    static const QRegularExpression lineId(QStringLiteral("^[0-9]+$"));
    if (batch.what != kRuralUpload || !gcnOracle) return QString();
    QStringList lines = batch.details.split(u',', Qt::SkipEmptyParts);
    // Duplicates go so the count compares with distinct ids: details "7,7,9" give two ids, and two
    // marked rows settle the batch.
    lines.removeDuplicates();
    if (lines.isEmpty() ||
        !std::all_of(lines.begin(), lines.end(), [](const QString& id) { return lineId.match(id).hasMatch(); }))
        return QString();
    const long marked =
        GetSQLValue(QStringLiteral("select count(*) from 住院费用记录 where 病人id=%1 and 主页id=%2 and 是否上传=1 "
                                   "and ID in (%3)")
                        .arg(QString::number(batch.patient), QString::number(batch.stay), lines.join(u',')))
            .toLong();
    return marked == lines.size() ? QStringLiteral("其明细均已标记为已上传") : QString();
}

QString BatchCleared(const journal::Intent& batch) {
    // A batch with stay 0 cannot be matched to a clearing.
    if (batch.what != kRuralUpload || batch.stay == 0) return QString();
    const auto ofStay = [&](const journal::Intent& i) { return i.patient == batch.patient && i.stay == batch.stay; };
    // Only a clearing that completed with the outcome 已清空 closes the batch; the first such one
    // found names itself and its serial.
    for (const journal::Logged& later : journal::loggedAfter(batch, false, {kRuralClearing}, ofStay))
        if (later.completed && later.outcome == QStringLiteral("已清空"))
            return QStringLiteral("由%1关闭：该次住院的上传明细已在此后清空（流水号：%2），农合不再保留这批明细")
                .arg(later.intent.id, later.intent.serial);
    return QString();
}

QString UploadSettled(const journal::Intent& batch) {
    const QString cleared = BatchCleared(batch);
    return cleared.isEmpty() ? BatchMarked(batch) : cleared;
}

}  // namespace kv::ruralscheme
