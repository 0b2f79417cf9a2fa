#pragma once
// SOAP 1.1 envelopes as this system writes and reads them: one wrapper
// element named after the method (in the service's namespace), one child
// per argument in order (unqualified names), and a "<method>Response"
// wrapper whose first child element holds the result.  Texts are escaped by
// the XML writer; a Null argument or result is written as xsi:nil="true".
#include "platform/core/variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kv::soap {

inline constexpr char kEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kXsiNs[] = "http://www.w3.org/2001/XMLSchema-instance";

// An argument's text as it travels (numbers in decimal, dates as
// yyyy-MM-ddTHH:mm:ss, booleans as true/false, Empty as "").
QString argumentText(const Variant& v);

// The request envelope.  `names` gives the argument element names; missing
// names default to arg0, arg1, …
QByteArray buildCall(const QString& serviceNs, const QString& method,
                     const QStringList& names, const std::vector<Variant>& args);

struct ParsedCall {
    QString method;             // local name of the wrapper element
    QString serviceNs;          // its namespace
    std::vector<Variant> args;  // texts; Null for xsi:nil
};
// Throws kv::Error (err::BadReply) when the text is not a SOAP call.
ParsedCall parseCall(const QByteArray& body);

// The response envelope with one result element "return".
QByteArray buildResponse(const QString& serviceNs, const QString& method, const Variant& result);
// A fault envelope (faultcode soap:Server unless given).
QByteArray buildFault(const QString& faultString, const QString& faultCode = QString());

struct ParsedResponse {
    bool fault = false;
    QString faultCode, faultString;
    Variant result;  // text, Null for xsi:nil, Empty when the wrapper has no child
};
// Throws kv::Error (err::BadReply) when the text is not a SOAP envelope.
ParsedResponse parseResponse(const QByteArray& body);

}  // namespace kv::soap
