// The matching window's uploads to the rural scheme's service: the change
// upload of the change log in batches of 10, each batch's log removals in
// one transaction committed only when the service reports success, and the
// whole-catalogue upload as business 126 in batches of 100.
#include <QApplication>
#include <QDomDocument>
#include <QLabel>
#include <QPushButton>

#include "frm保险病种对码.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/globals.h"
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

bool frm保险病种对码::uploadPhase(const QString& operation, long& total) {
    const bool inserting = operation == QStringLiteral("INSERT");
    QPalette pal = LabStatus_->palette();
    pal.setColor(QPalette::WindowText, inserting ? QColor(0, 0, 255) : QColor(0, 0, 0));
    LabStatus_->setPalette(pal);
    mstrSQL_ = changeLogQuery(operation, 险类_);
    RecordsetPtr rs;
    if (!runStep([&] { rs = gobjDatabase->OpenSQLRecord(mstrSQL_, kCaption); })) return false;
    mrsData_ = rs;
    const int rows = int(rs->recordCount());
    if (rows == 0) return true;
    const QString frame = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kCrLf + QStringLiteral("<list>") +
                          kCrLf + kPlaceholder + QStringLiteral("</list>") + kCrLf;
    const QString klass = QString::number(险类_);
    struct Entry {
        QString diseaseId, block;
    };
    std::vector<Entry> batch;
    rs->moveFirst();
    for (mlngRow_ = 1; mlngRow_ <= rows; ++mlngRow_, rs->moveNext()) {
        if (stopAsked(QStringLiteral("确认取消修改上传吗！"))) return false;  // the open batch goes unsent
        LabStatus_->setText((inserting ? QStringLiteral("数据上传中 ( ") : QStringLiteral("数据删除中 ( ")) +
                            matchPercent(mlngRow_, rows) + u')');
        labBar_->resize(int(qint64(pbrBar_->width()) * mlngRow_ / rows), labBar_->height());
        pump_();
        batch.push_back({rs->value(QStringLiteral("疾病ID")).toText(),
                         nhppb2(StoredText(rs->value(QStringLiteral("疾病编码"))), StoredText(rs->value(QStringLiteral("疾病名称"))),
                                StoredText(rs->value(QStringLiteral("医保编码"))))});
        if (mlngRow_ % 10 != 0 && mlngRow_ != rows) continue;
        const bool sent = runStep([&] {
            // The batch's log removals stand only when the service took it.
            UnitOfWork work(gcnOracle);
            QString blocks;
            for (const Entry& e : batch) {
                gstrSQL = QStringLiteral("Kv_医保对照日志_Delete (") + klass + QStringLiteral(",'") + operation +
                          QStringLiteral("','病种对码','") + SqlNumber(e.diseaseId) + QStringLiteral("')");
                gobjDatabase->ExecuteProcedure(gstrSQL, kCaption);
                blocks += e.block;
            }
            QString request = frame;
            request.replace(kPlaceholder, blocks);
            const Variant reply = inserting ? client().uploadDiseaseMatch(gstr医院编码, request)
                                            : client().cancelUploadDiseaseMatch(gstr医院编码, request);
            const QString detail = requiredText(loadReply(reply), QStringLiteral("detail"));
            QString number = detail;
            number.remove(QStringLiteral("成功上传："));
            total += std::lround(vb::Val(number));
            if (inserting) labUp_->setText(QStringLiteral("已上传： %1").arg(total));
            else LabDel_->setText(QStringLiteral("已删除： %1").arg(total));
            if (detail.contains(QStringLiteral("成功"))) work.commit();
        });
        batch.clear();
        if (!sent) return false;
    }
    return true;
}

void frm保险病种对码::uploadChanges() {
    mblnStop_ = false;
    setWorking(true);
    // Each label counts its own phase.
    long uploaded = 0, deleted = 0;
    if (uploadPhase(QStringLiteral("INSERT"), uploaded)) uploadPhase(QStringLiteral("DELETE"), deleted);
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
