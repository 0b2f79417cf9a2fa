/*
 * Writes and reads SOAP envelopes for both sides of a call: buildCall and parseCall for the
 * request, and buildResponse, buildFault and parseResponse for the answer. Writers open the
 * envelope-namespace Envelope and Body, write one element per value, and close them in reverse.
 * Readers parse with namespaces on, find the Body and take its first child element. Text that is
 * not XML, not an envelope, or has no Body raises a kv::Error numbered BadReply.
 */
#include "envelope.h"

#include "client.h"
#include "platform/core/error.h"

#include <QDomDocument>
#include <QDomElement>
#include <QXmlStreamWriter>

namespace kv::soap {

namespace {

const QString envNs() { return QString::fromLatin1(kEnvelopeNs); }
const QString xsiNs() { return QString::fromLatin1(kXsiNs); }

void startEnvelope(QXmlStreamWriter& w) {
    w.writeStartDocument();
    w.writeNamespace(envNs(), QStringLiteral("soap"));
    w.writeNamespace(xsiNs(), QStringLiteral("xsi"));
    w.writeStartElement(envNs(), QStringLiteral("Envelope"));
    w.writeStartElement(envNs(), QStringLiteral("Body"));
}

void endEnvelope(QXmlStreamWriter& w) {
    w.writeEndElement();  // Body
    w.writeEndElement();  // Envelope
    w.writeEndDocument();
}

// Carriage returns travel as character references: a parser turns a raw CR
// LF into LF, and the request documents end their lines with CR LF.
void writeText(QXmlStreamWriter& w, const QString& text) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r') continue;
        w.writeCharacters(text.mid(start, i - start));
        w.writeEntityReference(QStringLiteral("#xD"));
        start = i + 1;
    }
    w.writeCharacters(text.mid(start));
}

void writeValue(QXmlStreamWriter& w, const QString& name, const Variant& v) {
    w.writeStartElement(name);
    // A null is written as an empty element with xsi:nil="true", so the reader gets Null back
    // rather than empty text.
    if (v.isNull())
        w.writeAttribute(xsiNs(), QStringLiteral("nil"), QStringLiteral("true"));
    else
        writeText(w, argumentText(v));
    w.writeEndElement();
}

Variant readValue(const QDomElement& e) {
    const QString nil = e.attributeNS(xsiNs(), QStringLiteral("nil"));
    // Both "true" and "1" are accepted, the two forms xsd gives boolean true. Otherwise the
    // element's text, including any nested text, becomes a text Variant.
    if (nil == QLatin1String("true") || nil == QLatin1String("1")) return Variant::null();
    return Variant(e.text());
}

// Skips text and comment nodes. It returns a null element when there is no child element.
QDomElement firstChildElement(const QDomNode& n) {
    for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling())
        if (c.isElement()) return c.toElement();
    return {};
}

QDomElement body(const QByteArray& text) {
    QDomDocument doc;
    QString msg;
    int line = 0, col = 0;
    // Namespace processing is on, so the localName and namespaceURI checks below see the real
    // namespace whatever prefix the sender chose.
    if (!doc.setContent(text, true, &msg, &line, &col))
        throw Error(QStringLiteral("服务返回的不是 XML：%1（第 %2 行第 %3 列）")
                        .arg(msg, QString::number(line), QString::number(col)),
                    err::BadReply);
    const QDomElement env = doc.documentElement();
    if (env.localName() != QLatin1String("Envelope") || env.namespaceURI() != envNs())
        throw Error(QStringLiteral("服务返回的不是 SOAP 信封"), err::BadReply);
    // The Body is searched for among all children, so a Header before it is passed over.
    for (QDomElement c = env.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (c.localName() == QLatin1String("Body") && c.namespaceURI() == envNs()) return c;
    throw Error(QStringLiteral("SOAP 信封中没有 Body"), err::BadReply);
}

}  // namespace

// Empty and Null both give empty text, booleans give lowercase words, and dates give ISO form
// without a zone. Everything else goes through toText.
QString argumentText(const Variant& v) {
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: return QString();
    case VarType::Bool: return v.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    case VarType::Date: return v.asDate().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    default: return v.toText();
    }
}

QByteArray buildCall(const QString& serviceNs, const QString& method,
                     const QStringList& names, const std::vector<Variant>& args) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeNamespace(serviceNs, QStringLiteral("m"));
    w.writeStartElement(serviceNs, method);
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Arguments past the end of names, or with an empty name, are named by position: arg0,
        // arg1, and so on.
        const QString name = i < std::size_t(names.size()) && !names[int(i)].isEmpty()
                                 ? names[int(i)]
                                 : QStringLiteral("arg%1").arg(i);
        writeValue(w, name, args[i]);
    }
    w.writeEndElement();
    endEnvelope(w);
    return out;
}

ParsedCall parseCall(const QByteArray& text) {
    const QDomElement call = firstChildElement(body(text));
    if (call.isNull()) throw Error(QStringLiteral("SOAP 请求中没有方法"), err::BadReply);
    ParsedCall p;
    p.method = call.localName();
    p.serviceNs = call.namespaceURI();
    // Arguments are taken in document order and their element names are ignored, so they arrive
    // positionally.
    for (QDomElement a = call.firstChildElement(); !a.isNull(); a = a.nextSiblingElement())
        p.args.push_back(readValue(a));
    return p;
}

QByteArray buildResponse(const QString& serviceNs, const QString& method, const Variant& result) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeNamespace(serviceNs, QStringLiteral("m"));
    w.writeStartElement(serviceNs, method + QStringLiteral("Response"));
    // A method without result gets an empty Response wrapper. parseResponse then finds no child
    // and leaves result as constructed.
    if (!result.isEmpty()) writeValue(w, QStringLiteral("return"), result);
    w.writeEndElement();
    endEnvelope(w);
    return out;
}

QByteArray buildFault(const QString& faultString, const QString& faultCode) {
    QByteArray out;
    QXmlStreamWriter w(&out);
    startEnvelope(w);
    w.writeStartElement(envNs(), QStringLiteral("Fault"));
    w.writeTextElement(QStringLiteral("faultcode"),
                       faultCode.isEmpty() ? QStringLiteral("soap:Server") : faultCode);
    w.writeTextElement(QStringLiteral("faultstring"), faultString);
    w.writeEndElement();
    endEnvelope(w);
    return out;
}

ParsedResponse parseResponse(const QByteArray& text) {
    const QDomElement wrapper = firstChildElement(body(text));
    if (wrapper.isNull()) throw Error(QStringLiteral("SOAP 应答中没有内容"), err::BadReply);
    ParsedResponse r;
    if (wrapper.localName() == QLatin1String("Fault") && wrapper.namespaceURI() == envNs()) {
        r.fault = true;
        // The fault's children are looked up by plain name, without namespace. A missing one gives
        // empty text.
        r.faultCode = wrapper.firstChildElement(QStringLiteral("faultcode")).text();
        r.faultString = wrapper.firstChildElement(QStringLiteral("faultstring")).text();
        return r;
    }
    // The result is the wrapper's first child element, whatever its name.
    const QDomElement result = wrapper.firstChildElement();
    if (!result.isNull()) r.result = readValue(result);
    return r;
}

}  // namespace kv::soap
