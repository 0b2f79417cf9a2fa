/*
 * Answers calls of the remote service behind ncmsAction, the disease-match methods and
 * getDiseaseCatalog, with behaviour kept in a shared State. answerCall checks the method name and
 * argument count, parses the last argument as XML and dispatches to catalogue, diseaseMatches or
 * business, which is chosen by the numeric code in the fifth argument. Requests are flattened into
 * records that map leaf element names to their texts. Each handler reads or changes State and
 * builds its reply through replyDocument: an XML document under zuvo with status, detail and an
 * optional inner list. fault answers with the first flag set and no document, for calls that
 * cannot be dispatched at all.
 */
#include "business.h"

#include "platform/core/currency.h"

#include <QDomDocument>
#include <QDomElement>
#include <QMap>

namespace kv::ruralsim {

namespace {

using Record = QMap<QString, QString>;

// The status texts that replies carry, and that persons uses for found or not found.
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

// An ordinary reply: not a fault, with the document built around the same status and detail the
// Answer carries.
Answer reply(const QString& status, const QString& detail, const QString& inner = QString()) {
    return Answer{false, replyDocument(status, detail, inner), status, detail};
}

// A fault carries no document and no status, only the text as its detail.
Answer fault(const QString& text) {
    return Answer{true, QString(), QString(), text};
}

// Every leaf element below `e` (elements without element children), by name.
void leaves(const QDomElement& e, Record& out) {
    // Depth-first in document order; a name already present is not overwritten, so the first leaf
    // wins: <bean><a>1</a><x><a>2</a></x></bean> gives a=1. An element with no children is itself
    // a leaf, so an empty <bean/> gives {bean: ""}.
    bool hasChild = false;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        hasChild = true;
        leaves(c, out);
    }
    if (!hasChild && !out.contains(e.tagName())) out.insert(e.tagName(), e.text().trimmed());
}

// The records of a request: one per element named `tag` in document order;
// without any, the root's own fields as one record (the single form).
std::vector<Record> records(const QDomDocument& doc, const QString& tag) {
    std::vector<Record> out;
    const QDomNodeList nodes = doc.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i) {
        Record r;
        leaves(nodes.at(i).toElement(), r);
        out.push_back(r);
    }
    // The single-form fallback applies only to "bean". It takes the root's direct children that
    // have no element children, ignores deeper ones, and adds no record when none are found.
    if (out.empty() && tag == QLatin1String("bean")) {
        Record r;
        for (QDomElement c = doc.documentElement().firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            if (c.firstChildElement().isNull()) r.insert(c.tagName(), c.text().trimmed());
        if (!r.isEmpty()) out.push_back(r);
    }
    return out;
}

QString element(const QString& name, const QString& value) {
    // Only the value is escaped; the name goes in as given.
    return QStringLiteral("<%1>%2</%1>").arg(name, xmlText(value));
}

Answer persons(State& state, const Record& r) {
    // The lookup by mediNum and name is left to State; an absent field gives an empty string.
    const std::vector<Person> found = state.findPersons(r.value(QStringLiteral("mediNum")), r.value(QStringLiteral("name")));
    // No status outside the beans: the identity window reads the persons'
    // status by the path zuvo/list/bean/status and their names by "//name".
    QString inner = QStringLiteral("  <list>\r\n");
    for (const Person& p : found) {
        inner += QStringLiteral("    <bean>") + element(QStringLiteral("personId"), p.personId) +
                 element(QStringLiteral("familyId"), p.familyId) + element(QStringLiteral("holderName"), p.holderName) +
                 element(QStringLiteral("name"), p.name) + element(QStringLiteral("idCard"), p.idCard) +
                 element(QStringLiteral("sex"), p.sex) + element(QStringLiteral("address"), p.address) +
                 element(QStringLiteral("status"), p.status) + QStringLiteral("</bean>\r\n");
    }
    inner += QStringLiteral("  </list>");
    const QString detail = found.empty() ? QStringLiteral("没有找到参合人员")
                                         : QStringLiteral("找到参合人员：%1").arg(found.size());
    // withStatus false leaves out the top-level status; the Answer's own status still says whether
    // anyone was found.
    return Answer{false, replyDocument(QString(), detail, inner, false), found.empty() ? kFalse : kTrue, detail};
}

const QString kNoStay = QStringLiteral("没有该住院登记信息");

Answer business(State& state, int code, const QDomDocument& doc) {
    const std::vector<Record> beans = records(doc, QStringLiteral("bean"));
    // Codes that act on one stay read hospId from the first record; no records give an empty
    // hospId.
    const Record first = beans.empty() ? Record() : beans.front();
    const QString hospId = first.value(QStringLiteral("hospId"));
    switch (code) {
    case 202:
        return persons(state, first);
    case 123:
        // The reported count is the number of beans sent, not the number of entries changed.
        for (const Record& b : beans)
            state.setItemMatch({b.value(QStringLiteral("type")), b.value(QStringLiteral("id")),
                                b.value(QStringLiteral("name")), b.value(QStringLiteral("NHCode"))});
        return reply(kTrue, QStringLiteral("成功上传：%1").arg(beans.size()));
    case 124: {
        int n = 0;
        for (const Record& b : beans)
            n += state.removeItemMatch(b.value(QStringLiteral("type")), b.value(QStringLiteral("id"))) ? 1 : 0;
        return reply(kTrue, QStringLiteral("成功取消：%1").arg(n));
    }
    case 126:
        for (const Record& b : beans)
            state.addReceivedDisease({b.value(QStringLiteral("id")), b.value(QStringLiteral("name")),
                                      b.value(QStringLiteral("NHCode"))});
        return reply(kTrue, QStringLiteral("成功上传：%1").arg(beans.size()));
    case 401: {
        // A new stay needs a hospId that is not yet registered; it starts in state 登记 with no
        // settlements.
        if (hospId.isEmpty()) return reply(kFalse, QStringLiteral("缺少住院流水号 hospId"));
        if (state.stay(hospId)) return reply(kFalse, QStringLiteral("该住院已经登记：%1").arg(hospId));
        Stay s{hospId, first.value(QStringLiteral("hospCode")), first.value(QStringLiteral("mediNum")),
               first.value(QStringLiteral("personId")), first.value(QStringLiteral("name")),
               first.value(QStringLiteral("beginDate")), QStringLiteral("登记"), 0};
        state.putStay(s);
        return reply(kTrue, QStringLiteral("入院登记成功"), element(QStringLiteral("hospId"), hospId));
    }
    case 402: {
        std::optional<Stay> s = state.stay(hospId);
        if (!s) return reply(kFalse, kNoStay);
        Currency total;
        // Sums the amounts of the stay's fee details; an amount that does not parse counts as
        // zero, so "12.50" and "abc" total 12.50.
        for (const FeeDetail& d : state.feeDetails(hospId)) total = total + Currency::parse(d.amount).value_or(Currency());
        s->state = QStringLiteral("已结算");
        ++s->settlements;
        // stay() hands back a std::optional holding a value, so the changes take effect only
        // through putStay.
        state.putStay(*s);
        return reply(kTrue, QStringLiteral("虚拟结算成功"),
                     element(QStringLiteral("hospId"), hospId) + element(QStringLiteral("totalFee"), total.format(2)));
    }
    case 403:
        // 403 and 302 both remove the stay and differ only in their success text.
        return state.removeStay(hospId) ? reply(kTrue, QStringLiteral("撤销成功")) : reply(kFalse, kNoStay);
    case 302:
        return state.removeStay(hospId) ? reply(kTrue, QStringLiteral("取消登记成功")) : reply(kFalse, kNoStay);
    case 404: {
        // Every bean is checked before any is stored, so one bad bean rejects the whole batch and
        // changes nothing.
        for (const Record& b : beans)
            if (b.value(QStringLiteral("hospId")).isEmpty() || b.value(QStringLiteral("detailId")).isEmpty())
                return reply(kFalse, QStringLiteral("明细缺少 hospId 或 detailId"));
        for (const Record& b : beans)
            state.putFeeDetail({b.value(QStringLiteral("hospId")), b.value(QStringLiteral("detailId")),
                                b.value(QStringLiteral("mediId")), b.value(QStringLiteral("mediName")),
                                b.value(QStringLiteral("price")), b.value(QStringLiteral("num")),
                                b.value(QStringLiteral("amount")), b.value(QStringLiteral("happenDate"))});
        return reply(kTrue, QStringLiteral("成功上传：%1").arg(beans.size()));
    }
    case 405: {
        int n = 0;
        for (const Record& b : beans)
            n += state.removeFeeDetails(b.value(QStringLiteral("hospId")), b.value(QStringLiteral("detailId")));
        return n > 0 ? reply(kTrue, QStringLiteral("删除成功")) : reply(kFalse, QStringLiteral("没有相关明细"));
    }
    case 406: case 407: case 408:
        // These three codes only check that the stay exists; nothing in State changes.
        return state.stay(hospId) ? reply(kTrue, QStringLiteral("成功")) : reply(kFalse, kNoStay);
    default:
        // An unknown code gives an ordinary reply with status false, not a fault.
        return reply(kFalse, QStringLiteral("不支持的业务：%1").arg(code));
    }
}

Answer diseaseMatches(State& state, const QDomDocument& doc, bool upload) {
    // Rows come from Nhppb2 elements only; there is no single-form fallback for this tag.
    const std::vector<Record> rows = records(doc, QStringLiteral("Nhppb2"));
    int n = 0;
    for (const Record& r : rows) {
        const QString code = r.value(QStringLiteral("hicd10"));
        // Uploads count every row; cancels count only the codes whose match was removed, keyed by
        // hicd10.
        if (upload) {
            state.setDiseaseMatch({r.value(QStringLiteral("orgcode")), code, r.value(QStringLiteral("hicdname")),
                                   r.value(QStringLiteral("icdcode"))});
            ++n;
        } else {
            n += state.removeDiseaseMatch(code) ? 1 : 0;
        }
    }
    // The window adds up the number after "成功上传：" for both methods.
    return reply(kTrue, QStringLiteral("成功上传：%1").arg(n));
}

Answer catalogue(State& state) {
    QString inner = QStringLiteral("  <list>\r\n");
    for (const CatalogueEntry& e : state.catalogue())
        inner += QStringLiteral("    <bean>") + element(QStringLiteral("diseaseId"), e.diseaseId) +
                 element(QStringLiteral("diseaseName"), e.diseaseName) +
                 element(QStringLiteral("pinyinCode"), e.pinyinCode) + QStringLiteral("</bean>\r\n");
    inner += QStringLiteral("  </list>");
    // The catalogue reply always has status true, even when the list is empty.
    return reply(kTrue, QStringLiteral("成功"), inner);
}

}  // namespace

// Escapes only &, < and >, which is enough for element text; quotes pass through unchanged.
QString xmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
    return out;
}

// inner is appended as is, so callers must already have escaped it; an empty inner adds no line.
QString replyDocument(const QString& status, const QString& detail, const QString& inner, bool withStatus) {
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<zuvo>\r\n");
    if (withStatus) xml += QStringLiteral("  ") + element(QStringLiteral("status"), status) + QStringLiteral("\r\n");
    xml += QStringLiteral("  ") + element(QStringLiteral("detail"), detail) + QStringLiteral("\r\n");
    if (!inner.isEmpty()) xml += inner + QStringLiteral("\r\n");
    return xml + QStringLiteral("</zuvo>");
}

bool requestIsWellFormed(const QString& method, const std::vector<Variant>& args) {
    // getDiseaseCatalog and calls with no arguments count as well-formed; otherwise the last
    // argument must parse as XML.
    if (method == QLatin1String("getDiseaseCatalog") || args.empty()) return true;
    QDomDocument doc;
    return bool(doc.setContent(args.back().toText()));
}

Answer answerCall(State& state, const QString& method, const std::vector<Variant>& args, bool& wellFormed) {
    // Stays false on every fault path and becomes true only when the XML parses or the call needs
    // none.
    wellFormed = false;
    // A missing index reads as an empty string instead of failing.
    auto text = [&](std::size_t i) { return i < args.size() ? args[i].toText() : QString(); };
    std::size_t expected = 0;
    if (method == QLatin1String("ncmsAction")) expected = 6;
    else if (method == QLatin1String("uploadDiseaseMatch") || method == QLatin1String("cancelUploadDiseaseMatch")) expected = 2;
    else if (method == QLatin1String("getDiseaseCatalog")) expected = 1;
    else return fault(QStringLiteral("未知的方法：%1").arg(method));
    // The count must match exactly: ncmsAction takes 6, the two disease-match methods take 2, and
    // getDiseaseCatalog takes 1.
    if (args.size() != expected)
        return fault(QStringLiteral("%1 需要 %2 个参数").arg(method, QString::number(expected)));
    // The catalogue's argument is not read at all.
    if (expected == 1) {
        wellFormed = true;
        return catalogue(state);
    }

    QDomDocument doc;
    // The XML is always the last argument, which for ncmsAction is index 5.
    wellFormed = bool(doc.setContent(text(expected - 1)));
    if (!wellFormed) return reply(kFalse, QStringLiteral("请求不是合法的 XML"));
    if (expected == 2) return diseaseMatches(state, doc, method == QLatin1String("uploadDiseaseMatch"));

    bool ok = false;
    // The code is trimmed before parsing, so " 401 " gives 401, while "40a" gets a status false
    // reply.
    const int code = text(4).trimmed().toInt(&ok);
    if (!ok) return reply(kFalse, QStringLiteral("业务号不是数字：%1").arg(text(4)));
    return business(state, code, doc);
}

}  // namespace kv::ruralsim
