#pragma once
// A SOAP 1.1 client over HTTP (Qt Network) that a host configures with the
// service address and hands to the component.
//
//   auto c = std::make_shared<kv::soap::HttpClient>();
//   c->setAddress(QStringLiteral("http://10.1.1.5:8080/ncms/services/NcmsService?wsdl"));
//   gobjSoapClient = c;
//
// The address may be the service's WSDL address: a trailing "?wsdl" query
// is dropped, the rest is the endpoint.  A call posts one envelope
// (envelope.h) with Content-Type text/xml; charset=utf-8 and a SOAPAction
// header, and blocks the calling thread until the answer or the timeout;
// user input is not processed meanwhile.  The calling thread needs a Qt
// application object.  A failure is told as not connected (kNotConnected,
// client.h) only when no attempt of the exchange reached the service: Qt
// may send the request again on a new connection, and a refusal of that
// resend says nothing of the first attempt.  lastExchange() counts the
// attempts written (a resend answered is told by sends > 1), so that a
// caller does not take the service's refusal of a resend for a refusal of
// the call.
#include "client.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

namespace kv::soap {

class HttpClient : public Client {
public:
    HttpClient() = default;
    explicit HttpClient(const QString& address) { setAddress(address); }

    void setAddress(const QString& address);
    QUrl endpoint() const { return endpoint_; }

    // Namespace of the method wrapper elements.
    void setServiceNamespace(const QString& ns) { ns_ = ns; }
    QString serviceNamespace() const { return ns_; }

    // Argument element names of one method (default arg0, arg1, …).
    void setParameterNames(const QString& method, const QStringList& names) { names_[method] = names; }

    // SOAPAction header: "%1" stands for the method name; empty sends "".
    void setSoapAction(const QString& pattern) { action_ = pattern; }

    void setTimeout(int milliseconds) { timeoutMs_ = milliseconds; }
    int timeout() const { return timeoutMs_; }

    Variant call(const QString& method, const std::vector<Variant>& args) override;

private:
    QUrl endpoint_;
    QString ns_ = QStringLiteral("http://ncms.service/");
    QString action_;
    QHash<QString, QStringList> names_;
    int timeoutMs_ = 30000;
};

}  // namespace kv::soap
