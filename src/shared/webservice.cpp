/*
 * Holds each thread's SOAP client and address listener, builds the request document and runs a
 * business call against the service. MakeXML turns caret- and pipe-joined text into the request
 * XML through buildXml, which raises kv::Error; MakeXML turns those errors into a message box.
 * ExecuteBusiness sends a request through the calling thread's gobjSoapClient, parses the reply
 * and reads its status with the DOM lookups at the end. The client and the listener are
 * thread_local, so a thread must hand in its own before it makes a call.
 */
#include "webservice.h"

#include "shared/trace/businesslog.h"
#include "globals.h"
#include "shared/trace/journal.h"
#include "platform/core/error.h"
#include "platform/core/vb.h"
#include "platform/ui/messages.h"

namespace kv {

// Each thread sees only the client it set itself, so a worker thread that never called
// SetSoapClient finds this empty and ExecuteBusiness raises on it.
thread_local soap::ClientPtr gobjSoapClient;

namespace {
thread_local ServiceAddressListener tlsAddressListener;
}  // namespace

void SetSoapClient(soap::ClientPtr client) { gobjSoapClient = std::move(client); }

void TraceServiceFailure(journal::Intent& intent, const Error& e) {
    if (soap::provesNotSent(e))
        journal::notSent(intent, e.description());
    else
        journal::replied(intent, e.description());
}

bool LastCallResent() { return gobjSoapClient && gobjSoapClient->lastExchange().resent(); }

const QString kResentRefusal =
    QStringLiteral("（请求曾因应答丢失而重发，拒绝的可能只是重发的请求，第一次请求可能已被执行）");

bool TraceRefusal(journal::Intent& intent, const QString& why) {
    if (LastCallResent()) {
        journal::replied(intent, QStringLiteral("拒绝：") + why + kResentRefusal);
        return false;
    }
    journal::complete(intent, QStringLiteral("拒绝：") + why);
    return true;
}

void SetServiceAddressListener(ServiceAddressListener listener) { tlsAddressListener = std::move(listener); }

void NotifyServiceAddressSaved(int intInsure, const QString& address) {
    // A listener that fails must not turn a saved address into a failed save.
    if (!tlsAddressListener) return;
    // Only kv::Error is swallowed here; any other exception the listener throws still reaches the
    // caller.
    try {
        tlsAddressListener(intInsure, address);
    } catch (const Error&) {
    }
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// A name or row count above this raises Overflow before any element is built.
constexpr int kMaxItems = 32767;

// Escapes markup characters and drops the control characters XML cannot carry: "a<b" becomes
// "a&lt;b", a U+0001 vanishes, and a tab passes through unchanged.
QString escapeValue(const QString& v) {
    QString out;
    out.reserve(v.size() + 8);
    for (const QChar c : v) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        // Tab, LF and CR are the only control characters XML 1.0 allows, so they are kept as they
        // are.
        case '\t': case '\n': case '\r': out += c; break;
        default:
            // XML 1.0 cannot carry other control characters or the two non-characters.
            if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) break;
            out += c;
        }
    }
    return out;
}

QString elementLine(const QString& name, const QString& value) {
    return QStringLiteral("       <") + name + u'>' + escapeValue(value) + QStringLiteral("</") + name + u'>';
}

// Marked noreturn so that callers, the lambda in buildXml included, need no return path after it.
[[noreturn]] void subscriptOutOfRange() {
    throw Error(QStringLiteral("下标越界"), err::SubscriptOutOfRange, QStringLiteral("MakeXML"));
}

// Names "a^b" with rows "1^2|3^4" in list form give two beans, each holding <a> and <b>. In the
// single form only "1^2" is used, and a row "1^2^9" drops the 9.
QString buildXml(const QString& strNames, const QString& strRows, bool blnList) {
    const QStringList names = vb::Split(strNames, QStringLiteral("^"));
    const QStringList rows = vb::Split(strRows, QStringLiteral("|"));
    if (names.size() > kMaxItems || rows.size() > kMaxItems)
        throw Error(QStringLiteral("溢出"), err::Overflow, QStringLiteral("MakeXML"));

    auto elements = [&](const QString& row, QStringList& lines) {
        const QStringList values = vb::Split(row, QStringLiteral("^"));
        // A row with fewer values than names raises: row "1" against names "a^b" gives 1 < 2.
        if (values.size() < names.size()) subscriptOutOfRange();
        for (int i = 0; i < names.size(); ++i) lines << elementLine(names[i], values[i]);
    };

    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QStringLiteral("<params>")};
    if (!blnList) {
        // Raises only when Split yields no rows at all; a blank first row still produces empty
        // elements.
        if (rows.isEmpty()) subscriptOutOfRange();
        elements(rows.first(), lines);
    } else {
        lines << QStringLiteral("  <list>");
        for (const QString& row : rows) {
            // Rows that are blank after trimming are skipped, so a trailing "|" adds no empty
            // bean.
            if (vb::Trim(row).isEmpty()) continue;
            lines << QStringLiteral("     <bean>");
            elements(row, lines);
            lines << QStringLiteral("      </bean>");
        }
        lines << QStringLiteral("  </list>");
    }
    lines << QStringLiteral("</params>");
    // Joining with CR LF leaves the last line without a terminator.
    return lines.join(kCrLf);
}

[[noreturn]] void objectNotSet(const QString& what) {
    throw Error(QStringLiteral("对象变量或 With 块变量未设置（%1）").arg(what), 91, QStringLiteral("ExecuteBusiness"));
}

// Walks depth-first in preorder, testing the node itself before its children, so matches come out
// in document order.
void collect(const QDomNode& n, const QString& name, std::vector<QDomElement>& out, bool firstOnly) {
    if (n.isElement() && n.toElement().tagName() == name) {
        out.push_back(n.toElement());
        if (firstOnly) return;
    }
    for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling()) {
        collect(c, name, out, firstOnly);
        // Once a first match is found in a subtree, the remaining siblings are not visited.
        if (firstOnly && !out.empty()) return;
    }
}

}  // namespace

QString MakeXML(const QString& strNames, const QString& strRows, bool blnList) {
    try {
        return buildXml(strNames, strRows, blnList);
    } catch (const Error& e) {
        ui::MsgBox(e.description(), ui::vbOKOnly);
        return QString();
    }
}

bool ExecuteBusiness(short intCode, const QString& strInput, QString& strOutput,
                     const QString& strName, QDomDocument* objXML) {
    WriteLog(QStringLiteral("执行业务:") + QString::number(intCode) + QStringLiteral("  ") + strName);
    WriteLog(QStringLiteral("入参:") + kCrLf + strInput);

    if (!gobjSoapClient) objectNotSet(QStringLiteral("没有可用的 Web 服务客户端"));
    // A failing call throws the client's own error, which propagates with strOutput and *objXML
    // untouched.
    const Variant reply = gobjSoapClient->ncmsAction(QStringLiteral("v1.03"), gstr医院编码, gstr医院编码,
                                                     gstr区域代码, Variant(int(intCode)), strInput);
    if (reply.isNull()) throw Error(QStringLiteral("无效使用 Null"), 94, QStringLiteral("ExecuteBusiness"));

    QDomDocument doc;
    if (!doc.setContent(reply.toText())) objectNotSet(QStringLiteral("返回数据不是 XML"));
    const QDomElement status = SelectSingleElement(doc, QStringLiteral("status"));
    if (status.isNull()) objectNotSet(QStringLiteral("返回数据中没有 status"));
    // Any status text other than "FALSE" counts as success, empty text included, so " false "
    // fails while "" passes.
    const bool ok = status.text().trimmed().toUpper() != QLatin1String("FALSE");

    // An indent of -1 serialises the reply with no added white space.
    const QString xml = doc.toString(-1);
    strOutput = xml;
    if (objXML) *objXML = doc;
    WriteLog(QStringLiteral("返回数据:") + kCrLf + xml);
    WriteLog(QStringLiteral("业务完成:") + QString(48, u'-'));
    return ok;
}

QDomElement SelectSingleElement(const QDomNode& root, const QString& name) {
    std::vector<QDomElement> out;
    collect(root, name, out, true);
    return out.empty() ? QDomElement() : out.front();
}

std::vector<QDomElement> SelectElements(const QDomNode& root, const QString& name) {
    std::vector<QDomElement> out;
    collect(root, name, out, false);
    return out;
}

// Steps match direct children only, never deeper descendants; empty steps are dropped, so "/a//b"
// acts as "a/b", and a path with no steps gives no elements.
std::vector<QDomElement> SelectPath(const QDomNode& context, const QString& path) {
    const QStringList steps = path.split(u'/', Qt::SkipEmptyParts);
    if (steps.isEmpty()) return {};
    std::vector<QDomNode> level{context};
    for (const QString& step : steps) {
        std::vector<QDomNode> next;
        for (const QDomNode& n : level)
            for (QDomElement c = n.firstChildElement(step); !c.isNull(); c = c.nextSiblingElement(step))
                next.push_back(c);
        level = std::move(next);
    }
    std::vector<QDomElement> out;
    for (const QDomNode& n : level)
        out.push_back(n.toElement());
    return out;
}

QString SelectText(const QDomNode& root, const QString& name) {
    return SelectSingleElement(root, name).text().trimmed();
}

}  // namespace kv
