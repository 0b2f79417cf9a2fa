#include "testclienttrace.h"

#include <QDomDocument>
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

// The texts of the request's elements `name`; the box may hold text that is
// not well-formed, so they are found by pattern.
QStringList elementTexts(const QString& request, const QString& name) {
    const QRegularExpression element(QStringLiteral("<%1>\\s*([^<]*?)\\s*</%1>").arg(name));
    QStringList out;
    for (auto it = element.globalMatch(request); it.hasNext();) {
        const QString value = it.next().captured(1);
        if (!out.contains(value)) out << value;
    }
    return out;
}

}  // namespace

bool TestClientTrace::begin(const QString& code, const QString& request, QWidget* owner) {
    intents_.clear();
    const bool clearing = code == u"405";
    if (!clearing && code != u"404") return true;
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    struct Marked {
        frm清空明细::Stay stay;
        QString hospId;
        long lines;
    };
    std::vector<Marked> marked;
    for (const QString& hospId : elementTexts(request, QStringLiteral("hospId"))) {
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

    const QString details = clearing ? QString() : elementTexts(request, QStringLiteral("detailId")).join(u',');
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
