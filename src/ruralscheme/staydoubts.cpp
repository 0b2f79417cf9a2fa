/*
 * Reads other machines' standing in-doubt records about a stay's clearings and test uploads, turns
 * one into the upload's refusal text, and closes them once a clearing has settled them.
 * FeeCallsElsewhere picks the records, UploadWaitsMessage words one, and CloseSettledElsewhere
 * closes each and keeps going when a close fails.
 */
#include "staydoubts.h"

#include "frm清空明细.h"
#include "stayfeeclaim.h"

#include "platform/comlib/comlib.h"
#include "platform/core/error.h"
#include "shared/database.h"
#include "shared/globals.h"

namespace kv::ruralscheme {

std::vector<doubts::Record> FeeCallsElsewhere(long patient, long stay) {
    std::vector<doubts::Record> found;
    // When doubts::connected() is false nothing is read and the list is empty.
    if (!doubts::connected()) return found;
    for (doubts::Record& r : doubts::standing()) {
        // Records from this machine's own log and records of other stays are skipped.
        if (r.ownLog() || r.patient != patient || r.stay != stay) continue;
        if (r.what == kRuralClearing || r.what == kRuralTestUpload) found.push_back(std::move(r));
    }
    return found;
}

QString UploadWaitsMessage(const doubts::Record& r) {
    // A record whose call is still in flight gets the busy text, which looks up the patient's
    // name.
    if (doubts::inFlight(r)) return StayFeesBusyMessage(long(r.patient), long(r.stay));
    if (r.what == kRuralTestUpload)
        return QStringLiteral("该次住院的测试上传（流水号：%1）尚未了结，农合可能保存了上传标记以外的明细"
                              "（工作站 %2 的业务日志项 %3）。请先再次清空上传明细，再上传费用。")
            .arg(r.serial, r.host, r.entry);
    return QStringLiteral("该次住院的上传明细清空（流水号：%1）结果未知，农合可能已经删除了这些明细"
                          "（工作站 %2 的业务日志项 %3）。请先再次清空上传明细，再上传费用。")
        .arg(r.serial, r.host, r.entry);
}

void CloseSettledElsewhere(const std::vector<doubts::Record>& records, const journal::Intent& clearing) {
    for (const doubts::Record& r : records) {
        try {
            // Closed in the current user's name, with a note citing the clearing intent's id.
            doubts::closeByHand(r.entry, gUserInfo.姓名, QStringLiteral("由%1关闭：再次清空已完成").arg(clearing.id));
        } catch (const kv::Error& e) {
            // A failed close is written to the error log and the loop goes on, so only that record
            // stays standing.
            comlib::setCurrentError(e);
            CreateServiceComponents();
            gobjComLib->SaveErrLog();
        }
    }
}

}  // namespace kv::ruralscheme
