#include "testclienttrace.h"

#include <QDomDocument>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "frm清空明细.h"
#include "platform/core/error.h"
#include "platform/soap/client.h"
#include "platform/ui/messages.h"
#include "shared/database.h"
#include "shared/globals.h"
#include "shared/params.h"
#include "shared/webservice.h"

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

// The business code as the scheme reads it: a number, given as text, blanks
// around it dropped, a sign and leading zeros allowed ("0405", " 405",
// "+405" are 405); -1 when it is no number.
int schemeCode(const QString& code) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const QString t = code.trimmed();
    if (!number.match(t).hasMatch()) return -1;
    return t.toInt();
}

}  // namespace

bool TestClientTrace::begin(const QString& given, const QString& request, QWidget* owner) {
    intents_.clear();
    const int number = schemeCode(given);
    const bool clearing = number == 405;
    if (!clearing && number != 404) return true;
    const QString code = QString::number(number);
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    struct Marked {
        frm清空明细::Stay stay;
        QString hospId;
        long lines;
    };
    std::vector<Marked> marked;
    for (const QString& hospId : valuesOf(request, QStringLiteral("hospId"), true)) {
        if (!digits.match(hospId).hasMatch()) continue;
        for (const frm清空明细::Stay& st : frm清空明细::staysSpelling(hospId)) {
            const long lines = GetSQLValue(QStringLiteral("select count(*) from 住院费用记录 where 病人id=%1 and 主页id=%2 "
                                                          "and 是否上传=1")
                                               .arg(QString::number(st.patient), QString::number(st.stay)))
                                   .toLong();
            if (lines > 0) marked.push_back({st, hospId, lines});
        }
    }
    if (marked.empty()) return true;

    QStringList named;
    for (const Marked& m : marked)
        named << QStringLiteral("%1（病人ID %2，主页ID %3，流水号 %4）已上传的 %5 条明细")
                     .arg(GetSQLValue(QStringLiteral("select 姓名 from 病人信息 where 病人id=%1").arg(m.stay.patient)),
                          QString::number(m.stay.patient), QString::number(m.stay.stay), m.hospId,
                          QString::number(m.lines));
    const QString what = clearing ? QStringLiteral("删除") : QStringLiteral("改变");
    const int answer = ui::MsgBox(QStringLiteral("业务%1将%2农合中以下住院的明细：%3。\r\n医院的上传标记不会随之改变，"
                                                 "事后须清空该次住院的上传明细并重新上传。是否继续？")
                                      .arg(code, what, named.join(QStringLiteral("；"))),
                                  ui::vbYesNo | ui::vbQuestion | ui::vbDefaultButton2, QStringLiteral("提示"), owner);
    if (answer != ui::vbYes) return false;

    const QString details = clearing ? QString() : valuesOf(request, QStringLiteral("detailId"), false).join(u',');
    for (const Marked& m : marked) {
        journal::Intent intent;
        intent.what = clearing ? kRuralClearing : kRuralTestUpload;
        intent.patient = m.stay.patient;
        intent.stay = m.stay.stay;
        intent.serial = m.hospId;
        intent.details = details;
        if (!journal::start(intent)) {
            for (journal::Intent& i : intents_) journal::notSent(i, QStringLiteral("业务日志无法写入"));
            intents_.clear();
            return false;
        }
        intents_.push_back(intent);
    }
    return true;
}

void TestClientTrace::failed(const Error& e) {
    for (journal::Intent& i : intents_) {
        if (e.number() == soap::err::Fault)
            journal::complete(i, QStringLiteral("拒绝：") + e.description());
        else
            journal::replied(i, e.description());
    }
    intents_.clear();
}

void TestClientTrace::answered(const QString& reply) {
    if (intents_.empty()) return;
    QDomDocument doc;
    QString answer;
    bool refused = false;
    if (!doc.setContent(reply)) {
        answer = QStringLiteral("不是有效的XML");
    } else {
        const QDomElement status = SelectSingleElement(doc, QStringLiteral("status"));
        const QString detail = SelectText(doc, QStringLiteral("detail"));
        answer = status.isNull() ? QStringLiteral("没有status")
                                 : QStringLiteral("status=%1，detail=%2").arg(status.text(), detail);
        refused = !status.isNull() && status.text().trimmed().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
        if (refused) answer = QStringLiteral("拒绝：") + detail;
    }
    for (journal::Intent& i : intents_) {
        if (refused) {
            journal::complete(i, answer);
        } else {
            // The scheme may hold other details than the marks say: open
            // until the stay is cleared.
            journal::replied(i, answer);
        }
    }
    intents_.clear();
}

}  // namespace kv::ruralscheme
