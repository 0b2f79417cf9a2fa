// The inpatient road: admission and discharge, admission cancel, virtual
// settlement, settlement and settlement reversal with the insurance centre.
//
// Every procedure follows the same order: reads first, then the centre, then
// the host database.  A database step that fails is written to the business
// log and handed to the error centre (1 runs the step again, anything else
// gives up).  Once the centre has accepted, a failing host write is reported
// to the operator with the centre's serial, since the centre keeps its step.
#include "transactions.h"

#include "MdlTAVRTB.h"
#include "completion.h"
#include "hostside.h"
#include "settlementrecord.h"

#include "platform/centre/centre.h"
#include "platform/core/error.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/ui/messages.h"
#include "shared/trace/businesslog.h"
#include "shared/trace/callclaims.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"
#include "shared/texthelpers.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <limits>
#include <optional>

namespace kv {
namespace {

const QString kTitle入院登记 = QStringLiteral("MdlTAVRYB/入院登记_TAVRYB");
const QString kTitle出院登记 = QStringLiteral("MdlTAVRYB/出院登记_TAVRYB");
const QString kTitle出院登记撤销 = QStringLiteral("MdlTAVRYB/出院登记撤销_TAVRYB");
const QString kTitle入院登记撤销 = QStringLiteral("MdlTAVRYB/入院登记撤销_TAVRYB");
const QString kTitle住院结算 = QStringLiteral("MdlTAVRYB/住院结算_TAVRYB");
const QString kTitle住院结算冲销 = QStringLiteral("MdlTAVRYB/住院结算冲销_TAVRYB");
// The check row of a settlement carries the label of the settlement that
// wrote the first check rows of the system.
const QString kTitle核对 = QStringLiteral("MdlTAVRYB/门诊结算_TAVRYB");

// The patient whose stay glng主页ID is: the settlement settles the stay of
// the virtual settlement only for the same patient.
thread_local std::int32_t tls虚拟结算病人ID = 0;
// The pooled figure of this thread's last inpatient pre-settlement: what the
// settlement compares, whatever an outpatient pre-settlement did since.
thread_local Currency tls住院预结算统筹;

QString CrLf() { return QStringLiteral("\r\n"); }

// The error convention of the inpatient procedures: a business-log line
// (label, the error, the statement in work), then the error centre.
class Steps {
public:
    explicit Steps(QString logLabel) {
        how_.beforeGiveUp = [this, label = std::move(logLabel)](const Error& e) {
            lastError_ = e.description();
            try {
                WriteLog(label + CrLf() + e.description() + CrLf() + gstrSQL);
            } catch (const Error&) {
                // A log that cannot be written does not change the outcome.
            }
        };
    }
    template <class F>
    bool run(F&& step) {
        return withErrCenter(std::forward<F>(step), how_);
    }
    template <class F>
    auto value(F&& step) {
        return withErrCenterValue(std::forward<F>(step), how_);
    }
    const QString& lastError() const { return lastError_; }
    // What to let go before the error centre asks (a call claim).
    void beforeAsk(std::function<void()> release) { how_.beforeAsk = std::move(release); }

private:
    ErrHandling how_;
    QString lastError_;
};

// One five-string centre call on the module's buffers; true on acceptance.
// A status that is no number raises (the caller's error handling follows).
bool CallCentre(CentreCall fn, const QString& type, const QString& input) {
    CallCentreBuffers(fn, type, input);
    return centre::isSuccess(gstr返回标志);
}

// The reply data as fields: cut at its first zero character, each trimmed.
QStringList ReplyFields() {
    QStringList f = centre::fields(centre::truncZero(gstr返回数据));
    for (QString& s : f) s = s.trimmed();
    return f;
}

// A reply amount checked to be a decimal number.
Currency ReplyAmount(const QStringList& reply, int index) {
    if (index >= reply.size())
        throw Error(QStringLiteral("医保中心的返回只有%1项，缺少第%2项")
                        .arg(QString::number(reply.size()), QString::number(index + 1)),
                    err::SubscriptOutOfRange);
    const QString& t = reply.at(index);
    if (!settlement::IsDecimalText(t))
        throw Error(QStringLiteral("医保中心返回的金额不是数值：\"%1\"").arg(t), err::TypeMismatch);
    return Currency::parse(t).value_or(Currency());
}

// Text of a field of the current row; "" for Null.
QString Text(const Recordset& rs, const QString& field) {
    const Variant& v = rs.value(field);
    return v.isNothing() ? QString() : v.toText();
}

QString DateText(const Variant& v) { return v.toDate().toString(QStringLiteral("yyyyMMdd")); }

// Raises the error of a query that found nothing (the first field read fails).
void RequireRow(const RecordsetPtr& rs, const QString& what) {
    if (!rs || rs->recordCount() < 1) throw Error(what, err::NoCurrentRecord);
    rs->moveFirst();
}

void RunProcedure(const QString& callText, const QString& title) {
    gstrSQL = callText;
    ExecuteProcedure(gstrSQL, title);
}

// Tells the operator that the centre completed its step while the host
// database did not follow.
void ReportHostWriteFailure(const QString& what, const QString& serial, const QString& error) {
    ui::MsgBox(QStringLiteral("医保中心已完成%1（流水号：%2），但医院数据库的后续处理失败：").arg(what, serial) + CrLf() +
                   error + CrLf() + QStringLiteral("请联系系统管理员核对处理。"),
               ui::vbCritical, gstrSysName);
}

// The reply of an accepted call, kept before the hospital writes; a log
// that cannot be written does not stop them (the operator is told).
// `letGo` runs before that box (the call's claim).
void LogCentreReply(const QString& what, long long checkout, const QString& serial,
                    const std::function<void()>& letGo = {}) {
    journal::logAccepted(
        QStringLiteral("%1：结帐ID=%2，流水号=%3，返回=%4")
            .arg(what, QString::number(checkout), serial, centre::truncZero(gstr返回数据).trimmed()),
        serial, letGo);
}

// Tells the operator that the centre completed its step while the hospital
// refused to write its side (what it would write over changed meanwhile):
// the intent stays open, naming the serial.
void ReportRefusedHostSide(const QString& what, const QString& serial, const QString& why) {
    journal::note(QStringLiteral("%1：医院没有写入：流水号=%2|%3").arg(what, serial, why));
    ui::MsgBox(QStringLiteral("医保中心已完成%1（流水号：%2），但医院没有写入：").arg(what, serial) + CrLf() + why + CrLf() +
                   QStringLiteral("该交易已记入业务日志，请与医保中心核对后处理。"),
               ui::vbCritical, gstrSysName);
}

// The registration the hospital holds for a stay: its serial, or nothing.
std::optional<QString> RegistrationSerial(std::int16_t insure, std::int32_t patient, std::int32_t stay) {
    RecordsetPtr rs = gcnOracle->openRecordset(
        QStringLiteral("Select HIS流水号 From 就诊登记记录 Where 险类=%1 And 病人ID=%2 And 主页ID=%3")
            .arg(QString::number(insure), QString::number(patient), QString::number(stay)));
    if (rs->eof()) return std::nullopt;
    const Variant& v = rs->value(0);
    return v.isNothing() ? QString() : v.toText();
}

// What the centre answered to a call that moves money or a stay.
enum class Outcome { Accepted, Refused, Unknown };

// The call goes under its write-ahead intent (CallCentreTraced).
Outcome CallMoving(journal::Intent& intent, CentreCall fn, const QString& type, const std::function<QString()>& input) {
    CallCentreTraced(intent, fn, type, input);
    try {
        return centre::isSuccess(gstr返回标志) ? Outcome::Accepted : Outcome::Refused;
    } catch (const Error&) {
        return Outcome::Unknown;
    }
}

// A status that cannot be read: the centre may have acted.  The operator is
// told with the serial, the reply goes to the business log, and the intent
// stays open.
void ReportUnknown(const QString& what, const QString& serial) {
    const QString status = centre::truncZero(gstr返回标志).trimmed();
    const QString data = centre::truncZero(gstr返回数据).trimmed();
    journal::note(QStringLiteral("%1应答无法识别：流水号=%2|状态=%3|返回=%4").arg(what, serial, status, data));
    ui::MsgBox(QStringLiteral("医保中心的%1应答无法识别（流水号：%2，状态：%3），医保中心是否已完成%1不明，请与医保中心核对。")
                   .arg(what, serial.isEmpty() ? data : serial, status),
               ui::vbCritical, QStringLiteral("医保提示"));
}

// The settlement call of the intent's checkout (`type` "1") or its reversal
// ("-1"), under the intent it starts.  True once the centre accepted it and
// its reply is logged; otherwise false, the operator told (an answer not
// understood, a 重试 refused by its claim — claim.doneElsewhere() when
// another desk wrote this very call's record — or the refusal after
// `refusedText`; with `refusal`, the centre's refusal goes there untold).
// The call's claim is released before anything is told.
bool BalanceAtCentre(Steps& steps, journal::Intent& intent, const QString& type, const QString& refusedText,
                     completion::CallClaim& claim, std::optional<QString>* refusal = nullptr) {
    const QString serial = intent.serial;
    if (!claim.start(intent)) return false;
    // A 重试 after the error centre asked claims again, with the road's
    // check: another desk may have acted on the checkout or the stay while
    // the question stood.
    const std::optional<std::optional<Outcome>> called = steps.value([&]() -> std::optional<Outcome> {
        if (!claim.retake()) return std::nullopt;
        return CallMoving(intent, &centre::Client::of_balancefee, type,
                          [&] { return gstr医院编码 + u'|' + serial + u'|' + gUserInfo.姓名; });
    });
    if (!called || !*called) return false;
    const std::optional<Outcome>& accepted = *called;
    if (*accepted == Outcome::Unknown) {
        claim.release();
        ReportUnknown(intent.what, serial);
        return false;
    }
    if (*accepted == Outcome::Refused) {
        claim.release();
        journal::complete(intent, QStringLiteral("拒绝：") + TruncZero(gstr返回信息));
        if (refusal)
            *refusal = TruncZero(gstr返回信息).trimmed();  // told by the caller
        else
            ui::MsgBox(refusedText + gstr返回信息);
        return false;
    }
    LogCentreReply(intent.what, intent.checkout, serial, [&claim] { claim.release(); });
    return true;
}

// Visit type → (transaction type, category field) of a registration.
QString RegistrationCategory(std::int16_t visitType) {
    switch (visitType) {
    case 1: case 2: return QStringLiteral("1");
    case 3: return QStringLiteral("4");
    case 4: return QStringLiteral("2");
    default: return QStringLiteral("0");
    }
}

}  // namespace

// ---------------------------------------------------------------- admission

namespace {

// Claims the stay in a short unit of its own before a call about it: false
// when another desk's call on the stay stands (its claim, or its accepted
// call whose hospital write has not followed), or `check` (run in the
// claim's unit) finds the stay no longer as the road read it: another desk
// has acted on it; or the unit was given up.  The operator is told, except
// when `writtenHere` (asked once the stay has changed) says that the change
// is the hospital side of this very call, which another desk wrote: the
// caller tells that, with `*doneElsewhere` set.
bool ClaimStay(callclaims::Claim& claim, long long patient, long long stay, const std::function<bool()>& check = {},
               const std::function<bool()>& writtenHere = {}, bool* doneElsewhere = nullptr) {
    std::optional<journal::Intent> awaiting;
    callclaims::Holder other;
    const callclaims::Outcome got = callclaims::claim(
        claim, callclaims::stay(patient, stay), completion::CheckedNotAwaiting(check, 0, patient, stay, awaiting),
        &other);
    if (got == callclaims::Outcome::Busy) {
        ui::MsgBox(completion::StayBusyMessage(patient, stay), ui::vbExclamation, gstrSysName);
    } else if (got == callclaims::Outcome::Changed && awaiting) {
        ui::MsgBox(completion::AwaitingWriteMessage(*awaiting), ui::vbExclamation, gstrSysName);
    } else if (got == callclaims::Outcome::Changed) {
        bool written = false;
        try {
            written = writtenHere && writtenHere();
        } catch (const Error&) {
            written = false;  // unread: told as a change
        }
        if (written && doneElsewhere)
            *doneElsewhere = true;
        else
            ui::MsgBox(completion::StayChangedMessage(patient, stay), ui::vbExclamation, gstrSysName);
    }
    return got == callclaims::Outcome::Claimed;
}

// Inside the hospital's write after a call whose claim was let go (the error
// centre asked meanwhile): whether another desk has claimed the stay since.
bool OtherDeskOnStay(const callclaims::Claim& claim, long long patient, long long stay) {
    return !claim.held() && callclaims::enabled() && callclaims::heldElsewhere(callclaims::stay(patient, stay)).has_value();
}


// What the hospital holds of the stay's registration, for the operator.
QString HospitalHolds(const std::optional<QString>& held) {
    if (!held) return QStringLiteral("医院现在没有该次住院的医保登记。");
    return QStringLiteral("医院现在的该次住院医保登记流水号为%1。").arg(held->isEmpty() ? QStringLiteral("（空）") : *held);
}

}  // namespace

bool 入院登记_TAVRYB(std::int32_t& lngPatiID, std::int32_t& lngPageID, QString&, std::int16_t intInsure, QString&) {
    gbln返回扩展 = false;
    // The centre registered the stay earlier and the hospital's side was
    // given up: it is written below under the recorded serial, without
    // calling the centre again.  Not when the hospital holds another
    // registration of the stay (its side was refused, not given up): the
    // stay's open calls are told and the centre is asked as before.
    std::optional<completion::Recorded> done =
        completion::AcceptedCall(QStringLiteral("入院登记"), 0, lngPatiID, lngPageID);
    if (done) {
        try {
            const std::optional<QString> held = RegistrationSerial(intInsure, lngPatiID, lngPageID);
            if (held && !held->isEmpty() && *held != done->intent.serial) done.reset();
        } catch (const Error&) {
            // Unread here, the host side's own re-check decides.
        }
    }
    completion::ReportOpenCalls(0, lngPatiID, lngPageID, done ? done->intent.id : QString());
    Steps steps(QStringLiteral("入院登记错误："));

    // The account is read in the class the rows are written for.
    const bool read = steps.run([&] {
        gstrSQL =
            QStringLiteral(
                "Select d.医保号,c.名称 As 入院科室,b.门诊医师 As 医生,b.入院日期 "
                "From 病人信息 a,病案主页 b,保险帐户 d,部门表 c "
                "Where a.病人ID=b.病人ID And a.病人ID=d.病人ID And a.病人ID=%1 And b.主页ID=%2 "
                "And d.险类=%3 And c.ID=b.入院科室ID")
                .arg(QString::number(lngPatiID), QString::number(lngPageID), QString::number(intInsure));
        OpenRecord(grsTmp, QString());
        RequireRow(grsTmp, QStringLiteral("没有找到病人%1第%2次住院的医保帐户或入院科室")
                               .arg(QString::number(lngPatiID), QString::number(lngPageID)));
    });
    if (!read) return false;
    const QString 医保号 = Text(*grsTmp, QStringLiteral("医保号"));

    // A registration the centre made is written under the person it was
    // made for: this desk's verified card must be that person's.
    if (done && !done->intent.insuranceNo.isEmpty() && done->intent.insuranceNo != 医保号) {
        ui::MsgBox(QStringLiteral("该次住院已由医保中心按医保号%1登记，与本次读卡（%2）不符，请用登记时的医保卡验证后再试。")
                       .arg(done->intent.insuranceNo, 医保号),
                   ui::vbExclamation, gstrSysName);
        return false;
    }
    // An entry written before the registrations named their 医保号: the
    // person is known only by name.  The verified card's name must be the
    // name the stay holds (the patient's as the hospital held it before
    // this desk's filing overwrote it with the card's).
    if (done && done->intent.insuranceNo.isEmpty()) {
        const bool verifiedHere = gVerifiedCard.patient == lngPatiID && !gVerifiedCard.cardName.isEmpty();
        const QString current = completion::PatientName(lngPatiID);
        const QString held = verifiedHere && !gVerifiedCard.heldName.isEmpty() ? gVerifiedCard.heldName : current;
        const QString verified = verifiedHere ? gVerifiedCard.cardName : current;
        if (verified != held) {
            ui::MsgBox(QStringLiteral("该次住院的医保登记记录没有医保号，读卡人%1与该次住院的病人%2不符，无法确认登记的人，"
                                      "请与医保中心核对后用 kvhost intents --close 关闭该记录。")
                           .arg(verified, held),
                       ui::vbExclamation, gstrSysName);
            return false;
        }
    }

    // The stay is claimed from before the call to the hospital's write
    // after it (a completion too); the claim is let go before any box.
    callclaims::Claim claim;
    steps.beforeAsk([&claim] { claim.release(); });
    // The stay as the window that asked for this registration read it, when
    // one did: its check and this claim compare with that one reading, so a
    // registration another desk committed after the window looked is refused
    // here, before the call.  Then the stay's registration as the first
    // claim's unit read it: a 重试's claim finds it unchanged, or another
    // desk has acted on the stay.
    std::optional<std::optional<QString>> registrationRead;
    bool asWindowRead = true;
    const auto stayAsRead = [&] {
        asWindowRead = JoinedStayAsRead();
        if (!asWindowRead) return false;
        const std::optional<QString> now = RegistrationSerial(intInsure, lngPatiID, lngPageID);
        if (!registrationRead) registrationRead = now;
        return *registrationRead == now;
    };
    // A claim refused for the window's reading: its writes are not to run
    // either (the operator was told by the claim).
    const auto refusedAsRead = [&] {
        if (!asWindowRead) JoinedWritesSkipped(completion::StayChangedMessage(lngPatiID, lngPageID));
        return false;
    };
    if (!ClaimStay(claim, lngPatiID, lngPageID, stayAsRead)) return refusedAsRead();

    journal::Intent intent;
    if (done) {
        intent = done->intent;
        gstr就诊流水号 = intent.serial;
    } else {
        intent.what = QStringLiteral("入院登记");
        intent.patient = lngPatiID;
        intent.stay = lngPageID;
        intent.insuranceNo = 医保号;
        if (!journal::start(intent, [&claim] { claim.release(); })) return false;
        bool busy = false;
        const std::optional<Outcome> accepted = steps.value([&] {
            // A 重试 after the error centre asked claims again (not for an
            // entry someone closed by hand meanwhile).
            busy = !claim.held() &&
                   (completion::RefusedClosedByHand(intent) || !ClaimStay(claim, lngPatiID, lngPageID, stayAsRead));
            if (busy) return Outcome::Refused;
            return CallMoving(intent, &centre::Client::of_registertreat, QString::number(gint就诊类型), [&] {
                const QStringList input{gstr医院编码,
                                        QString(),
                                        RegistrationCategory(gint就诊类型),
                                        医保号,
                                        QStringLiteral("1"),
                                        QStringLiteral("上呼吸道感染"),
                                        CentreText(Text(*grsTmp, QStringLiteral("入院科室")), "科室"),
                                        CentreText(Text(*grsTmp, QStringLiteral("医生")), "医生"),
                                        QStringLiteral("1"),
                                        DateText(grsTmp->value(QStringLiteral("入院日期"))),
                                        QString(),
                                        QString(),
                                        CentreText(gUserInfo.姓名, "操作员")};
                return input.join(u'|');
            });
        });
        // A refused 重试 sends nothing; an earlier try that may have reached
        // the centre keeps its entry open (one proved not sent is closed).
        if (busy) return refusedAsRead();
        if (!accepted) return false;
        if (*accepted == Outcome::Unknown) {
            claim.release();
            ReportUnknown(QStringLiteral("入院登记"), intent.serial);
            return false;
        }
        if (*accepted == Outcome::Refused) {
            claim.release();
            journal::complete(intent, QStringLiteral("拒绝：") + TruncZero(gstr返回信息));
            ui::MsgBox(QStringLiteral("登记失败:") + gstr返回信息, ui::vbCritical, QStringLiteral("医保提示"));
            return false;
        }
        gstr就诊流水号 = TruncZero(gstr返回数据);
        intent.serial = gstr就诊流水号;
        LogCentreReply(QStringLiteral("入院登记"), 0, gstr就诊流水号, [&claim] { claim.release(); });
    }

    const QString 病种 = QString::number(glng病种ID);
    const QString calls[] = {
        QStringLiteral("kv_保险帐户_入院(%1,%2)").arg(QString::number(lngPatiID), QString::number(intInsure)),
        QStringLiteral("kv_保险帐户_更新信息(%1,%2,'病种ID','%3')")
            .arg(QString::number(lngPatiID), QString::number(intInsure), 病种),
        QStringLiteral("kv_就诊登记记录_UPDATE(%1,%2,%3,sysdate,0,null,0,'%4','%5',Null,'%6','%7')")
            .arg(QString::number(intInsure), QString::number(lngPatiID), QString::number(lngPageID), 病种,
                 SqlText(gstr慢病病种), SqlText(医保号), SqlText(gstr就诊流水号)),
    };
    // The hospital's side in one short unit after the call, looking first
    // at what another desk did meanwhile: the registration already written
    // (another desk completed this call from the trace), or this call's
    // entry closed by another desk while the stay no longer holds it (the
    // registration completed and cancelled or replaced since): nothing is
    // written.  Then the stay holds no other registration; then the writes
    // a window joined, then the road's own, the claim going with them.  A
    // retry runs the unit again, never the call; the completion follows
    // the commit.
    enum class Meanwhile { None, OtherDesk, Written, Undone } meanwhile = Meanwhile::None;
    bool stillOpen = true;
    int tries = 0;
    std::optional<QString> heldNow;
    QString refused;
    const bool written = steps.run([&] {
        refused.clear();
        meanwhile = Meanwhile::None;
        // Another desk can have completed this call only once this desk let
        // it go: on a 重试, or for a call found in the log.  Counted before
        // anything can fail, so a 重试 after a try that never got its unit
        // (the write lock held elsewhere) still looks.
        const bool looked = ++tries > 1 || done;
        UnitOfWork unit(gcnOracle);
        if (OtherDeskOnStay(claim, lngPatiID, lngPageID)) {
            meanwhile = Meanwhile::OtherDesk;
            return;
        }
        heldNow = RegistrationSerial(intInsure, lngPatiID, lngPageID);
        // Another desk may have completed it from the trace (and closed it)
        // while this desk's question stood.
        stillOpen = !looked || journal::stillOpen(intent);
        if (heldNow && !gstr就诊流水号.isEmpty() && *heldNow == gstr就诊流水号) {
            meanwhile = Meanwhile::Written;
            return;
        }
        if (!stillOpen) {
            meanwhile = Meanwhile::Undone;
            return;
        }
        if (heldNow && !heldNow->isEmpty())
            refused = QStringLiteral("该次住院已由其他操作员登记（流水号：%1）。").arg(*heldNow);
        if (refused.isEmpty()) refused = RunJoinedWrites();
        if (!refused.isEmpty()) return;
        for (const QString& call : calls) RunProcedure(call, kTitle入院登记);
        claim.releaseInUnit();
        unit.commit();
    });
    if (written && meanwhile == Meanwhile::None && refused.isEmpty()) claim.released();
    claim.release();
    if (!written) {
        ReportHostWriteFailure(QStringLiteral("入院登记"), gstr就诊流水号, steps.lastError());
        return false;
    }
    switch (meanwhile) {
    case Meanwhile::OtherDesk:
        ReportRefusedHostSide(QStringLiteral("入院登记"), gstr就诊流水号, completion::StayBusyMessage(lngPatiID, lngPageID));
        return false;
    case Meanwhile::Written:  // the stay stands registered as the centre registered it
        JoinedWritesSkipped(QStringLiteral("已由其他操作员补写：流水号=") + gstr就诊流水号);
        if (done)
            completion::CompletedElsewhere(*done, QStringLiteral("已由其他操作员补写：流水号=") + gstr就诊流水号);
        else
            completion::WrittenElsewhere(intent, QStringLiteral("已由其他操作员补写：流水号=") + intent.serial);
        return true;
    case Meanwhile::Undone:
        // Closed by hand while this desk's question stood: said so.
        if (const QString byHand = completion::ClosedByHand(intent); !byHand.isEmpty()) {
            ui::MsgBox(completion::ClosedByHandMessage(intent, byHand), ui::vbInformation, gstrSysName);
            return false;
        }
        ui::MsgBox(QStringLiteral("医保中心的入院登记（流水号：%1）已由其他操作员补写了医院的记录，该登记此后已被撤销或更换，"
                                  "本次没有写入。")
                           .arg(gstr就诊流水号) +
                       CrLf() + HospitalHolds(heldNow),
                   ui::vbInformation, gstrSysName);
        return false;
    case Meanwhile::None:
        break;
    }
    if (!refused.isEmpty()) {
        ReportRefusedHostSide(QStringLiteral("入院登记"), gstr就诊流水号, refused);
        return false;
    }
    if (done)
        completion::Completed(*done, QStringLiteral("已按应答补写：流水号=") + gstr就诊流水号);
    else
        journal::recorded(intent, QStringLiteral("已记录：流水号=") + gstr就诊流水号);
    // The centre holds this registration alone now: an earlier call of the
    // stay that never reached it, or whose outcome was never learnt, is
    // settled.
    completion::CloseEarlierAdmissions(intent);
    return true;
}

bool 出院登记_TAVRYB(std::int32_t& lngPatiID, std::int32_t&, std::int16_t intInsure, QString&) {
    gbln返回扩展 = false;
    Steps steps(QStringLiteral("出院登记错误："));
    return steps.run([&] {
        RunProcedure(QStringLiteral("kv_保险帐户_出院(%1,%2)")
                         .arg(QString::number(lngPatiID), QString::number(intInsure)),
                     kTitle出院登记);
    });
}

bool 出院登记撤销_TAVRYB(std::int32_t& lngPatiID, std::int32_t&, std::int16_t intInsure, QString&) {
    gbln返回扩展 = false;
    Steps steps(QStringLiteral("出院登记撤销错误："));
    return steps.run([&] {
        RunProcedure(QStringLiteral("kv_保险帐户_入院(%1,%2)")
                         .arg(QString::number(lngPatiID), QString::number(intInsure)),
                     kTitle出院登记撤销);
    });
}

// ---------------------------------------------------------- admission cancel

bool 入院登记撤销_TAVRYB(std::int32_t& lngPatiID, std::int32_t& lngPageID, std::int16_t intInsure, QString&) {
    gbln返回扩展 = false;
    const QString what = QStringLiteral("入院登记撤销");
    completion::ReportOpenCalls(what, 0, lngPatiID, lngPageID);
    Steps steps(QStringLiteral("入院登记撤销错误："));
    QString serial, card;
    bool registered = false;
    const bool read = steps.run([&] {
        gstrSQL =
            QStringLiteral("Select * From 就诊登记记录 Where 险类=%1 And 病人ID=%2 And 主页ID=%3")
                .arg(QString::number(intInsure), QString::number(lngPatiID), QString::number(lngPageID));
        OpenRecord(grsTmp, QString());
        registered = grsTmp && grsTmp->recordCount() > 0;
        if (!registered) return;
        grsTmp->moveFirst();
        serial = Text(*grsTmp, QStringLiteral("HIS流水号"));
        card = Text(*grsTmp, QStringLiteral("IC卡信息"));
    });
    if (!read) return false;

    // The centre cancelled this registration earlier and the hospital's
    // side was given up: it is written now, without calling the centre
    // again.  With no registration at the hospital and no such call there
    // is nothing to cancel.
    const std::optional<completion::Recorded> done =
        registered ? completion::AcceptedCall(what, 0, lngPatiID, lngPageID, serial)
                   : completion::AcceptedCall(what, 0, lngPatiID, lngPageID);
    if (!registered && !done) {
        ui::MsgBox(QStringLiteral("没有找到病人%1第%2次住院的医保登记（可能已被撤销），不能撤销。")
                       .arg(completion::PatientName(lngPatiID), QString::number(lngPageID)),
                   ui::vbExclamation, gstrSysName);
        return false;
    }
    if (!registered) serial = done->intent.serial;

    // The stay is claimed from before the call to the hospital's write
    // after it; the claim is let go before any box.
    callclaims::Claim claim;
    steps.beforeAsk([&claim] { claim.release(); });
    // The stay still holds the registration read above (none, when this
    // completes a cancel the centre made): a 重试's claim finds another
    // desk's cancel or registration meanwhile.
    const auto stayAsRead = [&] {
        const std::optional<QString> now = RegistrationSerial(intInsure, lngPatiID, lngPageID);
        return registered ? now.has_value() && *now == serial : !now.has_value();
    };
    // The registration read is gone: another desk wrote the cancel of this
    // serial (for a completion, or a 重试 of this desk's own call).
    const auto cancelWritten = [&] { return registered && !RegistrationSerial(intInsure, lngPatiID, lngPageID); };
    const QString writtenOutcome = QStringLiteral("已由其他操作员补写：流水号=") + serial;
    bool doneElsewhere = false;
    if (!ClaimStay(claim, lngPatiID, lngPageID, stayAsRead, done ? cancelWritten : std::function<bool()>{},
                   &doneElsewhere)) {
        if (doneElsewhere) {
            JoinedWritesSkipped(writtenOutcome);
            completion::CompletedElsewhere(*done, writtenOutcome);
        }
        return doneElsewhere;
    }

    journal::Intent intent;
    // An earlier cancel of this serial that never learnt its answer, which
    // the centre says it has done: completed on the operator's word.
    std::optional<completion::AlreadyDone> byWord;
    if (done) {
        intent = done->intent;
    } else {
        intent.what = what;
        intent.patient = lngPatiID;
        intent.stay = lngPageID;
        intent.serial = serial;
        if (!journal::start(intent, [&claim] { claim.release(); })) return false;
        bool busy = false;
        const std::optional<Outcome> accepted = steps.value([&] {
            // A 重试 after the error centre asked claims again (not for an
            // entry someone closed by hand meanwhile).
            busy = !claim.held() && (completion::RefusedClosedByHand(intent) ||
                                     !ClaimStay(claim, lngPatiID, lngPageID, stayAsRead, cancelWritten, &doneElsewhere));
            if (busy) return Outcome::Refused;
            return CallMoving(intent, &centre::Client::of_updatetreat, QStringLiteral("-1"), [&] {
                QStringList input{gstr医院编码, serial, QStringLiteral("2"), card};
                while (input.size() < 13) input << QString();
                return input.join(u'|');
            });
        });
        // A refused 重试 sends nothing; an earlier try that may have reached
        // the centre keeps its entry open (one proved not sent is closed).
        // The stay stands ordinary when another desk wrote this cancel.
        if (busy) {
            if (doneElsewhere) {
                JoinedWritesSkipped(writtenOutcome);
                completion::WrittenElsewhere(intent, writtenOutcome);
            }
            return doneElsewhere;
        }
        if (!accepted) return false;
        if (*accepted == Outcome::Unknown) {
            claim.release();
            ReportUnknown(what, serial);
            return false;
        }
        if (*accepted == Outcome::Refused) {
            claim.release();
            const QString message = TruncZero(gstr返回信息);
            journal::complete(intent, QStringLiteral("拒绝：") + message);
            const completion::AlreadyDone word =
                completion::AskAlreadyDone(what, 0, lngPatiID, lngPageID, serial, message);
            if (word.word == completion::OperatorWord::NotAsked) {
                ui::MsgBox(QStringLiteral("入院撤销失败:") + gstr返回信息);
                return false;
            }
            // 否 writes nothing: the earlier entry stays listed.
            if (word.word == completion::OperatorWord::No) return false;
            byWord = word;
        } else {
            LogCentreReply(what, 0, serial, [&claim] { claim.release(); });
        }
    }

    // The hospital's side of the cancel is one short unit after the call,
    // all or none, looking first at what another desk did meanwhile: the
    // registration gone (another desk wrote this cancel) → nothing is
    // written; another registration → refused.  Then the road's own
    // writes, then those a window joined, the claim going with them.  A
    // retry runs the unit again, never the call; the completion follows
    // the commit.
    // The entry this writes for (the call completed, the earlier one taken
    // on the operator's word, else this call's own).
    const journal::Intent& answered = byWord ? byWord->entry : intent;
    bool otherDesk = false, writtenMeanwhile = false;
    QString refused, byHand;
    int tries = 0;
    const bool undone = steps.run([&] {
        refused.clear();
        byHand.clear();
        otherDesk = writtenMeanwhile = false;
        // Someone can have closed the entry by hand only while this desk let
        // it go: on a 重试, or for a call found in the log.
        const bool looked = ++tries > 1 || done;
        UnitOfWork unit(gcnOracle);
        if (OtherDeskOnStay(claim, lngPatiID, lngPageID)) {
            otherDesk = true;
            return;
        }
        if (looked && !(byHand = completion::ClosedByHand(answered)).isEmpty()) return;
        const std::optional<QString> held = RegistrationSerial(intInsure, lngPatiID, lngPageID);
        if (!held) {
            writtenMeanwhile = true;
            return;
        }
        if (*held != serial) {
            refused = QStringLiteral("该次住院的医保登记已被其他操作员改变（流水号：%1）。").arg(*held);
            return;
        }
        RunProcedure(QStringLiteral("kv_保险帐户_出院(%1,%2)")
                         .arg(QString::number(lngPatiID), QString::number(intInsure)),
                     kTitle入院登记撤销);
        RunProcedure(
            QStringLiteral("kv_就诊登记记录_DELETE(%1,%2,%3)")
                .arg(QString::number(intInsure), QString::number(lngPatiID), QString::number(lngPageID)),
            kTitle入院登记撤销);
        refused = RunJoinedWrites();
        if (!refused.isEmpty()) return;
        claim.releaseInUnit();
        unit.commit();
    });
    if (undone && !otherDesk && !writtenMeanwhile && refused.isEmpty() && byHand.isEmpty()) claim.released();
    claim.release();
    if (!undone) {
        ReportHostWriteFailure(what, serial, steps.lastError());
        return false;
    }
    if (otherDesk) {
        ReportRefusedHostSide(what, serial, completion::StayBusyMessage(lngPatiID, lngPageID));
        return false;
    }
    if (!byHand.isEmpty()) {  // the stay stands as it was: nothing written
        ui::MsgBox(completion::ClosedByHandMessage(answered, byHand), ui::vbInformation, gstrSysName);
        return false;
    }
    if (writtenMeanwhile) {  // the stay stands ordinary, as the centre made it
        JoinedWritesSkipped(writtenOutcome);
        if (done)
            completion::CompletedElsewhere(*done, writtenOutcome);
        else
            completion::WrittenElsewhere(answered, writtenOutcome);
        return true;
    }
    if (!refused.isEmpty()) {
        ReportRefusedHostSide(what, serial, refused);
        return false;
    }
    if (byWord)
        completion::CompletedOnWord(*byWord);
    else
        completion::Closed(done, intent);
    return true;
}

// ------------------------------------------------------ virtual settlement

namespace {

// The fields of the caller's fee-line recordset, looked up once.
struct FeeFields {
    int 主页ID, 是否上传, 收费细目ID, 发生时间, 医生, 价格, 数量, 金额, No, 序号;
    explicit FeeFields(const Recordset& rs) {
        auto at = [&](const char* name) {
            const int i = rs.fieldIndex(QString::fromUtf8(name));
            if (i < 0)
                throw Error(QStringLiteral("费用明细中没有字段“%1”").arg(QString::fromUtf8(name)), err::ItemNotFound);
            return i;
        };
        主页ID = at("主页ID");
        是否上传 = at("是否上传");
        收费细目ID = at("收费细目ID");
        发生时间 = at("发生时间");
        医生 = at("医生");
        价格 = at("价格");
        数量 = at("数量");
        金额 = at("金额");
        No = at("No");
        序号 = at("序号");
    }
};

// The catalogue part of an upload line (fields 6 to 14).
struct CatalogueItem {
    QString 项目编码, 项目名称, 医保类型, 单位, 规格, 药品标志;
};

CatalogueItem ReadCatalogueItem(const Variant& itemId) {
    gstrSQL = QStringLiteral(
                  "Select 编码 As 项目编码,名称 As 项目名称,名称 As 项目别名,\r\n"
                  "(Case 类别 When '5' Then 1 When '6' Then 2 When '7' Then 21 When 'J' Then 3 When 'E' Then 4 "
                  "When 'R' Then 5 When 'H' Then 6 When 'F' Then 7 When 'L' Then 8 When 'K' Then 9 When 'C' Then 10 "
                  "When 'D' Then 11 When 'G' Then 18 Else 20 End ) As 医保类型,\r\n"
                  "nvl(计算单位,'次') As 单位,规格,\r\n"
                  "(Case When 类别 In ('5','6','7') Then 0 Else 1 End ) As 药品标志\r\n"
                  "From 收费项目目录\r\n"
                  "Where Id=") +
              SqlNumber(itemId.isNothing() ? QString() : itemId.toText());
    RecordsetPtr rs;
    OpenRecord(rs, QString());
    RequireRow(rs, QStringLiteral("收费项目目录中没有ID为%1的项目").arg(itemId.isNothing() ? QString() : itemId.toText()));
    return {CentreText(Text(*rs, QStringLiteral("项目编码")), "项目编码"),
            CentreText(Text(*rs, QStringLiteral("项目名称")), "项目名称"),
            Text(*rs, QStringLiteral("医保类型")),
            CentreText(Text(*rs, QStringLiteral("单位")), "单位"),
            CentreText(Text(*rs, QStringLiteral("规格")), "规格"),
            Text(*rs, QStringLiteral("药品标志"))};
}

QString FieldText(const Variant& v) { return v.isNothing() ? QString() : v.toText(); }

struct NewLine {
    Variant no, seq;
};

}  // namespace

QString 住院虚拟结算_TAVRYB(RecordsetPtr& RseXse, std::int32_t& lng病人ID, QString&, QString&, std::int16_t intInsure,
                          QString& strAdvance) {
    gbln返回扩展 = strAdvance == QLatin1String("1");
    strAdvance.clear();
    auto finish = [&](QString result) {
        if (gbln返回扩展) {
            strAdvance = gstr扩展信息;
            gstr扩展信息.clear();
            gbln返回扩展 = false;
        }
        return result;
    };

    if (!RseXse || RseXse->recordCount() < 1) {
        ui::MsgBox(QStringLiteral("没有费用明细，不能结算!"), ui::vbCritical, QStringLiteral("错误"));
        return finish(QString());
    }
    Steps steps(QStringLiteral("虚拟结算错误："));
    Recordset& rs = *RseXse;

    // The stay: the highest stay number of the lines, its valid lines only.
    // Another desk's open call on the stay is told before anything else.
    std::int32_t stay = 0;
    Variant highest;
    long long touched = 0;
    if (!steps.run([&] {
            rs.setSort(QStringLiteral("主页id desc"));
            rs.moveFirst();
            highest = rs.value(QStringLiteral("主页id"));
            touched = highest.isNothing() ? 0 : highest.toLong();
        }))
        return finish(QString());
    journal::report(journal::openFor(0, lng病人ID, touched));
    if (!steps.run([&] {
            rs.setFilter(QStringLiteral("记录状态=1 and 主页ID=") + SqlNumber(FieldText(highest)));
            RequireRow(RseXse, QStringLiteral("第%1次住院没有有效的费用明细").arg(FieldText(highest)));
            stay = std::int32_t(rs.value(QStringLiteral("主页id")).toLong());
        }))
        return finish(QString());

    QString serial;
    if (!steps.run([&] {
            gstrSQL = QStringLiteral("select * from 就诊登记记录 where 险类=%1 and 病人ID = %2 and 主页ID=%3")
                          .arg(QString::number(intInsure), QString::number(lng病人ID), QString::number(stay));
            OpenRecord(grsTmp, QString());
            RequireRow(grsTmp, QStringLiteral("病人%1第%2次住院没有医保登记")
                                   .arg(QString::number(lng病人ID), QString::number(stay)));
            serial = Text(*grsTmp, QStringLiteral("HIS流水号"));
        }))
        return finish(QString());

    // The lines the hospital has marked sent: a host passing an old
    // recordset again does not make them new.  They are read only when the
    // database holds more marks than the recordset shows.
    QSet<QString> marked;
    if (!steps.run([&] {
            marked.clear();
            const int sentField = rs.fieldIndex(QStringLiteral("是否上传"));
            long shown = 0;
            if (sentField >= 0)
                for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
                    const Variant& sent = rs.value(sentField);
                    if (!sent.isNothing() && sent.toDouble() != 0) ++shown;
                }
            RecordsetPtr held = OpenRecordByPara(
                QStringLiteral("Select Count(*) From 住院费用记录 Where 病人ID = [1] And 主页ID = [2] And 是否上传 = 1 "
                               "And 记录状态 = 1"),
                QStringLiteral("虚拟结算"), Variant(lng病人ID), Variant(stay));
            held->moveFirst();
            if (held->value(0).toLong() <= shown) return;
            RecordsetPtr sent = OpenRecordByPara(
                QStringLiteral("Select NO, 序号 From 住院费用记录 Where 病人ID = [1] And 主页ID = [2] And 是否上传 = 1"),
                QStringLiteral("虚拟结算"), Variant(lng病人ID), Variant(stay));
            if (sent && sent->recordCount() > 0)
                for (sent->moveFirst(); !sent->eof(); sent->moveNext())
                    marked.insert(FieldText(sent->value(0)) + u'\x1f' + FieldText(sent->value(1)));
        }))
        return finish(QString());

    // The batch of the lines not sent yet; every valid line counts in the
    // hospital's total.
    Variant::Array batch;
    std::vector<NewLine> newLines;
    Currency total;
    if (!steps.run([&] {
            const FeeFields f(rs);
            batch.assign(std::size_t(rs.recordCount()) + 1, Variant());
            newLines.clear();
            total = Currency();
            gstr交易类型 = QStringLiteral("1");
            QHash<QString, CatalogueItem> catalogue;
            const QString operatorName = CentreText(gUserInfo.姓名, "操作员");
            for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
                const Currency amount = rs.value(f.金额).toCurrency();
                const Variant& sent = rs.value(f.是否上传);
                const bool held = marked.contains(FieldText(rs.value(f.No)) + u'\x1f' + FieldText(rs.value(f.序号)));
                if ((sent.isNothing() || sent.toDouble() == 0) && !held) {
                    if (newLines.size() >= std::size_t(std::numeric_limits<std::int16_t>::max()))
                        throw Error(QStringLiteral("一次上传的费用明细超过%1条").arg(std::numeric_limits<std::int16_t>::max()),
                                    err::Overflow);
                    const Variant& itemId = rs.value(f.收费细目ID);
                    const QString key = FieldText(itemId);
                    auto it = catalogue.find(key);
                    if (it == catalogue.end()) it = catalogue.insert(key, ReadCatalogueItem(itemId));
                    const CatalogueItem& item = *it;
                    const Variant& occurred = rs.value(f.发生时间);
                    const QStringList line{gstr医院编码,
                                           serial,
                                           operatorName,
                                           occurred.isNothing() ? QString() : DateText(occurred),
                                           CentreText(FieldText(rs.value(f.医生)), "医生"),
                                           item.项目编码,
                                           item.项目名称,
                                           item.项目名称,
                                           QStringLiteral("甲类"),
                                           item.医保类型,
                                           QString(),
                                           item.单位,
                                           item.规格,
                                           item.药品标志,
                                           FieldText(rs.value(f.价格)),
                                           FieldText(rs.value(f.数量)),
                                           FieldText(rs.value(f.金额)),
                                           FieldText(rs.value(f.No)) + FieldText(rs.value(f.序号))};
                    batch[newLines.size()] = Variant(line.join(u'|'));
                    newLines.push_back({rs.value(f.No), rs.value(f.序号)});
                }
                total += amount;
            }
            gdbl医院总额 = total.toDouble();
        }))
        return finish(QString());

    // The upload call is made even when no line is new (a batch of empty
    // slots).  The lines an upload carried are marked sent as soon as the
    // centre has accepted all of them, in a committed step of their own,
    // whatever the pre-settlement then answers.  A refused or partial
    // upload marks nothing: its lines go again, and the centre knows a line
    // it holds by its bill and line number.
    {
        bool acceptedAll = false;
        if (!steps.run([&] {
                centre::Client client;
                Variant status, data, message;
                gstr交易类型 = QStringLiteral("1");
                client.of_insertfor_vb(gstr交易类型, Variant(batch), status, data, message);
                bool numeric = false;
                const long count = centre::truncZero(data.toText()).trimmed().toLong(&numeric);
                bool ok = false;
                try {
                    ok = centre::isSuccess(status.toText());
                } catch (const Error&) {
                    ok = false;  // unreadable: the lines are sent again
                }
                acceptedAll = ok && numeric && count == long(newLines.size());
            }))
            return finish(QString());
        if (acceptedAll && !newLines.empty() && !steps.run([&] {
                UnitOfWork unit(gcnOracle);
                for (const NewLine& line : newLines) {
                    gstrSQL =
                        QStringLiteral(
                            "update 住院费用记录 set 是否上传=1 where 病人ID=%1 and 主页ID=%2 and NO=%3 and "
                            "序号=%4")
                            .arg(QString::number(lng病人ID), QString::number(stay),
                                 SqlLiteral(Variant(FieldText(line.no))), SqlNumber(FieldText(line.seq)));
                    gcnOracle->execute(
                        QStringLiteral("update 住院费用记录 set 是否上传=1 where 病人ID=? and 主页ID=? and NO=? and 序号=?"),
                        {{QStringLiteral("PAR0"), ado::adVarNumeric, 18, Variant(lng病人ID)},
                         {QStringLiteral("PAR1"), ado::adVarNumeric, 5, Variant(stay)},
                         {QStringLiteral("PAR2"), ado::adVarChar, 8, Variant(FieldText(line.no))},
                         {QStringLiteral("PAR3"), ado::adVarNumeric, 5, line.seq}});
                }
                unit.commit();
            })) {
            // Not marked: the centre keeps the lines by their key, so the
            // next upload of them is not counted twice.
            ReportHostWriteFailure(QStringLiteral("费用明细上传"), serial, steps.lastError());
            return finish(QString());
        }
    }
    const std::optional<bool> accepted = steps.value([&] {
        return CallCentre(&centre::Client::of_balancefee, QStringLiteral("2"),
                          gstr医院编码 + u'|' + serial + u'|' + gUserInfo.姓名);
    });
    if (!accepted) return finish(QString());
    if (!*accepted) {
        ui::MsgBox(QStringLiteral("澜州医保中心提示：") + TruncZero(gstr返回信息), ui::vbCritical, QStringLiteral("医保提示"));
        return finish(QString());
    }

    QStringList reply;
    Currency centreTotal, pooled;
    if (!steps.run([&] {
            reply = ReplyFields();
            centreTotal = ReplyAmount(reply, 0);
            pooled = ReplyAmount(reply, 1);
            for (int i = 2; i <= 4; ++i) ReplyAmount(reply, i);
        }))
        return finish(QString());
    if (centreTotal.format(2) != total.format(2)) {
        ui::MsgBox(QStringLiteral("住院预结算失败！") + CrLf() + QStringLiteral("医院发票总额为： ") + total.format(2) +
                       QStringLiteral(" 元") + CrLf() + QStringLiteral("医保发票总额为： ") + centreTotal.format(2) +
                       QStringLiteral(" 元") + CrLf() + QStringLiteral("请检测数据！"),
                   ui::vbCritical, gstrSysName);
        return finish(QStringLiteral("False"));
    }

    gdbl预结算金额 = pooled.toDouble();
    tls住院预结算统筹 = pooled;
    glng主页ID = stay;
    tls虚拟结算病人ID = lng病人ID;
    return finish(QStringLiteral("统筹支付;") + reply.at(1) + QStringLiteral(";0|医保帐户;") + reply.at(2) +
                  QStringLiteral(";0|公务员补偿;") + reply.at(3) + QStringLiteral(";0|大病补助.;") + reply.at(4) +
                  QStringLiteral(";0"));
}

namespace {

// The hospital's side of an accepted inpatient settlement, in one unit
// under the error centre, all or none (so a settlement record standing
// proves the whole side written): the check row when the centre settled
// another pooled amount than it pre-settled, the settlement record and the
// insured discharge.  A retry runs the unit again, never the call; given up,
// the operator is told with the serial.  A reply amount that is not a
// decimal number refuses the unit before anything is written.
//
// The unit first looks for the record of `call` (this desk's own intent,
// or the accepted call it completes): written meanwhile by another desk, it
// leaves the unit unwritten and its outcome in `meanwhile`.  The claim is
// released with the unit, or before the error centre asks.
bool WriteSettled(Steps& steps, std::int32_t checkout, std::int16_t insure, std::int32_t patient, std::int32_t stay,
                  const QString& serial, const QString& card, Currency presettled, QString& strAdvance,
                  const journal::Intent& call, completion::CallClaim& claim, QString& meanwhile) {
    const QStringList reply = ReplyFields();
    settlement::SettledValues v = settlement::Settled(2, checkout, insure, patient, reply, serial, card);
    v.主页ID = stay;
    v.医疗类别 = 2;
    v.校正 = settlement::AmountsDiffer(reply.value(1), presettled);
    steps.beforeAsk([&] { claim.release(); });
    const bool written = steps.run([&] {
        const settlement::RecordArgs record = settlement::SettledRecord(v);  // checks every amount
        UnitOfWork unit(gcnOracle);
        meanwhile = completion::WrittenMeanwhile(call);
        if (meanwhile.isEmpty()) {
            if (v.校正) {
                const QString check = settlement::核对串(reply.value(1));
                strAdvance = check;
                gstrSQL = settlement::CheckRecordCall(checkout, check);
                settlement::WriteCheckRecord(checkout, check, kTitle核对);
            }
            settlement::WriteSettlementRecord(record, kTitle住院结算, &gstrSQL);
            RunProcedure(
                QStringLiteral("kv_保险帐户_出院(%1,%2)").arg(QString::number(patient), QString::number(insure)),
                kTitle出院登记);
        }
        claim.releaseInUnit();
        unit.commit();
        claim.released();
    });
    steps.beforeAsk({});
    if (!written) ReportHostWriteFailure(QStringLiteral("住院结算"), serial, steps.lastError());
    return written;
}

// The hospital's side of a settlement the centre accepted earlier, written
// from the reply the business log recorded: the stay and the pre-settled
// figure as its intent names them, the card as the stay's registration
// holds it.  The print data is not asked for (the centre is not called).
bool CompleteSettlement(const completion::Recorded& done, std::int32_t checkout, std::int16_t insure,
                        QString& strAdvance) {
    Steps steps(QStringLiteral("住院结算错误："));
    const journal::Intent& i = done.intent;
    const auto patient = std::int32_t(i.patient), stay = std::int32_t(i.stay);
    QString card;
    if (!steps.run([&] {
            RecordsetPtr rs = OpenRecordByPara(
                QStringLiteral("Select IC卡信息 From 就诊登记记录 Where 险类=[1] And 病人ID=[2] And 主页ID=[3]"),
                kTitle住院结算, Variant(int(insure)), Variant(patient), Variant(stay));
            card = rs->eof() ? QString() : Text(*rs, QStringLiteral("IC卡信息"));
        }))
        return false;
    completion::CallClaim claim;
    if (claim.take(checkout, patient, stay) != callclaims::Outcome::Claimed) return false;
    gstr返回数据 = done.data;  // the reply as the centre gave it
    QString meanwhile;
    if (!WriteSettled(steps, checkout, insure, patient, stay, i.serial, card,
                      Currency::parse(i.amounts).value_or(Currency()), strAdvance, done.intent, claim, meanwhile))
        return false;
    if (!meanwhile.isEmpty()) {  // the checkout stands settled
        return completion::CompletedElsewhere(done, meanwhile);
    }
    completion::Completed(done);
    return true;
}

}  // namespace

// -------------------------------------------------------------- settlement

bool 住院结算_TAVRYB(std::int32_t& lng结帐ID, std::int16_t intInsure, QString& strAdvance) {
    // The checkout's patient with an insured account of the class.  A
    // database error here reaches the host as a failed call.
    const std::optional<completion::Recorded> completing =
        completion::ReportOpenCalls(QStringLiteral("住院结算"), lng结帐ID, 0, 0);
    RecordsetPtr checkout;
    OpenRecord(
        checkout, QStringLiteral("医保接口"),
        QStringLiteral("Select B.病人ID,B.卡号,B.医保号,B.密码,B.顺序号 From 病人结帐记录 A,保险帐户 B  "
                       "Where A.病人ID=B.病人ID And B.险类=%1 And A.ID=%2")
            .arg(QString::number(intInsure), QString::number(lng结帐ID)));
    if (checkout->recordCount() < 1) {
        ui::MsgBox(QStringLiteral("没有发现该病人的结算信息,不能执行交易！"), ui::vbExclamation, gstrSysName);
        return false;
    }
    checkout->moveFirst();
    const std::int32_t patient = std::int32_t(checkout->value(0).toLong());
    gbln返回扩展 = false;

    // The centre settled the checkout earlier and its hospital side was
    // given up: it is written now from the recorded reply, whatever this
    // thread's virtual settlement holds.
    if (completing) return CompleteSettlement(*completing, lng结帐ID, intInsure, strAdvance);

    // Only the stay that this thread's virtual settlement chose for this
    // patient can be settled.
    if (glng主页ID == 0 || tls虚拟结算病人ID != patient) {
        ui::MsgBox(QStringLiteral("该病人没有进行住院虚拟结算，不能执行结算交易！"), ui::vbExclamation, gstrSysName);
        return false;
    }
    const std::int32_t stay = glng主页ID;

    Steps steps(QStringLiteral("住院结算错误："));
    // The stay of the virtual settlement with its registration.  A stay not
    // discharged yet has no discharge department either: the department is
    // joined optionally, so that such a stay meets the discharge-date check;
    // a discharged stay without its department is an error as before.
    bool settledBefore = false;
    if (!steps.run([&] {
            gstrSQL = QStringLiteral(
                          "Select b.his流水号,b.ic卡信息,nvl(c.疾病ID,1) As 疾病ID  "
                          ",nvl(c.诊断描述,'上呼吸道感染') As 疾病名称,"
                          "d.名称 As 科室名称,a.住院医师,a.入院病床,a.登记人,a.入院日期,a.出院日期\r\n"
                          "From 病案主页 a\r\n"
                          "Join 就诊登记记录 b On a.病人ID=b.病人ID And a.主页ID=b.主页ID\r\n"
                          "Left Join (Select * From 病人诊断记录 Where 病人ID=%1 And 主页ID=%2 and 诊断描述 "
                          "is not null) c "
                          "On a.病人ID=c.病人ID And a.主页ID=c.主页ID\r\n"
                          "Left Join 部门表  d On a.出院科室ID=d.Id\r\n"
                          "Where a.病人ID=%1 And a.主页ID=%2 And b.险类=%3")
                          .arg(QString::number(patient), QString::number(stay), QString::number(intInsure));
            OpenRecord(grsTmp, QStringLiteral("读取病人信息"));
            RequireRow(grsTmp, QStringLiteral("没有找到病人%1第%2次住院的医保登记")
                                   .arg(QString::number(patient), QString::number(stay)));
            // A discharged stay must have its discharge department.
            if (!grsTmp->value(QStringLiteral("出院日期")).isNothing() &&
                grsTmp->value(QStringLiteral("科室名称")).isNothing())
                throw Error(QStringLiteral("病人%1第%2次住院没有出院科室")
                                .arg(QString::number(patient), QString::number(stay)),
                            err::NoCurrentRecord);
            RecordsetPtr done = OpenRecordByPara(
                QStringLiteral("Select Count(*) As 次数 From 保险结算记录 Where 性质=2 And 病人ID=[1] And 支付顺序号=[2]"),
                QStringLiteral("读取病人信息"), Variant(patient), Variant(Text(*grsTmp, QStringLiteral("his流水号"))));
            done->moveFirst();
            settledBefore = done->value(0).toLong() > 0;
        }))
        return false;
    const Recordset& s = *grsTmp;
    const QString serial = Text(s, QStringLiteral("his流水号"));
    const QString card = Text(s, QStringLiteral("ic卡信息"));

    if (s.value(QStringLiteral("出院日期")).isNothing()) {
        ui::MsgBox(QStringLiteral("该病人还没有出院，不允许进行结算！"), ui::vbInformation, gstrSysName);
        return false;
    }
    if (settledBefore) {
        ui::MsgBox(QStringLiteral("该病人本次住院已经结算，不能重复结算！"), ui::vbExclamation, gstrSysName);
        return false;
    }

    // The stay and the checkout are claimed for the calls; the claim's unit
    // looks again whether another desk has settled the stay since.
    completion::CallClaim claim;
    const auto unsettled = [&] {
        RecordsetPtr done = OpenRecordByPara(
            QStringLiteral("Select Count(*) As 次数 From 保险结算记录 Where 性质=2 And 病人ID=[1] And 支付顺序号=[2]"),
            QStringLiteral("读取病人信息"), Variant(patient), Variant(serial));
        done->moveFirst();
        return done->value(0).toLong() == 0;
    };
    if (claim.take(lng结帐ID, patient, stay, unsettled, QStringLiteral("该病人本次住院已经结算，不能重复结算！")) !=
        callclaims::Outcome::Claimed)
        return false;
    steps.beforeAsk([&] { claim.release(); });

    // Discharge data.  A 重试 after the error centre asked claims again.
    std::optional<std::optional<bool>> updated = steps.value([&]() -> std::optional<bool> {
        if (!claim.retake()) return std::nullopt;
        const QStringList input{gstr医院编码,
                                serial,
                                QStringLiteral("2"),
                                card,
                                CentreText(Text(s, QStringLiteral("疾病ID")), "疾病ID"),
                                CentreText(Text(s, QStringLiteral("疾病名称")), "疾病名称"),
                                CentreText(Text(s, QStringLiteral("科室名称")), "科室"),
                                CentreText(Text(s, QStringLiteral("住院医师")), "医生"),
                                CentreText(Text(s, QStringLiteral("入院病床")), "病床"),
                                DateText(s.value(QStringLiteral("入院日期"))),
                                DateText(s.value(QStringLiteral("出院日期"))),
                                CentreText(gUserInfo.姓名, "操作员"),
                                CentreText(Text(s, QStringLiteral("登记人")), "登记人")};
        return CallCentre(&centre::Client::of_updatetreat, QStringLiteral("4"), input.join(u'|'));
    });
    if (!updated || !*updated) return false;
    const std::optional<bool>& accepted = *updated;
    if (!*accepted) {
        claim.release();
        ui::MsgBox(QStringLiteral("修改病人信息撤销失败:") + gstr返回数据 + gstr返回信息);
        return false;
    }

    // Settlement.
    journal::Intent intent;
    intent.what = QStringLiteral("住院结算");
    intent.checkout = lng结帐ID;
    intent.patient = patient;
    intent.stay = stay;
    intent.serial = serial;
    intent.amounts = tls住院预结算统筹.format(2);
    // A 重试 refused because another desk wrote this very call's record: the
    // checkout stands settled.
    if (!BalanceAtCentre(steps, intent, QStringLiteral("1"), QStringLiteral("住院结算失败："), claim))
        return claim.doneElsewhere();

    // The hospital's side: the centre has settled, so a failure from here
    // on is reported with its serial.
    QString meanwhile;
    if (!WriteSettled(steps, lng结帐ID, intInsure, patient, stay, serial, card, tls住院预结算统筹, strAdvance, intent,
                      claim, meanwhile))
        return false;
    if (!meanwhile.isEmpty()) {
        return completion::WrittenElsewhere(intent, meanwhile);
    }

    journal::recorded(intent);

    // Print data, after the hospital's side: a failure is logged and passed
    // over.
    steps.run([&] {
        centre::Client client;
        QString line;
        client.of_zy_print(gstr医院编码, serial, line);
        QStringList values;
        for (const QString& field : centre::fields(centre::truncZero(line)))
            values << QLatin1Char('\'') + SqlText(field) + QLatin1Char('\'');
        gstrSQL = QStringLiteral("insert into tvqx_住院结算数据 values (%1,%2,%3,")
                      .arg(QString::number(lng结帐ID), QString::number(patient), QString::number(stay)) +
                  values.join(u',') + u')';
        gcnOracle->execute(gstrSQL);
    });

    return true;
}

// ----------------------------------------------------- settlement reversal

bool 住院结算冲销_TAVRYB(std::int32_t& lng结帐ID, std::int16_t intInsure, QString&) {
    gbln返回扩展 = false;
    completion::ReportOpenCalls(QStringLiteral("住院结算冲销"), lng结帐ID, 0, 0);
    Steps steps(QStringLiteral("住院冲销错误："));

    bool reversedBefore = false;
    std::int32_t patient = 0;
    std::int32_t stay = 0;
    bool hasStay = false;
    QString serial;
    if (!steps.run([&] {
            gstrSQL = QStringLiteral(" select * from 保险结算记录 where 记录ID = %1 and 性质=2").arg(lng结帐ID);
            OpenRecord(grsTmp, QStringLiteral("查找结算记录 "));
            RequireRow(grsTmp, QStringLiteral("没有找到结帐ID为%1的住院结算记录").arg(lng结帐ID));
            // One row is the settlement itself; a negated row is its reversal.
            reversedBefore = grsTmp->recordCount() > 1;
            for (grsTmp->moveFirst(); !grsTmp->eof(); grsTmp->moveNext()) {
                const Variant& total = grsTmp->value(QStringLiteral("发生费用金额"));
                if (!total.isNothing() && total.toCurrency() < Currency()) reversedBefore = true;
            }
            grsTmp->moveFirst();
            patient = std::int32_t(grsTmp->value(QStringLiteral("病人ID")).toLong());
            const Variant& page = grsTmp->value(QStringLiteral("主页id"));
            hasStay = !FieldText(page).isEmpty();
            stay = hasStay ? std::int32_t(page.toLong()) : 0;
            serial = Text(*grsTmp, QStringLiteral("支付顺序号"));
        }))
        return false;
    // The centre reversed the settlement earlier and its hospital side was
    // given up: it is written now, without calling the centre again.  A
    // reversal record read above was written since the open calls were
    // told, by another desk completing it: the unit below sees it.
    const std::optional<completion::Recorded> done =
        completion::AcceptedCall(QStringLiteral("住院结算冲销"), lng结帐ID, 0, 0, serial);
    if (reversedBefore && !done) {
        ui::MsgBox(QStringLiteral("该住院结算已经冲销，不能重复冲销！"), ui::vbExclamation, gstrSysName);
        return false;
    }
    if (!hasStay) {
        ui::MsgBox(QStringLiteral("该结算记录没有住院信息，不能冲销！"), ui::vbExclamation, gstrSysName);
        return false;
    }
    const Recordset& record = *grsTmp;
    // The reversal record, from the settlement as read: another call on this
    // thread may read into grsTmp while this one waits at a question.  Its
    // year is taken by the write itself, on each attempt.
    std::optional<settlement::RecordArgs> reversal;
    if (!steps.run([&] { reversal = settlement::InpatientReversalRecord(lng结帐ID, intInsure, stay, record); }))
        return false;

    // The checkout and the stay are claimed for the call (or its
    // completion); the claim's unit looks again whether another desk has
    // reversed the settlement since the read above.
    completion::CallClaim claim;
    const auto unreversed = [&] {
        if (done) return true;  // the unit below looks for its record
        RecordsetPtr rs = OpenRecordByPara(
            QStringLiteral("Select Count(*) From 保险结算记录 Where 性质=2 And 记录ID=[1] And 发生费用金额<0"),
            QStringLiteral("查找结算记录 "), Variant(lng结帐ID));
        rs->moveFirst();
        return rs->value(0).toLong() == 0;
    };
    if (claim.take(lng结帐ID, patient, stay, unreversed, QStringLiteral("该住院结算已经冲销，不能重复冲销！")) !=
        callclaims::Outcome::Claimed)
        return false;
    steps.beforeAsk([&] { claim.release(); });

    journal::Intent intent;
    // The centre refused because it reversed the settlement already, for a
    // call whose reply never reached this hospital: written on the
    // operator's word.
    completion::AlreadyDone onWord;
    if (done) {
        intent = done->intent;
    } else {
        intent.what = QStringLiteral("住院结算冲销");
        intent.checkout = lng结帐ID;
        intent.patient = patient;
        intent.stay = stay;
        intent.serial = serial;
        intent.amounts = FieldText(record.value(QStringLiteral("发生费用金额")));
        std::optional<QString> refusal;
        if (!BalanceAtCentre(steps, intent, QStringLiteral("-1"), QStringLiteral("住院冲销结算失败："), claim,
                             &refusal)) {
            if (!refusal) return claim.doneElsewhere();
            onWord = completion::AskAlreadyDone(intent.what, lng结帐ID, 0, 0, serial, *refusal);
            if (onWord.word == completion::OperatorWord::NotAsked)
                ui::MsgBox(QStringLiteral("住院冲销结算失败：") + gstr返回信息);
            if (onWord.word != completion::OperatorWord::Yes) return false;
        }
    }
    // The call whose record is written: the one completed, the one the
    // operator confirmed, or this desk's own.
    const journal::Intent& call = onWord.word == completion::OperatorWord::Yes ? onWord.entry : intent;

    // The reversal record and the undo of the insured stay are one unit,
    // all or none (so a reversal record standing proves the stay undone); a
    // retry runs the unit again.  The unit first looks whether another desk
    // has written it meanwhile (completing the call from the trace while
    // this desk waited on a lock or a question).
    QString meanwhile;
    const bool undone = steps.run([&] {
        UnitOfWork unit(gcnOracle);
        meanwhile = completion::WrittenMeanwhile(call);
        if (meanwhile.isEmpty()) {
            settlement::WriteSettlementRecord(*reversal, kTitle住院结算冲销, &gstrSQL);
            RunProcedure(QStringLiteral("kv_保险帐户_出院(%1,%2)")
                             .arg(QString::number(patient), QString::number(intInsure)),
                         kTitle入院登记撤销);
            RunProcedure(QStringLiteral("kv_就诊登记记录_DELETE(%1,%2,%3)")
                             .arg(QString::number(intInsure), QString::number(patient), QString::number(stay)),
                         kTitle入院登记撤销);
            gstrSQL = QStringLiteral("KV_病案主页_撤消医保入院(%1,%2)")
                          .arg(QString::number(patient), QString::number(stay));
            CreateServiceComponents();
            gobjDatabase->ExecuteProcedure(gstrSQL, QStringLiteral("撤消医保入院"));
        }
        claim.releaseInUnit();
        unit.commit();
        claim.released();
    });
    steps.beforeAsk({});
    if (!undone) {
        ReportHostWriteFailure(QStringLiteral("住院结算冲销"), serial, steps.lastError());
        return false;
    }
    if (!meanwhile.isEmpty()) {  // the checkout stands reversed
        return done ? completion::CompletedElsewhere(*done, meanwhile) : completion::WrittenElsewhere(call, meanwhile);
    }
    if (onWord.word == completion::OperatorWord::Yes)
        completion::CompletedOnWord(onWord);
    else
        completion::Closed(done, intent);
    return true;
}

}  // namespace kv
