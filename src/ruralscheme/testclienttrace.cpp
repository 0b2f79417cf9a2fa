#include "testclienttrace.h"

#include <QDomDocument>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "frm清空明细.h"
#include "platform/core/error.h"
#include "platform/soap/client.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/params.h"
#include "shared/webservice.h"
#include "platform/hostdb/unitofwork.h"

namespace kv::ruralscheme {

namespace {

// The texts of the request's elements `name`, wherever they stand (in a
// bean, in several, at the root), as an XML reader gives them: CDATA
// opened, character and entity references read, attributes and comments
// not part of them, blanks around them dropped.  A prefixed name counts.
void elementTexts(const QDomElement& parent, const QString& name, QStringList& out) {
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.tagName().section(u':', -1) == name) {
            const QString value = e.text().trimmed();
            if (!out.contains(value)) out << value;
        }
        elementTexts(e, name, out);
    }
}

// Each "<name" (or "<prefix:name") of a request that is not well-formed, and
// what follows it as
// far as a lenient reader could take it for that element: what stands
// before its first ">" (attributes, or the text itself when the ">" is
// missing) and its text up to the next tag, with CDATA sections opened,
// comments dropped and character and entity references read.
struct Loose {
    QString opening, text;
};

std::vector<Loose> looseElements(const QString& request, const QString& name) {
    static const QHash<QString, QChar> entities{{QStringLiteral("lt"), u'<'},   {QStringLiteral("gt"), u'>'},
                                                {QStringLiteral("amp"), u'&'},  {QStringLiteral("quot"), u'"'},
                                                {QStringLiteral("apos"), u'\''}};
    const QLatin1String cdata("<![CDATA["), comment("<!--");
    std::vector<Loose> out;
    for (qsizetype at = request.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
         at = request.indexOf(name, at + name.size(), Qt::CaseInsensitive)) {
        if (at == 0 || (request[at - 1] != u'<' && request[at - 1] != u':')) continue;
        Loose found;
        bool opened = false;
        for (qsizetype k = at + name.size(); k < request.size();) {
            QString& into = opened ? found.text : found.opening;
            if (QStringView(request).sliced(k).startsWith(cdata)) {
                const qsizetype end = request.indexOf(QLatin1String("]]>"), k + cdata.size());
                into += request.mid(k + cdata.size(), end < 0 ? -1 : end - k - cdata.size());
                k = end < 0 ? request.size() : end + 3;
                continue;
            }
            if (QStringView(request).sliced(k).startsWith(comment)) {
                const qsizetype end = request.indexOf(QLatin1String("-->"), k + comment.size());
                k = end < 0 ? request.size() : end + 3;
                continue;
            }
            const QChar c = request[k];
            if (c == u'<') break;
            if (c == u'>' && !opened) {
                opened = true;
                ++k;
                continue;
            }
            if (c == u'&') {
                const qsizetype semi = request.indexOf(u';', k);
                if (semi > k + 1 && semi - k <= 12) {
                    const QString ref = request.mid(k + 1, semi - k - 1);
                    bool ok = false;
                    uint code = 0;
                    if (ref.startsWith(u'#'))
                        code = ref.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? ref.mid(2).toUInt(&ok, 16)
                                                                                         : ref.mid(1).toUInt(&ok, 10);
                    if (ok && code > 0 && code <= QChar::LastValidCodePoint) {
                        into += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                        k = semi + 1;
                        continue;
                    }
                    if (const auto e = entities.constFind(ref); e != entities.constEnd()) {
                        into += *e;
                        k = semi + 1;
                        continue;
                    }
                }
            }
            into += c;
            ++k;
        }
        out.push_back(std::move(found));
    }
    return out;
}

// The request's values of the elements `name` as the scheme reads them
// (above).  A request that is not well-formed gives, of each "<name", every
// run of digits that follows it: whatever a lenient reader could take for a
// value (`runs`), or the text it would take (otherwise).
QStringList valuesOf(const QString& request, const QString& name, bool runs) {
    QStringList out;
    QDomDocument doc;
    if (doc.setContent(request)) {
        const QDomElement root = doc.documentElement();
        if (root.tagName().section(u':', -1) == name) out << root.text().trimmed();
        elementTexts(root, name, out);
        return out;
    }
    static const QRegularExpression digitRun(QStringLiteral("[0-9]+"));
    for (const Loose& e : looseElements(request, name)) {
        if (!runs) {
            const QString value = e.text.trimmed();
            if (!out.contains(value)) out << value;
            continue;
        }
        for (const QString* part : {&e.opening, &e.text})
            for (auto it = digitRun.globalMatch(*part); it.hasNext();) {
                const QString value = it.next().captured();
                if (!out.contains(value)) out << value;
            }
    }
    return out;
}

}  // namespace

int TestClientTrace::schemeCode(const QString& code) { return code.trimmed().toInt(); }

namespace {

// What a call about a stay may put out of step with its marks: its lines
// marked sent, and the lines of its upload batches whose outcome is not
// known yet (open, or in flight at a desk: their marks are refused once the
// stamp moves).  Read on this thread's connection (inside the caller's unit
// where there is one) and from the business log; raises as they do.
struct Concern {
    long marked = 0;
    qsizetype uploading = 0;
    bool any() const { return marked > 0 || uploading > 0; }
};

Concern concernOf(const frm清空明细::Stay& st) {
    Concern c;
    RecordsetPtr rs = gcnOracle->openRecordset(
        QStringLiteral("select count(*) from 住院费用记录 where 病人id=%1 and 主页id=%2 and 是否上传=1")
            .arg(QString::number(st.patient), QString::number(st.stay)));
    if (!rs->eof()) c.marked = rs->value(0).toLong();
    QSet<QString> lines;
    for (const journal::Intent& open : journal::openFor(0, st.patient, st.stay, true))
        if (open.what == kRuralUpload)
            for (const QString& id : open.details.split(u',', Qt::SkipEmptyParts)) lines.insert(id);
    c.uploading = lines.size();
    return c;
}

bool sameStay(const frm清空明细::Stay& a, const frm清空明细::Stay& b) {
    return a.patient == b.patient && a.stay == b.stay;
}

}  // namespace

bool TestClientTrace::begin(const QString& given, const QString& request, QWidget* owner) {
    intents_.clear();
    named_.clear();
    const int number = schemeCode(given);
    const bool clearing = number == 405;
    clearing_ = clearing;
    if (!clearing && number != 404) return true;
    const QString code = QString::number(number);
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    // Every stay the request names, with the 流水号 that names it.
    struct Named {
        frm清空明细::Stay stay;
        QString hospId;
    };
    std::vector<Named> named;
    for (const QString& hospId : valuesOf(request, QStringLiteral("hospId"), true)) {
        if (!digits.match(hospId).hasMatch()) continue;
        for (const frm清空明细::Stay& st : frm清空明细::staysSpelling(hospId)) named.push_back({st, hospId});
    }
    if (named.empty()) return true;
    for (const Named& n : named) named_.push_back(n.stay);

    const QString details = clearing ? QString() : valuesOf(request, QStringLiteral("detailId"), false).join(u',');
    auto notSent = [this](const QString& why) {
        for (journal::Intent& i : intents_) journal::notSent(i, why);
        intents_.clear();
        named_.clear();
        return false;
    };
    // The stays the operator agreed to, as the last question named them.
    std::vector<frm清空明细::Stay> agreed;
    auto wasAgreed = [&](const frm清空明细::Stay& st) {
        return std::any_of(agreed.begin(), agreed.end(),
                           [&](const frm清空明细::Stay& a) { return sameStay(a, st); });
    };
    const auto round = [&]() -> bool {
        for (;;) {
            // Asked about the stays the call may put out of step with their
            // marks, each with what it holds now.
            QStringList asked;
            std::vector<frm清空明细::Stay> concerned;
            for (const Named& n : named) {
                const Concern c = concernOf(n.stay);
                if (!c.any()) continue;
                concerned.push_back(n.stay);
                QStringList what;
                if (c.marked > 0) what << QStringLiteral("已上传的 %1 条明细").arg(c.marked);
                if (c.uploading > 0) what << QStringLiteral("尚未确认上传的 %1 条明细").arg(c.uploading);
                asked << QStringLiteral("%1（病人ID %2，主页ID %3，流水号 %4）%5")
                             .arg(GetSQLValue(QStringLiteral("select 姓名 from 病人信息 where 病人id=%1")
                                                  .arg(n.stay.patient)),
                                  QString::number(n.stay.patient), QString::number(n.stay.stay), n.hospId,
                                  what.join(QStringLiteral("、")));
            }
            if (!concerned.empty()) {
                const QString what = clearing ? QStringLiteral("删除") : QStringLiteral("改变");
                const int answer = ui::MsgBox(
                    QStringLiteral("业务%1将%2农合中以下住院的明细：%3。\r\n医院的上传标记不会随之改变，"
                                   "事后须清空该次住院的上传明细并重新上传。是否继续？")
                        .arg(code, what, asked.join(QStringLiteral("；"))),
                    ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QStringLiteral("提示"), owner);
                if (answer != ui::vbYes) return notSent(QStringLiteral("操作员没有继续"));
            }
            agreed = concerned;

            // Written ahead for every stay the request names, whatever it holds
            // now: the scheme keys a stay's details by its 流水号 alone, so what
            // the call changes for a stay nothing marks stays listed as well, and
            // the stay's upload waits until it is cleared.
            if (intents_.empty()) {
                for (const Named& n : named) {
                    journal::Intent intent;
                    intent.what = clearing ? kRuralClearing : kRuralTestUpload;
                    intent.patient = n.stay.patient;
                    intent.stay = n.stay.stay;
                    intent.serial = n.hospId;
                    intent.details = details;
                    if (!journal::start(intent)) return notSent(QStringLiteral("业务日志无法写入"));
                    intents_.push_back(intent);
                }
            }
            // The stays are claimed while the call stands: another desk's upload,
            // clearing or test call of them is refused meanwhile.  The claim's
            // unit counts each stay's marks and open batches again: a stay that
            // has come to hold some since the question was asked (another desk
            // uploaded it meanwhile) was not agreed to, so nothing is claimed and
            // the question is asked again.  Then it moves their clearing stamps
            // (from here an upload batch of these stays that the scheme takes may
            // be changed by this call: its marks are refused and it is sent
            // again), and looks again, on each 重试 too, whether another desk's
            // clearing closed this call's intents meanwhile: those are written
            // again, so that what the call changes stays listed until the stay is
            // cleared again.
            std::vector<std::size_t> closed;
            const callclaims::Outcome claimed = claim_.claim(named_, [&] {
                for (const Named& n : named)
                    if (!wasAgreed(n.stay) && concernOf(n.stay).any()) return false;
                closed = ClosedMeanwhile(intents_);
                for (const frm清空明细::Stay& st : named_) MoveClearingStamp(st.patient, st.stay);
                return true;
            });
            if (claimed == callclaims::Outcome::Changed) continue;
            if (claimed == callclaims::Outcome::Busy) {
                const QString busy = claim_.busyMessage();
                notSent(QStringLiteral("其他操作员正在上传或清空"));
                ui::MsgBox(busy, ui::vbExclamation, QStringLiteral("提示"), owner);
                return false;
            }
            if (claimed != callclaims::Outcome::Claimed) return notSent(QStringLiteral("清空标记无法写入"));
            if (!WriteAgain(intents_, closed)) {
                claim_.release();
                return notSent(QStringLiteral("业务日志无法写入"));
            }
            return true;
        }
    };
    // A look-up that raises leaves nothing written ahead.
    try {
        return round();
    } catch (...) {
        notSent(QStringLiteral("没有发送"));
        throw;
    }
}

void TestClientTrace::stampAgain() {
    if (!named_.empty()) {
        // The claim goes with the stamps, or before the question.
        ErrHandling how;
        how.beforeAsk = [&] { claim_.release(); };
        withErrCenter(
            [&] {
                UnitOfWork unit(gcnOracle);
                for (const frm清空明细::Stay& st : named_) MoveClearingStamp(st.patient, st.stay);
                claim_.releaseInUnit();
                unit.commit();
                claim_.released();
            },
            how);
    }
    claim_.release();
    named_.clear();
}

QString TestClientTrace::mayHaveActed() const {
    return clearing_ ? QStringLiteral("\r\n农合可能已经删除了这些明细，已记入业务日志；费用明细的上传标记没有改变，"
                                      "请再次清空（再次清空是安全的），然后重新上传。")
                     : QStringLiteral("\r\n农合可能已经保存了这些明细，已记入业务日志；请按流水号清空该次住院的"
                                      "上传明细，然后重新上传。");
}

QString TestClientTrace::failed(const Error& e) {
    if (intents_.empty()) {
        stampAgain();
        return QString();
    }
    // A fault is the scheme's refusal, unless the request went out again
    // (its first may have been carried out); a call none of whose attempts
    // reached the scheme was not sent.
    const bool fault = e.number() == soap::err::Fault;
    bool refused = false;
    for (journal::Intent& i : intents_) {
        if (fault)
            refused = TraceRefusal(i, e.description());
        else
            TraceServiceFailure(i, e);  // not sent when it never connected
    }
    const bool known = refused || soap::provesNotSent(e);
    intents_.clear();
    if (known) named_.clear();
    stampAgain();
    return known ? QString() : mayHaveActed();
}

QString TestClientTrace::answered(const QString& reply) {
    QDomDocument doc;
    QString answer;
    bool refusal = false;
    if (!doc.setContent(reply)) {
        answer = QStringLiteral("不是有效的XML");
    } else {
        const QDomElement status = SelectSingleElement(doc, QStringLiteral("status"));
        const QString detail = SelectText(doc, QStringLiteral("detail"));
        answer = status.isNull() ? QStringLiteral("没有status")
                                 : QStringLiteral("status=%1，detail=%2").arg(status.text(), detail);
        refusal = !status.isNull() && status.text().trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
        if (refusal) answer = detail;
    }
    // A refusal closes the entries, unless the request went out more than
    // once: the first may have done what the resend is refused for (a 405
    // carried out, its answer lost, the resend answered "没有相关明细").
    // Any other answer: the scheme may hold other details than the marks
    // say, open until the stay is cleared.
    bool closed = false;
    for (journal::Intent& i : intents_) {
        if (refusal)
            closed = TraceRefusal(i, answer);
        else
            journal::replied(i, answer);
    }
    const bool openRefusal = refusal && !intents_.empty() && !closed;
    intents_.clear();
    if (closed) named_.clear();
    stampAgain();
    return openRefusal ? QStringLiteral("农合的应答：") + answer + kResentRefusal + mayHaveActed() : QString();
}

}  // namespace kv::ruralscheme
