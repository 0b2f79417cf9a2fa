#include "batchproof.h"

#include "shared/database.h"
#include "shared/globals.h"

#include <QSet>
#include <QStringList>

namespace kv::diseases {
namespace {

const QString kCaption = QStringLiteral("保险病种对码");

// Installed when the disease matching is part of the program.
struct Registrar {
    Registrar() {
        journal::setProof(QString::fromUtf8(kChangeUploadIntent), &BatchSettled);
        journal::setProof(QString::fromUtf8(kChangeDeleteIntent), &BatchSettled);
        journal::setUnclosable(QString::fromUtf8(kChangeUploadIntent), &BatchUnsendable);
        journal::setUnclosable(QString::fromUtf8(kChangeDeleteIntent), &BatchUnsendable);
    }
};
const Registrar registrar;

// A change batch's diseases as bound values and their markers ("[1],[2]…");
// false for a line that is no such batch or names none readable.
bool batchDiseases(const journal::Intent& batch, std::vector<Variant>& diseases, QStringList& marks) {
    if (batch.torn || !IsChangeBatch(batch) || !gcnOracle) return false;
    for (const QString& d : batch.details.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const long long id = d.trimmed().toLongLong(&ok);
        if (!ok) return false;
        diseases.emplace_back(id);
        marks << QStringLiteral("[%1]").arg(diseases.size());
    }
    return !diseases.empty();
}

}  // namespace

bool IsChangeBatch(const journal::Intent& entry) {
    return entry.what == QString::fromUtf8(kChangeUploadIntent) || entry.what == QString::fromUtf8(kChangeDeleteIntent);
}

QString BatchSettledOutcome() { return QStringLiteral("已结清：对照日志中已没有这批病种对码，不再发送"); }

QString BatchSettled(const journal::Intent& batch) {
    std::vector<Variant> diseases;
    QStringList marks;
    if (!batchDiseases(batch, diseases, marks)) return QString();
    const bool inserting = batch.what == QString::fromUtf8(kChangeUploadIntent);
    // A batch written without its class (by an earlier build) is looked for
    // in every class's log: it stays open while any class holds its diseases.
    const QString ofClass =
        batch.insuranceClass == 0 ? QString() : QStringLiteral(" And 险类='%1'").arg(batch.insuranceClass);
    const RecordsetPtr rs = OpenRecordByParaList(
        QStringLiteral("Select Count(*) From 医保对照日志 Where 操作='%1' And 日志类别='病种对码'%2 And HisID In (%3)")
            .arg(inserting ? QStringLiteral("INSERT") : QStringLiteral("DELETE"), ofClass, marks.join(u',')),
        kCaption, diseases);
    return !rs->eof() && rs->value(0).toLong() == 0 ? BatchSettledOutcome() : QString();
}

QString BatchUnsendable(const journal::Intent& batch) {
    std::vector<Variant> diseases;
    QStringList marks;
    if (!batchDiseases(batch, diseases, marks)) return QString();
    // The change upload reads its log through the hospital's diseases: an
    // entry whose disease is gone is never read, so never sent.
    QSet<QString> present;
    const RecordsetPtr rs = OpenRecordByParaList(
        QStringLiteral("Select ID From 疾病编码目录 Where ID In (%1)").arg(marks.join(u',')), kCaption, diseases);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) present.insert(QString::number(qlonglong(rs->value(0).toLong())));
    QStringList gone;
    for (const Variant& d : diseases)
        if (const QString id = QString::number(qlonglong(d.toLong())); !present.contains(id) && !gone.contains(id)) gone << id;
    if (gone.isEmpty()) return QString();
    return QStringLiteral("这批病种对码中的疾病（疾病ID %1）已从疾病编码目录删除，修改上传不会再发送它，也不会自动关闭")
        .arg(gone.join(u','));
}

}  // namespace kv::diseases
