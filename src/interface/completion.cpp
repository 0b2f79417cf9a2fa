#include "completion.h"

#include "settlementrecord.h"

#include "platform/centre/centre.h"
#include "platform/core/error.h"
#include "platform/ui/messages.h"
#include "shared/globals.h"

namespace kv::completion {
namespace {

// The status and data of an answer written "状态=<s>；返回=<data>".
bool acceptedAnswer(const QString& answer, QString& data) {
    const QString statusKey = QStringLiteral("状态="), dataKey = QStringLiteral("；返回=");
    if (!answer.startsWith(statusKey)) return false;
    const qsizetype at = answer.indexOf(dataKey);
    if (at < 0) return false;
    try {
        if (!centre::isSuccess(answer.mid(statusKey.size(), at - statusKey.size()))) return false;
    } catch (const kv::Error&) {
        return false;  // an unreadable status: whether the centre acted is not known
    }
    // The log writes the data's separators as "｜".
    data = answer.mid(at + dataKey.size()).replace(QStringLiteral("｜"), QStringLiteral("|"));
    return true;
}

bool concerns(const journal::Intent& i, long long checkout, long long patient, long long stay) {
    if (checkout != 0) return i.checkout == checkout;
    return i.checkout == 0 && i.patient == patient && i.stay == stay;
}

}  // namespace

std::optional<Recorded> AcceptedCall(const QString& what, long long checkout, long long patient,
                                     long long stay, const QString& serial) {
    for (const journal::Intent& i : journal::openFor(checkout, patient, stay)) {
        if (i.what != what || !i.replied || i.torn || !concerns(i, checkout, patient, stay)) continue;
        if (!serial.isEmpty() && i.serial != serial) continue;
        QString data;
        if (!acceptedAnswer(journal::recordedAnswer(i), data)) continue;
        Recorded r{i, data};
        if (r.intent.serial.isEmpty()) r.intent.serial = data;
        if (r.intent.serial.isEmpty()) continue;
        return r;
    }
    return std::nullopt;
}

std::optional<Recorded> ReportOpenCalls(const QString& what, long long checkout, long long patient, long long stay) {
    // Nothing open (the usual case): one look at the log is enough.
    if (journal::openFor(checkout, patient, stay).empty()) return std::nullopt;
    std::optional<Recorded> mine = AcceptedCall(what, checkout, patient, stay);
    // One the hospital's records already show is closed, not completed.
    if (mine && journal::closedByRecords(mine->intent)) mine.reset();
    ReportOpenCalls(checkout, patient, stay, mine ? mine->intent.id : QString());
    return mine;
}

void ReportOpenCalls(long long checkout, long long patient, long long stay, const QString& completing) {
    std::vector<journal::Intent> open = journal::openFor(checkout, patient, stay);
    if (open.empty()) return;
    std::vector<journal::Intent> told;
    for (journal::Intent& i : open)
        if (i.id != completing) told.push_back(std::move(i));
    journal::report(told);
}

void Completed(const Recorded& call, const QString& outcome) {
    const journal::Intent& i = call.intent;
    journal::recorded(i, outcome.isEmpty() ? QStringLiteral("已按应答补写：流水号=") + i.serial : outcome);
    const QString at = i.repliedAt.isEmpty() ? i.time : i.repliedAt;
    ui::MsgBox(QStringLiteral("医保中心已于%1完成%2（流水号：%3），现补写医院的记录，未再次调用医保中心。")
                   .arg(at, i.what, i.serial),
               ui::vbInformation, gstrSysName);
}

void Closed(const std::optional<Recorded>& done, const journal::Intent& intent) {
    if (done)
        Completed(*done);
    else
        journal::recorded(intent);
}

QString WrittenMeanwhile(const Recorded& call) { return settlement::RecordedOutcome(call.intent); }

void CompletedElsewhere(const Recorded& call, const QString& outcome) {
    const journal::Intent& i = call.intent;
    journal::complete(i, outcome);
    ui::MsgBox(QStringLiteral("医保中心的%1（流水号：%2）已由其他操作员补写了医院的记录，本次没有写入，也未调用医保中心。")
                   .arg(i.what, i.serial),
               ui::vbInformation, gstrSysName);
}

void CloseEarlierAdmissions(const journal::Intent& registered) {
    for (const journal::Intent& i : journal::openFor(0, registered.patient, registered.stay))
        if (const QString outcome = AdmissionClosedBy(i, registered); !outcome.isEmpty()) journal::complete(i, outcome);
}

QString AdmissionClosedBy(const journal::Intent& earlier, const journal::Intent& registered) {
    const QString kind = QStringLiteral("入院登记");
    if (earlier.what != kind || registered.what != kind || earlier.id == registered.id ||
        earlier.patient != registered.patient || earlier.stay != registered.stay)
        return QString();
    QString data;
    if (earlier.replied && acceptedAnswer(journal::recordedAnswer(earlier), data)) return QString();
    return QStringLiteral("由%1关闭：该次住院已重新登记（流水号：%2），医保中心未保留此前的登记")
        .arg(registered.id, registered.serial);
}

bool IsAcceptance(const QString& answer) {
    QString data;
    return acceptedAnswer(answer, data);
}

}  // namespace kv::completion
