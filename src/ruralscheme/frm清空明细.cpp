#include "frm清空明细.h"

#include <QDateTime>
#include <QDomDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "frm工具.h"
#include "interface/MdlTAVRTB.h"
#include "platform/core/error.h"
#include "platform/hostdb/unitofwork.h"
#include "platform/ui/keyascii.h"
#include "platform/ui/messages.h"
#include "platform/ui/workinprogress.h"
#include "shared/database.h"
#include "shared/dialogs/dlgservices.h"
#include "platform/soap/client.h"
#include "shared/globals.h"
#include "shared/trace/journal.h"
#include "shared/params.h"
#include "shared/webservice.h"
#include "stayfeeclaim.h"

namespace kv::ruralscheme {

using dialogs::svc::px;

namespace {

bool digitsOnly(const QString& s) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    return digits.match(s).hasMatch();
}

// The 流水号 as the operator gave it, typed or pasted: the blanks around it
// dropped and full-width digits read as the digits they are.
QString serialNumber(const QString& text) {
    QString s = text.trimmed();
    for (QChar& c : s)
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) c = QChar(u'0' + (c.unicode() - 0xFF10));
    return s;
}

}  // namespace

void frm清空明细::showMe(const QString& str住院号) {
    frm清空明细 w;
    w.Text1_->setText(str住院号);
    ui::execModal(w);
}

frm清空明细::frm清空明细(QWidget* parent)
    : ui::FormDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frm清空明细"));
    setWindowTitle(QStringLiteral("删除已经上传的明细"));
    setFixedSize(px(5130), px(1650));
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(10.5);
    auto label = [this](const char* name, const QString& text, int l, int t) {
        auto* lb = new QLabel(text, this);
        lb->setObjectName(QString::fromUtf8(name));
        lb->move(px(l), px(t));
        return lb;
    };
    label("Label1", QStringLiteral("住院号："), 240, 180);
    Text1_ = new QLineEdit(this);
    Text1_->setObjectName(QStringLiteral("Text1"));
    Text1_->setFont(font);
    Text1_->setGeometry(px(1080), px(120), px(3855), px(345));
    label("Label2", QStringLiteral("流水号："), 240, 630);
    Text2_ = new QLineEdit(this);
    Text2_->setObjectName(QStringLiteral("Text2"));
    Text2_->setGeometry(px(1080), px(570), px(3855), px(345));
    Label3_ = label("Label3", QStringLiteral("姓名："), 240, 1140);
    Label3_->resize(px(2400), px(255));
    Command1_ = new QPushButton(QStringLiteral("确定(&O)"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    Command1_->setAutoDefault(false);
    Command1_->setGeometry(px(2760), px(1050), px(1035), px(375));
    Command2_ = new QPushButton(QStringLiteral("退出(&X)"), this);
    Command2_->setObjectName(QStringLiteral("Command2"));
    Command2_->setAutoDefault(false);
    Command2_->setGeometry(px(3900), px(1050), px(1035), px(375));
    setTabOrder(Text1_, Text2_);
    setTabOrder(Text2_, Command1_);
    setTabOrder(Command1_, Command2_);
    Text1_->setFocus();
    Text1_->installEventFilter(this);
    connect(Command1_, &QPushButton::clicked, this, [this] { withdraw(); });
    connect(Command2_, &QPushButton::clicked, this, [this] { close(); });
}

void frm清空明细::lookupFailed(const QString& message, int style, const QString& title) {
    ui::MsgBox(message, style, title, this);
    Text1_->setFocus();
    Text1_->selectAll();
}

void frm清空明细::lookup() {
    const QString typed = Text1_->text().trimmed();
    if (typed.isEmpty()) return;
    const ui::WorkInProgress work(this);
    // Only digits go into the lookup's statement.
    if (!digitsOnly(typed)) {
        lookupFailed(QStringLiteral("住院号应该是个数字吧？ "), ui::vbInformation, QStringLiteral("提示"));
        return;
    }
    const long patient = GetSQLValue(QStringLiteral("select 病人id from 病人信息 where 住院号=") + typed).toLong();
    if (patient == 0) {
        lookupFailed(QStringLiteral("找不到这个病人"), ui::vbCritical, QStringLiteral("错误"));
        return;
    }
    const long stay =
        GetSQLValue(QStringLiteral("select max(主页id) from 病案主页 where 病人id=%1").arg(patient)).toLong();
    if (stay == 0) {
        lookupFailed(QStringLiteral("这个病人是住院病人吗，怎么找不到住院记录？"), ui::vbCritical,
                     QStringLiteral("错误"));
        return;
    }
    Text2_->setText(QString::number(patient) + QString::number(stay));
    lookedUp_ = Text2_->text();
    Label3_->setText(QStringLiteral("姓名：") +
                     GetSQLValue(QStringLiteral("select 姓名 from 病人信息 where 病人id=%1").arg(patient)));
    Command1_->setFocus();
}

// The 流水号 joins patient ID and stay number without a separator: every
// split of it that is a stay is spelled by it, and the scheme keys all of
// their details by it.
std::vector<frm清空明细::Stay> frm清空明细::staysSpelling(const QString& key) {
    std::vector<Stay> stays;
    for (int k = 1; k < key.size(); ++k) {
        const QString p = key.left(k), s = key.mid(k);
        // Numbers are written without leading zeros (a stay may be 0).
        if (p.startsWith(u'0') || (s.size() > 1 && s.startsWith(u'0'))) continue;
        const QString n = GetSQLValue(
            QStringLiteral("select count(*) from 病案主页 where 病人id=%1 and 主页id=%2").arg(p, s));
        if (n.toLong() > 0) stays.push_back({p.toLong(), s.toLong()});
    }
    return stays;
}

namespace {

const QString kOutcomeUnknown = QStringLiteral(
    "\r\n农合可能已经删除了这些明细，已记入业务日志；费用明细的上传标记没有改变，请再次清空（再次清空是安全的）。");

}  // namespace

namespace {

// The stay's open entry of kind `what` that an upload must wait for: one
// whose call has returned counts during its reply grace too (its desk has
// nothing left to write that would close it: only a clearing does), one
// still waiting for the scheme's answer is its desk's, whose claim holds
// the stay.
std::optional<journal::Intent> openOfKind(long patient, long stay, const QString& what) {
    const QDateTime now = QDateTime::currentDateTime();
    for (const journal::Intent& i : journal::openFor(0, patient, stay, true))
        if (i.what == what && (i.replied || !journal::inFlight(i, now))) return i;
    return std::nullopt;
}

}  // namespace

std::optional<journal::Intent> OpenClearing(long patient, long stay) {
    return openOfKind(patient, stay, kRuralClearing);
}

std::optional<journal::Intent> OpenTestUpload(long patient, long stay) {
    return openOfKind(patient, stay, kRuralTestUpload);
}

long long ClearingStamp(long patient, long stay) {
    RecordsetPtr rs = gcnOracle->openRecordset(
        QStringLiteral("select Nvl(Max(次数),0) from 农合清空记录 where 病人ID=%1 and 主页ID=%2")
            .arg(QString::number(patient), QString::number(stay)));
    return rs->eof() ? 0 : (long long)rs->value(0).toLong();
}

void MoveClearingStamp(long patient, long stay) {
    const QString where = QStringLiteral(" where 病人ID=%1 and 主页ID=%2").arg(QString::number(patient), QString::number(stay));
    if (gcnOracle->execute(QStringLiteral("update 农合清空记录 set 次数=次数+1") + where) == 0)
        gcnOracle->execute(QStringLiteral("insert into 农合清空记录 (病人ID,主页ID,次数) values (%1,%2,1)")
                               .arg(QString::number(patient), QString::number(stay)));
}

// Written ahead like an upload batch: until the scheme's answer is read and
// the marks are reset, the clearing stays open in the business log for each
// stay it concerns, and only a later clearing that the scheme answers closes
// it.
void frm清空明细::withdraw() {
    const QString key = serialNumber(Text2_->text());
    if (key.isEmpty()) return;
    if (!ui::isDigits(key)) {
        ui::MsgBox(QStringLiteral("流水号只能是数字。"), ui::vbInformation, QStringLiteral("提示"), this);
        Text2_->setFocus();
        Text2_->selectAll();
        return;
    }
    // The look-ups, the questions, the scheme's answer and the marks reset
    // hold the window; a second 清空 arriving meanwhile (the wait lets events
    // run) is dropped.
    const ui::RunOnce once(withdrawing_);
    if (!once) return;
    const ui::WorkInProgress work(this);
    const std::vector<Stay> stays = staysSpelling(key);
    // A 流水号 typed over the looked-up one names other stays than the name
    // shown: the window shows theirs.
    const bool typed = key != lookedUp_;
    QStringList names, named;
    for (const Stay& st : stays) {
        names << GetSQLValue(QStringLiteral("select 姓名 from 病人信息 where 病人id=%1").arg(st.patient));
        named << names.last() + QStringLiteral("（病人ID ") + QString::number(st.patient) + QStringLiteral("，主页ID ") +
                     QString::number(st.stay) + QStringLiteral("）");
    }
    if (typed) Label3_->setText(QStringLiteral("姓名：") + names.join(QStringLiteral("、")));
    if (stays.empty()) {
        ui::MsgBox(QStringLiteral("流水号没有对应的住院记录，请先按住院号查找。"), ui::vbInformation,
                   QStringLiteral("提示"), this);
        return;
    }
    if (typed && stays.size() == 1 &&
        ui::MsgBox(QStringLiteral("流水号") + key + QStringLiteral("不是按住院号查到的住院，它是") + named.first() +
                       QStringLiteral("的住院。是否删除这次住院已经上传的明细？"),
                   ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QStringLiteral("提示"), this) != ui::vbYes)
        return;
    // The scheme cannot tell these stays apart: clearing one clears them all.
    if (stays.size() > 1) {
        const int answer = ui::MsgBox(QStringLiteral("农合将同时删除以下住院的明细：") + named.join(QStringLiteral("、")) +
                                          QStringLiteral("，是否继续？"),
                                      ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QStringLiteral("提示"), this);
        if (answer != ui::vbYes) return;
    }
    // The clearings and test-client calls of these stays written before this
    // one, in flight or not: once this one has cleared the stays, the scheme
    // holds nothing any of them sent.
    QSet<QString> earlier;
    for (const Stay& st : stays)
        for (const journal::Intent& open : journal::openFor(0, st.patient, st.stay, true))
            if (open.what == kRuralClearing || open.what == kRuralTestUpload || open.what == kRuralUpload)
                earlier.insert(open.id);
    std::vector<journal::Intent> intents;
    auto replied = [&](const QString& answer) {
        for (journal::Intent& i : intents) journal::replied(i, answer);
    };
    // A refusal closes the intents, unless the request went out more than
    // once: false then, every intent left open.
    auto refused = [&](const QString& why) {
        bool closed = false;
        for (journal::Intent& i : intents) closed = TraceRefusal(i, why);
        return closed;
    };
    try {
        if (!gobjSoapClient) throw Error(QStringLiteral("没有连接农合的Web服务。"));
        if (!gcnOracle) throw Error(QStringLiteral("没有连接数据库。"));
        // Let go before any box: explicitly, or as the error leaves this block.
        StayFeesClaim claim;
        for (const Stay& st : stays) {
            journal::Intent intent;
            intent.what = kRuralClearing;
            intent.patient = st.patient;
            intent.stay = st.stay;
            intent.serial = key;
            if (!journal::start(intent)) {
                for (journal::Intent& i : intents) journal::notSent(i, QStringLiteral("业务日志无法写入"));
                return;
            }
            intents.push_back(intent);
        }
        // The stays are claimed while the 405 stands and the marks are reset:
        // another desk's upload, clearing or test call of them is refused
        // meanwhile.  The claim's unit moves the clearing stamps (an upload
        // batch of these stays that the scheme takes from now on may be
        // removed by this clearing: its marking is refused from here), and
        // looks again, on each 重试 too, whether another desk's clearing
        // closed this one's intents meanwhile: those are written again, so
        // that what this 405 removes stays listed until the stays are
        // cleared again.
        std::vector<std::size_t> closed;
        const callclaims::Outcome claimed = claim.claim(stays, [&] {
            closed = ClosedMeanwhile(intents);
            for (const Stay& st : stays) MoveClearingStamp(st.patient, st.stay);
            return true;
        });
        if (claimed == callclaims::Outcome::Busy) {
            for (journal::Intent& i : intents) journal::notSent(i, QStringLiteral("其他操作员正在上传或清空"));
            ui::MsgBox(claim.busyMessage(), ui::vbExclamation, QStringLiteral("提示"), this);
            return;
        }
        if (claimed != callclaims::Outcome::Claimed) {
            for (journal::Intent& i : intents) journal::notSent(i, QStringLiteral("清空标记无法写入"));
            return;
        }
        if (!WriteAgain(intents, closed)) {
            claim.release();
            for (journal::Intent& i : intents) journal::notSent(i, QStringLiteral("业务日志无法写入"));
            return;
        }
        gobjXmlDoc = QDomDocument();
        Variant reply;
        try {
            reply = gobjSoapClient->ncmsAction(QStringLiteral("v1.00"), gstr医院编码, gstr医院编码, gstr区域代码,
                                               Variant(405), ClearRequest(key));
        } catch (const Error& e) {
            // A fault is the scheme's own refusal, unless the request went
            // out more than once (the first may have been carried out);
            // anything else (a timeout, a dropped connection) leaves the
            // clearing's fate open.
            if (e.number() != soap::err::Fault) {
                replied(e.description());
                throw Error(e.description() + kOutcomeUnknown, e.number(), e.source());
            }
            if (!refused(e.description()))
                throw Error(e.description() + kResentRefusal + kOutcomeUnknown, e.number(), e.source());
            throw;
        }
        if (reply.isNothing() || !gobjXmlDoc.setContent(reply.toText())) {
            replied(QStringLiteral("不是有效的XML"));
            throw Error(QStringLiteral("农合返回的不是有效的XML。") + kOutcomeUnknown);
        }
        const QDomNodeList details = gobjXmlDoc.elementsByTagName(QStringLiteral("detail"));
        if (details.isEmpty()) {
            replied(QStringLiteral("没有detail"));
            throw Error(QStringLiteral("农合的返回中没有detail。") + kOutcomeUnknown);
        }
        const QString detail = details.at(0).toElement().text();
        replied(QStringLiteral("detail=") + detail);
        // "没有相关明细" clears as well: the stay holds nothing at the scheme,
        // which is what the clearing is for, whether this request or a first
        // one sent before it removed the details.
        if (!detail.contains(QStringLiteral("没有相关")) && !detail.contains(QStringLiteral("成功"))) {
            if (!refused(detail))
                throw Error(QStringLiteral("明细删除失败：\r\n") + detail + kResentRefusal + kOutcomeUnknown);
            claim.release();
            ui::MsgBox(QStringLiteral("明细删除失败：\r\n") + detail, ui::vbCritical, gstrSysName, this);
            return;
        }
        // Every stay the 流水号 spells has lost its details at the scheme.
        // A desk that holds the database a moment is waited for (the error
        // centre's 重试 runs the unit again); given up, the scheme holds
        // nothing more while the marks still say sent, and the clearing
        // stays open.
        // The claim goes with the reset, or before the question.
        ErrHandling how;
        how.beforeAsk = [&] { claim.release(); };
        const bool reset = withErrCenter(
            [&] {
                UnitOfWork unit(gcnOracle);
                for (const Stay& st : stays) {
                    gcnOracle->execute(
                        QStringLiteral("update 住院费用记录 set 是否上传=null where 病人id=%1 and 主页id=%2")
                            .arg(QString::number(st.patient), QString::number(st.stay)));
                    MoveClearingStamp(st.patient, st.stay);
                }
                claim.releaseInUnit();
                unit.commit();
                claim.released();
            },
            how);
        claim.release();
        if (!reset) throw Error(QStringLiteral("费用明细的上传标记没有复位。") + kOutcomeUnknown);
        // The scheme holds nothing of these stays now: every earlier
        // clearing of them is settled, and so is what the test client sent
        // for them and every upload batch written before, whether their own
        // desks are still at them or not.
        for (const journal::Intent& intent : intents) {
            for (const journal::Intent& open : journal::openFor(0, intent.patient, intent.stay, true))
                if (earlier.contains(open.id))
                    journal::complete(open, QStringLiteral("由%1关闭：再次清空已完成").arg(intent.id));
            journal::complete(intent, QStringLiteral("已清空"));
        }
        ui::MsgBox(QStringLiteral("明细删除成功，你可以重新上传了！"), ui::vbInformation, QStringLiteral("提示"), this);
    } catch (const ui::UnansweredDialog&) {
        throw;
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbInformation, QStringLiteral("提示"), this);
    } catch (const std::exception& e) {
        ui::MsgBox(QString::fromUtf8(e.what()), ui::vbInformation, QStringLiteral("提示"), this);
    }
}

bool frm清空明细::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            lookup();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kv::ruralscheme
