/*
 * Supplies the proofs the business log applies to open stay entries: Install registers
 * AdmissionSettled and CancelSettled with journal::setProof, and each is later called with one
 * open intent. Each proof first turns away entries of the wrong transaction, without a stay, or
 * already accepted by their own reply. It then scans the entries logged after the open one for the
 * same stay through journal::loggedAfter. An empty QString means nothing is proved; a non-empty
 * one is the text that closes the entry.
 */
#include "stayproofs.h"

#include "completion.h"

#include "shared/database.h"
#include "shared/globals.h"

#include <algorithm>

namespace kv::stayproofs {
namespace {

const QString kAdmission = QStringLiteral("入院登记");
const QString kCancel = QStringLiteral("入院登记撤销");

// Whether the hospital wrote its side of a logged call.
bool recordedByHospital(const journal::Logged& call) {
    // The completed flag is required as well as the prefix, so an outcome text on an entry not
    // marked completed does not count as recorded.
    return call.completed && (call.outcome.startsWith(QStringLiteral("已记录")) ||
                              call.outcome.startsWith(QStringLiteral("已按应答补写")));
}

bool acceptedOrRecorded(const journal::Logged& call) {
    // A later call counts when the hospital recorded it, or when it was replied to with an
    // acceptance even though no completion was written.
    return recordedByHospital(call) || (call.intent.replied && completion::IsAcceptance(call.answer));
}

bool ownAcceptance(const journal::Intent& open) {
    return open.replied && completion::IsAcceptance(journal::recordedAnswer(open));
}

bool sameStay(const journal::Intent& a, const journal::Intent& b) {
    // Both checkouts must be zero, so an entry tied to a checkout never matches a stay entry;
    // patient and stay must then agree.
    return a.checkout == 0 && b.checkout == 0 && a.patient == b.patient && a.stay == b.stay;
}

}  // namespace

QString AdmissionSettled(const journal::Intent& open) {
    // An open registration whose own reply is an acceptance is not proved here and gets an empty
    // result.
    if (open.what != kAdmission || open.stay == 0 || ownAcceptance(open)) return QString();
    for (const journal::Logged& later :
         journal::loggedAfter(open, false, {kAdmission}, [&](const journal::Intent& i) { return sameStay(i, open); })) {
        if (!acceptedOrRecorded(later)) continue;
        journal::Intent registered = later.intent;
        // A reply lost in a crash: the completion names the serial recorded.
        const QString recordedKey = QStringLiteral("流水号=");
        // The serial is taken from the outcome only when the later intent has none; it is
        // everything after "流水号=" to the end, e.g. "已记录 流水号=A12" gives "A12".
        if (const qsizetype at = later.outcome.indexOf(recordedKey); registered.serial.isEmpty() && at >= 0)
            registered.serial = later.outcome.mid(at + recordedKey.size());
        const QString outcome = completion::AdmissionClosedBy(open, registered);
        // The first later call that AdmissionClosedBy accepts decides; one it rejects lets the
        // scan go on to the next.
        if (!outcome.isEmpty()) return outcome;
    }
    return QString();
}

QString CancelSettled(const journal::Intent& open) {
    // Without this thread's host connection the registration count below cannot be read, so
    // nothing is proved.
    if (open.what != kCancel || open.stay == 0 || open.serial.isEmpty() || !gcnOracle || ownAcceptance(open))
        return QString();
    const std::vector<journal::Logged> later = journal::loggedAfter(
        open, false, {kCancel}, [&](const journal::Intent& i) { return sameStay(i, open) && i.serial == open.serial; });
    // The earliest recorded cancel is the one named in the closing text.
    const auto done = std::find_if(later.begin(), later.end(), recordedByHospital);
    if (done == later.end()) return QString();
    // The stay is ordinary at the hospital: no registration of it stands.
    RecordsetPtr rs = OpenRecordByPara(
        QStringLiteral("Select Count(*) From 就诊登记记录 Where 病人ID = [1] And 主页ID = [2]"),
        QStringLiteral("医保交易核对"), Variant(open.patient), Variant(open.stay));
    // A failed or empty read leaves the entry open.
    if (!rs || rs->recordCount() == 0) return QString();
    rs->moveFirst();
    // A registration row still standing for this patient and stay means the hospital still holds
    // it, so the entry stays open.
    if (rs->value(0).toLong() != 0) return QString();
    return QStringLiteral("由%1关闭：该次住院的医保登记（流水号：%2）已由其他操作员撤销并记录，医院已无该登记")
        .arg(done->intent.id, open.serial);
}

// Each proof is keyed by the same transaction name it tests open.what against.
void Install() {
    journal::setProof(kAdmission, &AdmissionSettled);
    journal::setProof(kCancel, &CancelSettled);
}

}  // namespace kv::stayproofs
