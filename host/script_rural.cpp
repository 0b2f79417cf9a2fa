// The `rural` instruction: the rural scheme's windows that only the
// component's support entry opens (rural_support.h), answered headless by
// their controls' names as an operator would, and the simulated service's
// state between the steps.
//
//   rural patient ID            the patient of the following steps ($patient)
//   rural do LINE               a line of script with $patient replaced
//   rural state                 the simulated service: the patient's stays with
//                               their fee details, and the last call
//   rural identify MODE CERT NAME DIAGNOSIS
//                               the identity verification (MODE 0 outpatient,
//                               1 inpatient, 2 identification only) for a
//                               person the host does not know yet: types the
//                               name and certificate, Enter (the query), the
//                               diagnosis, OK; the filed patient becomes
//                               $patient
//   rural upload                the fee-detail upload window for the
//                               patient's latest stay: it starts by itself
//   rural discharge             the discharge category dialog for the patient's
//                               latest stay: the first listed diagnosis, 确定
//                               (a refusal shows as its message)
//   rural clear                 the withdrawal window for the patient's 住院号:
//                               Enter (the lookup), 确定, 退出
//   rural support ACTION ARG... the support entry itself; prints its answer
#include "command.h"
#include "rural_link.h"
#include "rural_support.h"
#include "script.h"
#include "script_dialog.h"

#include "platform/core/error.h"
#include "platform/ruralsim/service.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace kv::host {
namespace {

long long& patient() {
    static long long id = 0;
    return id;
}

void pressEnter(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
}

QString textOf(QDialog& dlg, const char* name) {
    if (auto* e = control<QLineEdit>(dlg, name)) return e->text();
    if (auto* l = control<QLabel>(dlg, name)) return l->text();
    return QString();
}

bool support(const QString& action, const QStringList& args, QString& error) {
    const SupportReply reply = callSupport(action, args);
    out(QStringLiteral("  kvSupport(%1%2) = %3 %4\n")
            .arg(action, args.isEmpty() ? QString() : u' ' + args.join(u' '))
            .arg(reply.status)
            .arg(u'"' + reply.text + u'"'));
    if (reply.status != SupportReply::Done) error = reply.text;
    return reply.status == SupportReply::Done;
}

// The service's state as far as the demo's patient goes: each stay key
// (patient ID followed by the stay number) with its registration and fee
// details, and the call answered last.
void printState(ScriptContext& ctx) {
    RuralLink* link = RuralLink::current();
    ruralsim::RuralService* service = link ? link->simulator() : nullptr;
    if (!service) {
        out(QStringLiteral("  [农合服务] 未运行模拟服务\n"));
        return;
    }
    // The stay keys of the patient's stays in the host database.
    QStringList keys;
    RecordsetPtr rs = ctx.connection->openRecordset(
        QStringLiteral("Select 主页ID From 病案主页 Where 病人ID = ? Order By 主页ID"),
        {{QStringLiteral("PAR0"), ado::adVarNumeric, 18, Variant(patient())}});
    if (rs->recordCount() > 0) rs->moveFirst();
    for (; !rs->eof(); rs->moveNext()) keys << QString::number(patient()) + rs->value(0).toText();
    service->withState([&](ruralsim::State& s) {
        QStringList stays;
        for (const QString& key : keys) {
            const bool registered = s.stay(key).has_value();
            const std::size_t details = s.feeDetails(key).size();
            if (registered || details > 0)
                stays << QStringLiteral("%1%2 明细 %3 条").arg(key, registered ? QStringLiteral(" 已登记") : QString()).arg(details);
        }
        out(QStringLiteral("  [农合服务] 病人 %1：%2\n")
                .arg(patient())
                .arg(stays.isEmpty() ? QStringLiteral("没有住院明细") : stays.join(QStringLiteral("；"))));
        const std::vector<ruralsim::JournalEntry> j = s.journal();
        if (!j.empty()) {
            const ruralsim::JournalEntry& e = j.back();
            out(QStringLiteral("  [农合服务] 最近调用 %1%2 -> %3\n")
                    .arg(e.method, e.code >= 0 ? QStringLiteral(" %1").arg(e.code) : QString(), e.outcome));
        }
    });
}

int answerIdentity(QDialog& dlg, const QString& cert, const QString& name, const QString& diagnosis) {
    auto* nameBox = control<QLineEdit>(dlg, "txt输入姓名");
    auto* certBox = control<QLineEdit>(dlg, "txt输入医疗证号");
    if (!nameBox || !certBox) return dlg.result();
    nameBox->setText(name);
    certBox->setText(cert);
    pressEnter(certBox);
    out(QStringLiteral("  [身份验证] %1 %2，个人编号 %3，户主 %4\n")
            .arg(textOf(dlg, "txt姓名"), textOf(dlg, "txt性别"), textOf(dlg, "txt个人编号"), textOf(dlg, "txt户主姓名")));
    if (auto* box = control<QLineEdit>(dlg, "txt诊断名称")) box->setText(diagnosis);
    click(dlg, "cmdOK");
    if (dlg.result() != QDialog::Accepted) {
        out(QStringLiteral("  [身份验证] 未能确定，取消\n"));
        click(dlg, "cmdCancel");
    }
    return dlg.result();
}

// The upload window starts by itself once the event loop runs and closes
// when it is done.
int answerUpload(QDialog& dlg) {
    auto* start = dlg.findChild<QTimer*>(QStringLiteral("Timer1"));
    QElapsedTimer waited;
    waited.start();
    while (start && start->isActive() && waited.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return dlg.result();
}

int answerDischarge(QDialog& dlg) {
    auto* list = control<QListWidget>(dlg, "List1");
    if (list && list->count() > 0) {
        list->setCurrentRow(0);
        emit list->itemDoubleClicked(list->item(0));
    }
    auto* category = control<QComboBox>(dlg, "cmb就诊类别");
    out(QStringLiteral("  [出院类别] %1，诊断 %2\n").arg(category ? category->currentText() : QString(), textOf(dlg, "Text1")));
    click(dlg, "cmdOK");
    return dlg.result();
}

int answerClear(QDialog& dlg) {
    if (auto* box = control<QLineEdit>(dlg, "Text1")) pressEnter(box);
    out(QStringLiteral("  [清空明细] 流水号 %1，%2\n").arg(textOf(dlg, "Text2"), textOf(dlg, "Label3")));
    click(dlg, "Command1");
    click(dlg, "Command2");
    return dlg.result();
}

bool rural(ScriptContext& ctx, const QStringList& words, const QList<bool>& quoted, QString& error) {
    const QString verb = words.value(0);
    if (verb == QLatin1String("patient")) {
        bool ok = false;
        patient() = words.value(1).toLongLong(&ok);
        if (!ok) error = QStringLiteral("rural patient: %1 is not a number").arg(words.value(1));
        return ok;
    }
    if (verb == QLatin1String("do")) {
        QStringList parts;
        for (int i = 1; i < words.size(); ++i) {
            QString w = words[i];
            w.replace(QLatin1String("$patient"), QString::number(patient()));
            parts << (quoted[i] ? quoteScriptWord(w) : w);
        }
        if (runNestedLine(ctx, parts.join(u' '), QStringLiteral("rural do"))) return true;
        error = QStringLiteral("%1 failed").arg(parts.value(0));
        return false;
    }
    if (verb == QLatin1String("state")) {
        if (!ctx.connection) {
            error = QStringLiteral("rural state: no host database");
            return false;
        }
        printState(ctx);
        return true;
    }
    if (verb == QLatin1String("support")) {
        if (words.size() < 2) {
            error = QStringLiteral("rural support needs an action");
            return false;
        }
        return support(words[1], words.mid(2), error);
    }
    if (!ctx.messages || !ctx.connection) {
        error = QStringLiteral("rural: no message service or host database");
        return false;
    }
    if (verb == QLatin1String("identify")) {
        if (words.size() < 5) {
            error = QStringLiteral("rural identify: MODE CERT NAME DIAGNOSIS");
            return false;
        }
        const QString cert = words[2], name = words[3], diagnosis = words[4];
        ctx.messages->dialog(QStringLiteral("frmIdentifyMORQD"), [cert, name, diagnosis](QDialog& dlg) {
            return answerIdentity(dlg, cert, name, diagnosis);
        });
        SupportReply reply = callSupport(QStringLiteral("identify"), {words[1], QStringLiteral("0")});
        out(QStringLiteral("  kvSupport(identify %1 0) = %2 \"%3\"\n").arg(words[1]).arg(reply.status).arg(reply.text));
        bool ok = false;
        const long long filed = reply.text.section(u';', 8, 8).toLongLong(&ok);
        if (reply.status != SupportReply::Done || !ok || filed <= 0) {
            error = reply.status != SupportReply::Done ? reply.text : QStringLiteral("rural identify: nobody was filed");
            return false;
        }
        patient() = filed;
        out(QStringLiteral("  [身份验证] 病人ID %1\n").arg(filed));
        return true;
    }
    if (verb == QLatin1String("upload")) {
        const QString stay = latestStayOf(*ctx.connection, patient());
        if (stay.isEmpty()) {
            error = QStringLiteral("rural upload: patient %1 has no stay").arg(patient());
            return false;
        }
        ctx.messages->dialog(QStringLiteral("Gfrm_UPcostrecord"), &answerUpload);
        return support(QStringLiteral("upload"), {QString::number(patient()), stay}, error);
    }
    if (verb == QLatin1String("discharge")) {
        const QString stay = latestStayOf(*ctx.connection, patient());
        if (stay.isEmpty()) {
            error = QStringLiteral("rural discharge: patient %1 has no stay").arg(patient());
            return false;
        }
        ctx.messages->dialog(QString::fromUtf8("frm出院类别"), &answerDischarge);
        return support(QStringLiteral("discharge"), {QString::number(patient()), stay}, error);
    }
    if (verb == QLatin1String("clear")) {
        const QString number = inpatientNumberOf(*ctx.connection, patient());
        if (number.isEmpty()) {
            error = QStringLiteral("rural clear: patient %1 has no 住院号").arg(patient());
            return false;
        }
        ctx.messages->dialog(QString::fromUtf8("frm清空明细"), &answerClear);
        return support(QStringLiteral("clear"), {number}, error);
    }
    error = QStringLiteral("rural: patient|do|state|identify|upload|discharge|clear|support");
    return false;
}

const InstructionRegistrar registrar{QStringLiteral("rural"), &rural};

}  // namespace
}  // namespace kv::host
