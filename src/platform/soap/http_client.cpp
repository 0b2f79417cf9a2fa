#include "http_client.h"

#include "envelope.h"
#include "platform/core/error.h"
#include "platform/ui/workinprogress.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

namespace kv::soap {

void HttpClient::setAddress(const QString& address) {
    QUrl url(address.trimmed());
    if (url.query().compare(QLatin1String("wsdl"), Qt::CaseInsensitive) == 0) url.setQuery(QString());
    endpoint_ = url;
}

Variant HttpClient::call(const QString& method, const std::vector<Variant>& args) {
    if (!endpoint_.isValid() || endpoint_.isEmpty())
        throw Error(QStringLiteral("没有设置 Web 服务地址"), err::Transport, kNotConnected);
    if (!QCoreApplication::instance())
        throw Error(QStringLiteral("Web 服务调用需要 Qt 应用对象"), err::Transport, kNotConnected);

    const QByteArray envelope = buildCall(ns_, method, names_.value(method), args);

    QNetworkAccessManager nam;
    QNetworkRequest req(endpoint_);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    const QString action = action_.isEmpty() ? QString() : QString(action_).replace(QLatin1String("%1"), method);
    req.setRawHeader("SOAPAction", '"' + action.toUtf8() + '"');
    req.setTransferTimeout(timeoutMs_);

    QNetworkReply* reply = nam.post(req, envelope);
    // What the exchange sent, and whether any attempt of it reached the
    // service (lastExchange()).  Qt sends a POST again, on a new connection,
    // when the connection it was written to closes before the answer (and
    // offers no way to turn that off), saying requestSent for each attempt
    // written: the answer (or the refusal) the caller gets may be the
    // resend's, while the service acted on the first.  And the last
    // attempt's error (a refused connection) then says nothing of the first:
    // the exchange counts as reached once a request was written, or anything
    // came back.
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [this] { noteSent(); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [this](qint64 sent, qint64) {
        if (sent > 0) noteReached();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { noteReached(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { noteReached(); });
    bool timedOut = false;
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Safety net in case the transfer timeout does not fire (e.g. connect phase).
        QTimer::singleShot(timeoutMs_ + 1000, &loop, [reply, &timedOut] {
            timedOut = true;
            reply->abort();
        });
        // The wait holds the windows; input meanwhile is dropped, not kept
        // for later.
        ui::WorkInProgress::wait(loop);
    }
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError netError = reply->error();
    const QString netText = reply->errorString();
    reply->deleteLater();
    // The transfer timeout ends the reply as cancelled (or as a timeout on
    // some platforms); callers recognise a timeout by "time out" in the text.
    if (timedOut || netError == QNetworkReply::OperationCanceledError || netError == QNetworkReply::TimeoutError)
        throw Error(QStringLiteral("Web 服务调用超时（time out，%1 毫秒）").arg(timeoutMs_), err::Transport);

    // A fault comes with HTTP 500; read it before judging the transport.
    if (!body.isEmpty() && (status == 200 || status == 500)) {
        ParsedResponse r;
        try {
            r = parseResponse(body);
        } catch (const Error&) {
            if (netError != QNetworkReply::NoError)
                throw Error(QStringLiteral("Web 服务调用失败：%1").arg(netText), err::Transport);
            throw;
        }
        if (r.fault)
            throw Error(QStringLiteral("Web 服务返回错误：%1").arg(r.faultString), err::Fault, r.faultCode);
        return r.result;
    }
    // No attempt made a connection: nothing of the call left this machine.
    // A connection refused to a resend of a request written before is no
    // such proof.
    const bool neverConnected = !lastExchange().reached && (netError == QNetworkReply::ConnectionRefusedError ||
                                             netError == QNetworkReply::HostNotFoundError ||
                                             netError == QNetworkReply::ProxyConnectionRefusedError ||
                                             netError == QNetworkReply::ProxyNotFoundError);
    if (netError != QNetworkReply::NoError)
        throw Error(QStringLiteral("Web 服务调用失败：%1").arg(netText), err::Transport,
                    neverConnected ? kNotConnected : QString());
    throw Error(QStringLiteral("Web 服务没有返回内容（HTTP %1）").arg(status), err::BadReply);
}

}  // namespace kv::soap
