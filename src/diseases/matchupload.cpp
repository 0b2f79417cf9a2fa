// The matching window's uploads to the rural scheme's service: the change
// upload of the change log in batches of 10, each batch traced ahead and
// sent outside any transaction, its log entries removed in a short unit of
// their own only when the service reports success; and the whole-catalogue
// upload as business 126 in batches of 100.
#include <QApplication>
#include <QDomDocument>
#include <QLabel>
#include <QPushButton>
#include <QSet>

#include "batchproof.h"
#include "frm保险病种对码.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"
#include "shared/trace/callclaims.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"
#include "shared/texthelpers.h"
#include "shared/webservice.h"
#include "platform/hostdb/unitofwork.h"

namespace kv::diseases {
namespace {

const QString kCaption = QStringLiteral("保险病种对码");
const QString kCrLf = QStringLiteral("\r\n");
const QString kPlaceholder = QStringLiteral("[上传资料]");

soap::Client& client() {
    if (!gobjSoapClient) throw kv::Error(QStringLiteral("对象变量或 With 块变量未设置"), 91);
    return *gobjSoapClient;
}

QDomDocument loadReply(const Variant& reply) {
    QDomDocument doc;
    if (reply.isNull() || !doc.setContent(reply.toText()))
        throw kv::Error(QStringLiteral("服务返回的不是合法的XML。"), 91);
    return doc;
}

QString requiredText(const QDomDocument& doc, const QString& name) {
    const QDomElement e = SelectSingleElement(doc, name);
    if (e.isNull()) throw kv::Error(QStringLiteral("服务返回的数据中没有%1。").arg(name), 91);
    return e.text();
}

// The date of a log entry as the statement that removes it compares it
// (To_Char with seconds); the recordset hands a text that reads as a date
// back as a date.
QString loggedText(const Variant& v) {
    if (v.isNothing()) return QString();
    return v.type() == VarType::Date ? v.toDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : v.toText();
}

QString escaped(const QString& value) { return value.toHtmlEscaped(); }

QString nhppb2(const QString& code, const QString& name, const QString& insuredCode) {
    return QStringLiteral("    <Nhppb2>") + kCrLf + QStringLiteral("        <id>") + kCrLf +
           QStringLiteral("            <orgcode>") + escaped(gstr医院编码) + QStringLiteral("</orgcode>") + kCrLf +
           QStringLiteral("            <hicd10>") + escaped(code) + QStringLiteral("</hicd10>") + kCrLf +
           QStringLiteral("        </id>") + kCrLf + QStringLiteral("        <hicdname>") + escaped(name) +
           QStringLiteral("</hicdname>") + kCrLf + QStringLiteral("        <icdcode>") + escaped(insuredCode) +
           QStringLiteral("</icdcode>") + kCrLf + QStringLiteral("        <auditing>0</auditing>") + kCrLf +
           QStringLiteral("        <chkinit></chkinit>") + kCrLf + QStringLiteral("        <chkinittime></chkinittime>") +
           kCrLf + QStringLiteral("        <auditname></auditname>") + kCrLf +
           QStringLiteral("        <audittime></audittime>") + kCrLf + QStringLiteral("    </Nhppb2>") + kCrLf;
}

QString bean(const QString& id, const QString& name, const QString& code) {
    const QString tokens = QStringLiteral("[ ] < > ' ?");
    return QStringLiteral("    <bean>") + kCrLf + QStringLiteral("        <id>") + id + QStringLiteral("</id>") + kCrLf +
           QStringLiteral("        <name><![CDATA[") + frm保险病种对码::rep(name, tokens) + QStringLiteral("]]></name>") +
           kCrLf + QStringLiteral("        <NHCode><![CDATA[") + frm保险病种对码::rep(code, tokens) +
           QStringLiteral("]]></NHCode>") + kCrLf + QStringLiteral("    </bean>") + kCrLf;
}

}  // namespace

QString frm保险病种对码::rep(const QString& s, const QString& ss) {
    QString out = s;
    for (const QString& token : ss.split(u' ', Qt::SkipEmptyParts)) out.remove(token, Qt::CaseSensitive);
    return out;
}

namespace {

const QString kInsertIntent = QString::fromUtf8(kChangeUploadIntent);
const QString kDeleteIntent = QString::fromUtf8(kChangeDeleteIntent);

// A log entry as the change upload reads it, with the element block that
// sends it.
frm保险病种对码::ChangeEntry entryOf(const RecordsetPtr& rs) {
    return {rs->value(QStringLiteral("疾病ID")).toText(), rs->value(QStringLiteral("医保ID")).toText(),
            loggedText(rs->value(QStringLiteral("日志日期"))),
            nhppb2(StoredText(rs->value(QStringLiteral("疾病编码"))), StoredText(rs->value(QStringLiteral("疾病名称"))),
                   StoredText(rs->value(QStringLiteral("医保编码"))))};
}

QString entryKey(const frm保险病种对码::ChangeEntry& e) {
    return e.diseaseId + u'|' + e.insuredId + u'|' + e.logged;
}

}  // namespace

frm保险病种对码::Run frm保险病种对码::uploadPhase(const QString& operation, long& total) {
    const bool inserting = operation == QStringLiteral("INSERT");
    QPalette pal = LabStatus_->palette();
    pal.setColor(QPalette::WindowText, inserting ? QColor(0, 0, 255) : QColor(0, 0, 0));
    LabStatus_->setPalette(pal);
    mstrSQL_ = changeLogQuery(operation, 险类_);
    RecordsetPtr rs;
    if (!runStep([&] { rs = gobjDatabase->OpenSQLRecord(mstrSQL_, kCaption); })) return Run::Failed;
    mrsData_ = rs;
    const int rows = int(rs->recordCount());
    if (rows == 0) return Run::On;
    std::vector<ChangeEntry> batch;
    rs->moveFirst();
    for (mlngRow_ = 1; mlngRow_ <= rows; ++mlngRow_, rs->moveNext()) {
        if (stopAsked(QStringLiteral("确认取消修改上传吗！"))) return Run::Stopped;  // the open batch goes unsent
        LabStatus_->setText((inserting ? QStringLiteral("数据上传中 ( ") : QStringLiteral("数据删除中 ( ")) +
                            matchPercent(mlngRow_, rows) + u')');
        labBar_->resize(int(qint64(pbrBar_->width()) * mlngRow_ / rows), labBar_->height());
        pump_();
        batch.push_back(entryOf(rs));
        if (mlngRow_ % 10 != 0 && mlngRow_ != rows) continue;
        const Run sent = sendBatch(operation, batch, total);
        batch.clear();
        if (sent != Run::On) return sent;
    }
    return Run::On;
}

namespace {
thread_local frm保险病种对码::BatchReread tBatchReread = frm保险病种对码::BatchReread::OwnEntries;
}  // namespace

void frm保险病种对码::setBatchReread(BatchReread how) { tBatchReread = how; }

std::vector<frm保险病种对码::ChangeEntry> frm保险病种对码::stillLogged(const QString& operation,
                                                                    const std::vector<ChangeEntry>& read) {
    if (tBatchReread == BatchReread::None) return read;
    QSet<QString> wanted;
    QSet<QString> seen;
    std::vector<Variant> diseases;
    for (const ChangeEntry& e : read) {
        wanted.insert(entryKey(e));
        if (!seen.contains(e.diseaseId)) {
            seen.insert(e.diseaseId);
            diseases.emplace_back(e.diseaseId.toLongLong());
        }
    }
    // The log entries of the batch's hospital diseases only, read as the
    // upload read them (the same joins): an entry changed or sent since no
    // longer matches what the batch read and is left out.
    std::vector<ChangeEntry> out;
    RecordsetPtr rs;
    if (tBatchReread == BatchReread::WholeLog)
        OpenRecord(rs, kCaption, changeLogQuery(operation, 险类_));
    else
        rs = OpenRecordByParaList(changeLogQuery(operation, 险类_, int(diseases.size())), kCaption, diseases);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        ChangeEntry e = entryOf(rs);
        if (wanted.remove(entryKey(e))) out.push_back(std::move(e));
    }
    return out;
}

frm保险病种对码::Run frm保险病种对码::sendBatch(const QString& operation, const std::vector<ChangeEntry>& read,
                                               long& total) {
    const bool inserting = operation == QStringLiteral("INSERT");
    const QString frame = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kCrLf + QStringLiteral("<list>") +
                          kCrLf + kPlaceholder + QStringLiteral("</list>") + kCrLf;

    // The call, traced ahead and outside any transaction: until its log
    // entries are removed here, the batch stays open in the business log.
    // Every attempt (the error centre's 重试 too) first reads the batch's
    // entries again in a short unit that claims the class while the call
    // stands and its removal runs: what another desk sent or changed
    // meanwhile has left the log and is not sent again, and another desk's
    // change upload of the class waits for this one.  The claim ends with
    // the attempt, before any question is shown.
    journal::Intent intent;
    std::vector<journal::Intent> unanswered;  // earlier tries whose outcome is not known
    std::vector<ChangeEntry> batch;           // the entries this attempt sends
    callclaims::Claim claim;
    QString detail;
    callclaims::Outcome claimed = callclaims::Outcome::Claimed;
    const bool answered = runStep([&] {
        if (!intent.id.isEmpty()) unanswered.push_back(intent);
        intent = journal::Intent();
        claimed = callclaims::claim(claim, classClaim(), [&] {
            batch = stillLogged(operation, read);
            return !batch.empty();
        });
        if (claimed != callclaims::Outcome::Claimed) return;
        QString blocks;
        QStringList diseases;
        for (const ChangeEntry& e : batch) {
            blocks += e.block;
            diseases << e.diseaseId;
        }
        QString request = frame;
        request.replace(kPlaceholder, blocks);
        intent.what = inserting ? kInsertIntent : kDeleteIntent;
        intent.details = diseases.join(u',');
        intent.insuranceClass = 险类_;
        soap::Client& service = client();  // none: the call never goes out
        journal::begin(intent);
        try {
            const Variant reply = inserting ? service.uploadDiseaseMatch(gstr医院编码, request)
                                            : service.cancelUploadDiseaseMatch(gstr医院编码, request);
            detail = requiredText(loadReply(reply), QStringLiteral("detail"));
        } catch (const kv::Error& e) {
            TraceServiceFailure(intent, e);
            throw;
        }
        journal::replied(intent, QStringLiteral("detail=") + detail);
    }, [&] { claim.release(); });  // let go before the error centre asks
    if (!answered || claimed == callclaims::Outcome::GaveUp) return Run::Failed;
    if (claimed == callclaims::Outcome::Busy) {
        // Another desk's save or 修改上传 of the class holds it (one claim
        // for both): the window shows no progress before it says so.
        clearProgress();
        ui::MsgBox(QStringLiteral("保险病种对码正由其他操作员保存或修改上传，请稍后再试。"), ui::vbExclamation, gstrSysName,
                   this);
        return Run::Failed;  // the earlier tries stay open until their entries leave the log
    }
    if (claimed == callclaims::Outcome::Changed) {
        // Sent by another desk (or changed since) while the earlier tries'
        // outcome stood open: nothing of them is left to send.
        // One another desk's upload closed meanwhile gets no second line.
        for (const journal::Intent& earlier : unanswered) journal::completeIfOpen(earlier, BatchSettledOutcome());
        return Run::On;
    }
    QString number = detail;
    number.remove(QStringLiteral("成功上传："));
    total += std::lround(vb::Val(number));
    if (inserting) labUp_->setText(QStringLiteral("已上传： %1").arg(total));
    else LabDel_->setText(QStringLiteral("已删除： %1").arg(total));
    if (!detail.contains(QStringLiteral("成功"))) {
        // The service did not take the batch: its entries stay to be sent.
        // Unless the request went out more than once (the first may have
        // been taken): then the batch, and the tries before it, stay open.
        claim.release();
        if (TraceRefusal(intent, detail))
            for (const journal::Intent& earlier : unanswered)
                journal::completeIfOpen(earlier, QStringLiteral("重试时被拒绝"));
        return Run::On;
    }
    // The entries this batch sent leave the log in a short unit of their
    // own, with the claim; an entry another desk logged since (a later date)
    // stays to be sent.  The error centre's 重试 runs the unit again, never
    // the call.
    const QString klass = QString::number(险类_);
    const bool removed = runStep(
        [&] {
            UnitOfWork work(gcnOracle);
            // One statement for the batch, finding its entries by their
            // hospital diseases, while the unit holds the lock.
            QStringList diseases, entries;
            for (const ChangeEntry& e : batch) {
                if (!diseases.contains(SqlNumber(e.diseaseId))) diseases << SqlNumber(e.diseaseId);
                entries << QStringLiteral("(HisID=") + SqlNumber(e.diseaseId) + QStringLiteral(" And 医保ID=") +
                               SqlNumber(e.insuredId) +
                               (e.logged.isEmpty() ? QStringLiteral(" And 日期 Is Null")
                                                   : QStringLiteral(" And To_Char(日期,'yyyy-mm-dd hh24:mi:ss')='") +
                                                         SqlText(e.logged) + u'\'') +
                               u')';
            }
            gcnOracle->execute(QStringLiteral("Delete From 医保对照日志 Where 险类=") + klass + QStringLiteral(" And 操作='") +
                               SqlText(operation) + QStringLiteral("' And HisID In (") + diseases.join(u',') +
                               QStringLiteral(") And 日志类别='病种对码' And (") + entries.join(QStringLiteral(" Or ")) +
                               u')');
            claim.releaseInUnit();
            work.commit();
            claim.released();
        },
        [&] { claim.release(); });
    if (!removed) return Run::Failed;  // the intent stays open: the next upload sends the batch again
    journal::complete(intent, QStringLiteral("已记录"));
    for (const journal::Intent& earlier : unanswered) journal::completeIfOpen(earlier, QStringLiteral("已由重试受理"));
    return Run::On;
}

callclaims::Object frm保险病种对码::classClaim() const {
    return {QString::fromUtf8(callclaims::kDiseaseMatch), QString::number(险类_)};
}

void frm保险病种对码::closeSettledBatches() {
    // A batch left open (its outcome unknown, its log removal given up, its
    // desk gone) is settled once the log holds none of its entries: a later
    // change upload sent them, or they were changed and sent since.  One
    // still in flight at another desk is left to the next reading of the
    // log, which closes it by the same proof.
    std::vector<journal::Intent> open;
    try {
        open = journal::rescan();
    } catch (const kv::Error&) {
        return;  // listed as before; the next upload looks again
    }
    for (const journal::Intent& i : open) {
        if (!IsChangeBatch(i)) continue;
        QString outcome;
        try {
            outcome = BatchSettled(i);
        } catch (const kv::Error&) {
            continue;
        }
        if (!outcome.isEmpty()) journal::complete(i, outcome);
    }
}

void frm保险病种对码::clearProgress() {
    LabStatus_->clear();
    labBar_->resize(0, labBar_->height());
}

void frm保险病种对码::uploadChanges() {
    mblnStop_ = false;
    setWorking(true);
    // Each label counts its own phase, from nothing at each run: what an
    // earlier run sent is not this run's.
    labUp_->setText(QStringLiteral("已上传： "));
    LabDel_->setText(QStringLiteral("已删除： "));
    long uploaded = 0, deleted = 0;
    Run run = uploadPhase(QStringLiteral("INSERT"), uploaded);
    if (run == Run::On) run = uploadPhase(QStringLiteral("DELETE"), deleted);
    // A run refused or given up shows no progress it did not make.
    if (run == Run::Failed) clearProgress();
    closeSettledBatches();
    QPalette pal = LabStatus_->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 0));
    LabStatus_->setPalette(pal);
    setWorking(false);
}

void frm保险病种对码::uploadCatalogue() {
    if (ui::MsgBox(QStringLiteral("如果全部上传的话速度会比较慢，继续上传吗？"),
                   ui::vbOKCancel | ui::vbQuestion | ui::vbDefaultButton2, gstrSysName, this) != ui::vbOK)
        return;
    mblnStop_ = false;
    setWorking(true);
    mstrSQL_ = QStringLiteral("select id,名称,编码 from 保险病种 t /*where t.id >12000 order by id asc*/ ");
    RecordsetPtr rs;
    if (!runStep([&] { rs = gobjDatabase->OpenSQLRecord(mstrSQL_, kCaption); })) {
        setWorking(false);
        return;
    }
    mrsData_ = rs;
    const int rows = int(rs->recordCount());
    const QString frame = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kCrLf + QStringLiteral("<params>") +
                          kCrLf + QStringLiteral("<list>") + kCrLf + kPlaceholder + QStringLiteral("</list>") + kCrLf +
                          QStringLiteral("</params>") + kCrLf;
    QString blocks;
    rs->moveFirst();
    for (mlngRow_ = 1; mlngRow_ <= rows; ++mlngRow_, rs->moveNext()) {
        if (stopAsked(QStringLiteral("确认取消诊疗项目下载吗！"))) break;
        progress(mlngRow_, rows);
        blocks += bean(rs->value(0).toText(), StoredText(rs->value(1)), StoredText(rs->value(2)));
        if (mlngRow_ % 100 != 0 && mlngRow_ != rows) continue;
        bool accepted = false;
        const bool answered = runStep([&] {
            QString request = frame;
            request.replace(kPlaceholder, blocks);
            const QDomDocument doc = loadReply(client().ncmsAction(QStringLiteral("v1.00"), gstr医院编码, gstr医院编码,
                                                                   gstr区域代码, Variant(QStringLiteral("126")), request));
            const QString status = requiredText(doc, QStringLiteral("status"));
            const QString detail = requiredText(doc, QStringLiteral("detail"));
            accepted = status.toUpper() != QStringLiteral("FALSE");
            if (!accepted) ui::MsgBox(detail, ui::vbOKOnly, QString(), this);
        });
        if (!answered || !accepted) break;
        labUp_->setText(QStringLiteral("已上传： %1").arg(mlngRow_));
        LabDel_->setText(QString::number(rows));
        blocks.clear();
    }
    setWorking(false);
}

}  // namespace kv::diseases
