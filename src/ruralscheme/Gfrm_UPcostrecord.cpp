#include "Gfrm_UPcostrecord.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "frm工具.h"
#include "frm清空明细.h"
#include "uploadproof.h"
#include "interface/MdlTAVRTB.h"
#include "platform/comlib/comlib.h"
#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/soap/client.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "shared/dialogs/stayhelpers.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"
#include "shared/params.h"
#include "shared/webservice.h"
#include "stayfeeclaim.h"

namespace kv::ruralscheme {

thread_local long glng上传病人ID = 0;
thread_local long glng上传主页ID = 0;

using dialogs::svc::px;

namespace {

const QString kCaption = QStringLiteral("费用上传");
const QString CRLF = QStringLiteral("\r\n");
constexpr int kBatchLines = 30;
// How often a batch is sent again when clearings of its stay keep beginning.
constexpr int kClearedResends = 3;
const QString kOutcomeUnknown =
    QStringLiteral("\r\n农合是否已收到这批明细无法确定，已记入业务日志；这些明细仍为未上传，下次上传时重新发送。");

// A number as its shortest decimal text, never in exponent form: 12.5 for
// 12.50000, 3 for 3.0.  A double is first taken to 15 significant digits,
// so that 0.1*3 reads 0.3.
std::optional<QString> decimalText(const Variant& v) {
    switch (v.type()) {
    case VarType::Int: return QString::number(v.asInt());
    case VarType::Currency: return v.asCurrency().toShortString();
    case VarType::Double:
    case VarType::Text: {
        const std::optional<double> d =
            v.type() == VarType::Double ? std::optional<double>(v.asDouble()) : vb::parseNumber(v.asText());
        if (!d || !std::isfinite(*d)) return std::nullopt;
        const double rounded = QString::number(*d, 'g', 15).toDouble();
        if (rounded == 0) return QStringLiteral("0");
        return QString::number(rounded, 'f', QLocale::FloatingPointShortest);
    }
    default: return std::nullopt;
    }
}

// A value of the request: a number (or a text that reads as one) in its
// shortest form, Null as "", anything else as its text; escaped for the
// document.
QString requestNumber(const Variant& v) {
    if (v.isNothing()) return QString();
    if (const auto n = decimalText(v)) return *n;
    return v.toText().toHtmlEscaped();
}

// The same, but a text stays as it is even when it reads as a number.
QString requestValue(const Variant& v) {
    return v.type() == VarType::Text ? v.toText().toHtmlEscaped() : requestNumber(v);
}

// A number written into a statement; anything else stops the upload.
QString sqlNumber(const Variant& v, const char* what) {
    const std::optional<QString> n = v.isNothing() ? std::nullopt : decimalText(v);
    if (!n) throw Error(QStringLiteral("费用明细的%1不是数字。").arg(QString::fromUtf8(what)), err::TypeMismatch);
    return *n;
}

QString element(const QString& name, const QString& value) {
    return QStringLiteral("          <%1>%2</%1>").arg(name, value) + CRLF;
}

}  // namespace

QString FeeBean(const Recordset& line, const QString& detailId, const QString& 剂型, const QString& 规格) {
    auto f = [&line](const char* name) { return line.value(QString::fromUtf8(name)); };
    const QString dept = requestValue(f("开单部门"));
    const QString doctor = requestValue(f("医生"));
    const QString amount = requestNumber(f("金额"));
    const Variant& happened = f("发生时间");
    const QString date =
        happened.isNothing() ? QString() : happened.toDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString one = QStringLiteral("1");
    return QStringLiteral("      <bean>") + CRLF +
           element(QStringLiteral("hospId"), requestValue(f("病人ID")) + requestValue(f("主页id"))) +
           element(QStringLiteral("detailId"), detailId.toHtmlEscaped()) +
           element(QStringLiteral("mediId"), requestValue(f("收费细目ID"))) +
           element(QStringLiteral("mediName"), requestValue(f("收费名称"))) +
           element(QStringLiteral("price"), requestNumber(f("价格"))) +
           element(QStringLiteral("num"), requestNumber(f("数量"))) +
           element(QStringLiteral("amount"), amount) +
           element(QStringLiteral("reqOffice"), dept) + element(QStringLiteral("exeOffice"), dept) +
           element(QStringLiteral("docName"), doctor) + element(QStringLiteral("operName"), doctor) +
           element(QStringLiteral("happenDate"), u' ' + date + u' ') +
           element(QStringLiteral("adviceDose"), one) +
           element(QStringLiteral("unit"), requestValue(f("计算单位"))) +
           element(QStringLiteral("frequency"), one) + element(QStringLiteral("dosage"), one) +
           element(QStringLiteral("dose"), one) + element(QStringLiteral("checkCanPay1"), amount) +
           QStringLiteral("          <payNum>1</payNum> ") + CRLF +
           element(QStringLiteral("spec"), 剂型.toHtmlEscaped()) +
           element(QStringLiteral("standard"), 规格.toHtmlEscaped()) + QStringLiteral("      </bean>") + CRLF;
}

Gfrm_UPcostrecord::Gfrm_UPcostrecord(QWidget* parent)
    : ui::FormDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Gfrm_UPcostrecord"));
    setWindowTitle(kCaption);
    setFixedSize(px(7020), px(1500));
    ProgressBar1_ = new QProgressBar(this);
    ProgressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1_->setGeometry(px(120), px(360), px(6735), px(375));
    ProgressBar1_->setRange(0, 100);
    ProgressBar1_->setValue(0);
    ProgressBar1_->setTextVisible(false);
    Label1_ = new QLabel(this);
    Label1_->setObjectName(QStringLiteral("Label1"));
    QFont labelFont(QStringLiteral("宋体"));
    labelFont.setPointSizeF(12);
    Label1_->setFont(labelFont);
    Label1_->setGeometry(px(240), px(960), px(4215), px(300));
    QFont buttonFont(QStringLiteral("宋体"));
    buttonFont.setPointSizeF(10.5);
    auto button = [&](const char* name, const QString& text, int left) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromUtf8(name));
        b->setFont(buttonFont);
        b->setAutoDefault(false);
        b->setGeometry(px(left), px(840), px(1095), px(405));
        return b;
    };
    Command1_ = button("Command1", QStringLiteral("上传(&U)"), 4560);
    Command2_ = button("Command2", QStringLiteral("退出(&X)"), 5760);
    // The one-shot start: armed only by the window's own opening.
    Timer1_ = new QTimer(this);
    Timer1_->setObjectName(QStringLiteral("Timer1"));
    Timer1_->setInterval(10);
    Timer1_->setSingleShot(true);
    connect(Timer1_, &QTimer::timeout, this, [this] {
        Timer1_->stop();
        startUpload();
    });
    connect(Command1_, &QPushButton::clicked, this, [this] { startUpload(); });
    connect(Command2_, &QPushButton::clicked, this, [this] { close(); });
}

bool Gfrm_UPcostrecord::uploading() {
    const QList<QWidget*> working = ui::WorkInProgress::windows();
    return std::any_of(working.begin(), working.end(),
                       [](QWidget* w) { return dynamic_cast<Gfrm_UPcostrecord*>(w) != nullptr; });
}

void Gfrm_UPcostrecord::armStart() { Timer1_->start(); }

void Gfrm_UPcostrecord::startUpload() {
    Command1_->setEnabled(false);
    Command2_->setEnabled(false);
    if (G_UPcostrecord(glng上传病人ID, glng上传主页ID)) bok = true;
    Command2_->setEnabled(true);
    close();
}

bool Gfrm_UPcostrecord::是否对码(const QString& 细目id, QString& 项目名称) {
    const std::optional<QString> id = decimalText(Variant(细目id));
    if (!id) throw Error(QStringLiteral("收费细目ID不是数字：") + 细目id, err::TypeMismatch);
    RecordsetPtr rs;
    OpenRecord(rs, kCaption,
               QStringLiteral("select * from 保险支付项目 where 险类=%1 and 收费细目id=%2")
                   .arg(QString::number(gintInsure), *id));
    if (rs->recordCount() > 0) return true;
    OpenRecord(rs, kCaption, QStringLiteral("select t.名称 from 收费细目 t Where t.ID=") + *id);
    if (rs->recordCount() > 0) {
        rs->moveFirst();
        const Variant& name = rs->value(0);
        项目名称 = name.isNothing() ? QString() : name.toText();
    }
    return false;
}

void Gfrm_UPcostrecord::selectLines(long lng病人ID, long lng主页id, bool leaveOutRounding) {
    if (bln中途结帐) {
        if (!rs明细) throw Error(QStringLiteral("对象变量或 With 块变量未设置（rs明细）"), 91);
        rs明细->setFilter(QString());
        rs明细->setFilter(QStringLiteral(" 是否上传=0 "));
        return;
    }
    if (!rs明细) rs明细 = Recordset::create();
    const QString sql =
        QStringLiteral(
            "Select nvl(a.是否上传,0) 是否上传, a.病人id,a.主页id, a.Id As 项目id, a.收费细目id, d.名称 As 收费名称, "
            "a.标准单价 价格, a.数次 *nvl(a.付数,1) As 数量,") +
        QStringLiteral(
            "    a.实收金额 金额, c.名称 As 开单部门, a.开单人 医生, To_Char(a.发生时间, 'yyyy-mm-dd') As 发生时间, "
            "a.计算单位,a.no,a.序号 ") +
        QStringLiteral("From 住院费用记录 a,部门表 c,收费项目目录 d ") +
        QStringLiteral(
            "Where Nvl(a.是否上传, 0) = 0 And Nvl(a.实收金额, 0) <> 0 And a.记录状态 ! = 0 And a.记帐费用 ! = 0 And ") +
        QStringLiteral("    a.门诊标志 ! = 4 /*and nvl(a.婴儿费,0)=0 */ ") +
        (leaveOutRounding ? QStringLiteral("and a.附加标志<>9") : QString()) +
        QStringLiteral("  And a.开单部门id = c.Id And a.收费细目id = d.Id ") + QStringLiteral("    And a.病人id = ") +
        QString::number(lng病人ID) + QStringLiteral(" And a.主页id = ") + QString::number(lng主页id) +
        QStringLiteral("Order By a.Id");
    OpenRecord(rs明细, QString(), sql);
}

void Gfrm_UPcostrecord::lineDone() {
    const int value = ProgressBar1_->value() + 1;
    ProgressBar1_->setValue(value);
    ui::WorkInProgress::letEventsRun();
    if (value < ProgressBar1_->maximum() && value % 10 == 0) {
        const long percent = Variant(double(value) / ProgressBar1_->maximum() * 100).toLong();
        Label1_->setText(QStringLiteral("正在上传费用,已经完成%1%,请稍候...").arg(percent));
    }
}

bool Gfrm_UPcostrecord::sendBatch(long lng病人ID, long lng主页id, const QStringList& lines, journal::Intent& intent,
                                  StayFeesClaim& claim) {
    // Written ahead: until the scheme's answer is read and the marks are
    // committed, the batch stays open in the business log.
    intent = journal::Intent();
    intent.what = kRuralUpload;
    intent.patient = lng病人ID;
    intent.stay = lng主页id;
    intent.details = lines.join(u',');
    try {
        journal::begin(intent);
    } catch (const Error& e) {
        // Not sent: the claim goes before the operator is told.
        claim.release();
        comlib::setCurrentError(e);
        CreateServiceComponents();
        gobjComLib->SaveErrLog();
        ui::MsgBox(QStringLiteral("业务日志无法写入，%1没有执行：%2").arg(intent.what, e.description()), ui::vbCritical,
                   gstrSysName, this);
        return false;
    }
    Variant reply;
    try {
        gobjXmlDoc = QDomDocument();
        reply = gobjSoapClient->ncmsAction(QStringLiteral("v1.00"), gstr医院编码, gstr医院编码, gstr区域代码,
                                           Variant(404), gstrXML);
    } catch (const Error& e) {
        // A fault is the service's own refusal (unless the request went out
        // more than once: the first may have been taken), a call that never
        // connected was not sent; anything else (a timeout, a dropped
        // connection) leaves the batch's fate open.
        const bool fault = e.number() == soap::err::Fault;
        bool known = soap::provesNotSent(e);
        if (fault)
            known = TraceRefusal(intent, e.description());
        else
            TraceServiceFailure(intent, e);
        const QString resent = fault && !known ? kResentRefusal : QString();
        throw Error(known ? e.description() : e.description() + resent + kOutcomeUnknown, e.number(), e.source());
    }
    if (reply.isNothing() || !gobjXmlDoc.setContent(reply.toText())) {
        journal::replied(intent, QStringLiteral("不是有效的XML"));
        throw Error(QStringLiteral("农合返回的不是有效的XML。") + kOutcomeUnknown);
    }
    const QDomElement status = SelectSingleElement(gobjXmlDoc, QStringLiteral("status"));
    journal::replied(intent, status.isNull() ? QStringLiteral("没有status") : QStringLiteral("status=") + status.text());
    if (status.isNull()) throw Error(QStringLiteral("农合的返回中没有status。") + kOutcomeUnknown);
    // Any spelling of "false" refuses the batch; an empty status is accepted.
    if (status.text().trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        const QString detail = SelectText(gobjXmlDoc, QStringLiteral("detail"));
        if (!TraceRefusal(intent, detail))
            throw Error(QStringLiteral("农合拒绝了这批明细：") + detail + kResentRefusal + kOutcomeUnknown);
        claim.release();
        ui::MsgBox(gobjXmlDoc.toString(-1), ui::vbOKOnly, QString(), this);
        return false;
    }
    return true;
}

bool Gfrm_UPcostrecord::sendAndMark(long lng病人ID, long lng主页id, const std::vector<BatchLine>& batch) {
    // A clearing of the stay that begins after the batch's intent may remove
    // the batch at the scheme after the scheme took it: its marking is then
    // refused and the batch sent again (a line sent again replaces itself).
    const std::vector<frm清空明细::Stay> stay{{lng病人ID, lng主页id}};
    for (int attempt = 1;; ++attempt) {
        // The stay is claimed while the batch's call stands and its marks
        // are written: another desk's upload, clearing or test call of the
        // stay is refused meanwhile.  The claim's unit reads the batch's
        // lines again: those another desk has sent and marked since this
        // upload read them do not go again.
        StayFeesClaim claim;
        long long stamp = 0;
        QStringList ids;
        QString beans;
        const callclaims::Outcome claimed = claim.claim(stay, [&] {
            stamp = ClearingStamp(lng病人ID, lng主页id);
            const QSet<QString> unsent = unsentOf(lng病人ID, lng主页id, batch);
            ids.clear();
            beans.clear();
            for (const BatchLine& line : batch) {
                if (!unsent.contains(line.id)) continue;
                ids << line.id;
                beans += line.bean;
            }
            return !ids.isEmpty();
        });
        switch (claimed) {
        case callclaims::Outcome::Claimed: break;
        case callclaims::Outcome::Changed: return true;  // every line of it is sent already
        case callclaims::Outcome::GaveUp: return false;
        case callclaims::Outcome::Busy:
            ui::MsgBox(claim.busyMessage(), ui::vbExclamation, QStringLiteral("提示"), this);
            return false;
        }
        gstrXML = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + CRLF + QStringLiteral("<params>") +
                  CRLF + QStringLiteral("   <list>") + CRLF + beans + QStringLiteral("   </list>") + CRLF +
                  QStringLiteral("</params>");
        journal::Intent intent;
        try {
            if (!sendBatch(lng病人ID, lng主页id, ids, intent, claim)) return false;
        } catch (...) {
            claim.release();  // before the error is shown
            throw;
        }
        bool cleared = false;
        // The error centre's 重试 runs the marking again, never the call;
        // given up, the intent stays open and the next upload sends the
        // lines again.  The claim goes with the marks, or before the
        // question.
        ErrHandling how;
        how.beforeAsk = [&] { claim.release(); };
        const bool marked = withErrCenter(
            [&] {
                UnitOfWork unit(gcnOracle);
                cleared = ClearingStamp(lng病人ID, lng主页id) != stamp;
                if (!cleared)
                    for (const QString& id : ids)
                        gcnOracle->execute(QStringLiteral("update 住院费用记录 set 是否上传=1 where ID=") + id);
                claim.releaseInUnit();
                unit.commit();
                claim.released();
            },
            how);
        if (!marked) {
            claim.release();
            // Given up: another desk may have sent and marked these very
            // lines while the question stood (the claim went before it).
            QString markedElsewhere;
            try {
                markedElsewhere = BatchMarked(intent);
            } catch (const Error&) {
                // Not known now: the batch stays listed until its proof reads it.
            }
            if (!markedElsewhere.isEmpty()) {
                journal::complete(intent, markedElsewhere);
                ui::MsgBox(QStringLiteral("这批明细已由其他操作员上传并记下，本次没有写入。"), ui::vbExclamation,
                           QStringLiteral("提示"), this);
                return false;
            }
            ui::MsgBox(QStringLiteral("农合已收到这批明细，但医院没有记下，已记入业务日志，下次上传时补记。"),
                       ui::vbExclamation, QStringLiteral("提示"), this);
            return false;
        }
        if (!cleared) {
            journal::complete(intent, QStringLiteral("已记录"));
            return true;
        }
        journal::complete(intent, QStringLiteral("该次住院的上传明细已被清空，重新发送"));
        if (attempt >= kClearedResends)
            throw Error(QStringLiteral("该次住院的上传明细正在被清空，这批费用没有标记为已上传，请稍后重新上传。"));
    }
}

QSet<QString> Gfrm_UPcostrecord::unsentOf(long lng病人ID, long lng主页id, const std::vector<BatchLine>& batch) {
    QStringList ids;
    for (const BatchLine& line : batch) ids << line.id;
    QSet<QString> unsent;
    RecordsetPtr rs = gcnOracle->openRecordset(
        QStringLiteral("select ID from 住院费用记录 where 病人id=%1 and 主页id=%2 and Nvl(是否上传,0)=0 and ID in (%3)")
            .arg(QString::number(lng病人ID), QString::number(lng主页id), ids.join(u',')));
    if (!rs->eof()) rs->moveFirst();
    for (; !rs->eof(); rs->moveNext()) {
        const std::optional<QString> id = decimalText(rs->value(0));
        if (id) unsent.insert(*id);
    }
    return unsent;
}

void Gfrm_UPcostrecord::closeMarkedBatches(long lng病人ID, long lng主页id) {
    try {
        for (const journal::Intent& open : journal::openFor(0, lng病人ID, lng主页id, true))
            if (const QString marked = BatchMarked(open); !marked.isEmpty()) journal::complete(open, marked);
    } catch (const Error&) {
        // Not closed now: the next upload of the stay looks again.
    }
}

bool Gfrm_UPcostrecord::G_UPcostrecord(long lng病人ID, long lng主页id) {
    if (uploading()) return false;
    // The upload holds its window: it does not close, and no input to any
    // window acts while a batch is open, so nothing the operator does
    // elsewhere can join a batch's transaction.
    const ui::WorkInProgress work(this);
    // The scheme may have deleted the stay's details while the lines still
    // read sent: sent now, they would never go again.
    try {
        if (const auto open = OpenClearing(lng病人ID, lng主页id)) {
            ui::MsgBox(QStringLiteral("该次住院的上传明细清空（流水号：%1）结果未知，农合可能已经删除了这些明细。"
                                      "请先再次清空上传明细，再上传费用。")
                           .arg(open->serial),
                       ui::vbExclamation, QStringLiteral("提示"), this);
            return false;
        }
        // What the test client's 404 stored there is not in the marks
        // either: the stay's details are put in step by a clearing first.
        if (const auto open = OpenTestUpload(lng病人ID, lng主页id)) {
            ui::MsgBox(QStringLiteral("该次住院的测试上传（流水号：%1）尚未了结，农合可能保存了上传标记以外的明细。"
                                      "请先再次清空上传明细，再上传费用。")
                           .arg(open->serial),
                       ui::vbExclamation, QStringLiteral("提示"), this);
            return false;
        }
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbCritical, QStringLiteral("提示"), this);
        return false;
    }
    const bool sent = sendLines(lng病人ID, lng主页id);
    // However it ended (also with nothing to send), a batch of the stay
    // whose lines are all marked sent now is settled: this upload or an
    // earlier one, at this desk or another, sent those lines itself.
    closeMarkedBatches(lng病人ID, lng主页id);
    return sent;
}

bool Gfrm_UPcostrecord::sendLines(long lng病人ID, long lng主页id) {
    try {
        const bool leaveOutRounding = !GetInsurePara(QStringLiteral("误差费")).isEmpty();
        if (!gcnOracle) throw Error(QStringLiteral("对象变量或 With 块变量未设置（gcnOracle）"), 91);
        selectLines(lng病人ID, lng主页id, leaveOutRounding);
        Recordset& rs = *rs明细;
        const long count = rs.recordCount();
        if (count == 0) return true;
        ProgressBar1_->setRange(0, int(count));
        ProgressBar1_->setValue(0);
        rs.moveFirst();
        // A stay repeats its items: each is looked up once per upload.
        struct Item {
            bool matched = false;
            QString name;
            bool described = false;
            QString 剂型, 规格;
        };
        QHash<QString, Item> items;
        while (!rs.eof()) {
            // A batch is read, asked about and sent outside any transaction;
            // its marks are written in a short unit once the scheme took it.
            std::vector<BatchLine> batch;
            for (int n = 0; n < kBatchLines && !rs.eof(); ++n) {
                const Variant& item = rs.value(QStringLiteral("收费细目ID"));
                const QString itemId = sqlNumber(item, "收费细目ID");
                auto known = items.find(itemId);
                if (known == items.end()) {
                    Item fresh;
                    fresh.matched = 是否对码(itemId, fresh.name);
                    known = items.insert(itemId, fresh);
                }
                if (!known->matched) {
                    const int answer = ui::MsgBox(QStringLiteral("项目【") + known->name + QStringLiteral("】") + itemId +
                                                      QStringLiteral(" 尚未对码,是否继续?"),
                                                  ui::vbYesNo | ui::vbInformation, QStringLiteral("提示"), this);
                    if (answer == ui::vbNo) return false;
                }
                if (!known->described) {
                    Get规格剂型(itemId, known->剂型, known->规格);
                    known->described = true;
                }
                // The line's own ID names it at the scheme: a line sent again
                // replaces itself there.
                const QString lineId = sqlNumber(rs.value(QStringLiteral("项目id")), "ID");
                batch.push_back({lineId, FeeBean(rs, lineId, known->剂型, known->规格)});
                rs.moveNext();
                lineDone();
            }
            if (!gobjSoapClient) throw Error(QStringLiteral("对象变量或 With 块变量未设置（gobjSoapClient）"), 91);
            if (!sendAndMark(lng病人ID, lng主页id, batch)) return false;
        }
        return true;
    } catch (const ui::UnansweredDialog&) {
        throw;
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbCritical, QStringLiteral("提示"), this);
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbCritical, QStringLiteral("提示"), this);
    }
    return false;
}

bool G_UPcostwindows() {
    Gfrm_UPcostrecord w;
    w.armStart();
    ui::execModal(w);
    return w.bok;
}

bool G_UPcostrecord(long lng病人ID, long lng主页id) {
    Gfrm_UPcostrecord w;
    return w.G_UPcostrecord(lng病人ID, lng主页id);
}

}  // namespace kv::ruralscheme
