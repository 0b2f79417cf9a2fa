#include "loopback_service.h"

#include "client.h"
#include "envelope.h"
#include "platform/core/error.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <map>

namespace kv::soap {

namespace {

const QString kServiceNs = QStringLiteral("http://ncms.service/");

// Builds a whole HTTP/1.1 response with Content-Length and Connection: close, so the client reads
// exactly the body and then sees the connection end; only 200 and 500 get their own reason phrase,
// any other status says "Error".
QByteArray httpResponse(int status, const QByteArray& body) {
    const QByteArray reason = status == 200 ? "OK" : status == 500 ? "Internal Server Error" : "Error";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: text/xml; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}

}  // namespace

struct LoopbackService::Impl {
    QThread thread;
    QTcpServer* server = nullptr;
    // The port listen() actually bound, kept so that listenAgain() binds the same one.
    quint16 port = 0;

    // Mutable so that the const requests() can lock it.
    mutable QMutex mutex;
    std::map<int, Reply> business;
    Handler handler;
    std::vector<Request> requests;
    bool recordRequests = true;

    // Runs on the service's thread.
    void accept() {
        // Drains every pending connection, since one newConnection signal may stand for several;
        // each socket deletes itself on disconnect and is the context of its own lambdas.
        while (QTcpSocket* s = server->nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* s) {
        // Partial data waits between readyRead calls in the socket's "kvbuf" property, and each
        // call parses the headers again from the start.
        QByteArray buf = s->property("kvbuf").toByteArray() + s->readAll();
        s->setProperty("kvbuf", buf);
        const int headerEnd = buf.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QList<QByteArray> lines = buf.left(headerEnd).split('\n');
        qsizetype length = 0;
        QByteArray action;
        for (const QByteArray& raw : lines) {
            const QByteArray line = raw.trimmed();
            const int colon = line.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Header names are compared lower-cased; without a Content-Length the length stays 0
            // and the body is taken as empty.
            if (name == "content-length") length = value.toLongLong();
            else if (name == "soapaction") action = value;
        }
        // A GET of any path is answered at once, before any body is waited for.
        if (lines.first().startsWith("GET ")) {
            s->setProperty("kvbuf", QByteArray());
            s->write(httpResponse(200, serviceDescription()));
            s->disconnectFromHost();
            return;
        }
        // For example, with the blank line at 100 and Content-Length 250, the request is complete
        // once the buffer holds 354 bytes.
        if (buf.size() < headerEnd + 4 + length) return;
        const QByteArray body = buf.mid(headerEnd + 4, length);
        s->setProperty("kvbuf", QByteArray());
        QString method;
        const Reply reply = answer(body, action, method);
        // Drop and Gone abort the socket, so the client sees the connection reset without any
        // answer.
        if (reply.kind == Reply::Drop || reply.kind == Reply::Gone) {
            // Gone: no one else gets in, a resend of this request included.
            if (reply.kind == Reply::Gone) server->close();
            s->abort();
            return;
        }
        const QByteArray bytes = encode(reply, method);
        if (reply.delayMs <= 0) {
            s->write(bytes);
            s->disconnectFromHost();
            return;
        }
        // The socket belongs to the server: a late answer dies with it.
        QTimer::singleShot(reply.delayMs, s, [s, bytes] {
            // The timer runs only while the socket exists, and the state check skips a client that
            // already closed.
            if (s->state() != QAbstractSocket::ConnectedState) return;
            s->write(bytes);
            s->disconnectFromHost();
        });
    }

    // Result falls through to a 200 response carrying the result; Drop and Gone never get here
    // because read() returns before encoding them.
    static QByteArray encode(const Reply& reply, const QString& method) {
        switch (reply.kind) {
        case Reply::Fault: return httpResponse(500, buildFault(reply.faultString));
        case Reply::RawHttp: return httpResponse(reply.httpStatus, reply.rawBody);
        case Reply::Result:
        case Reply::Drop:
        case Reply::Gone: break;
        }
        return httpResponse(200, buildResponse(kServiceNs, method, reply.result));
    }

    // A body that is not a SOAP call is answered HTTP 500 with a soap:Client fault, is not
    // recorded, and leaves `method` empty.
    Reply answer(const QByteArray& body, const QByteArray& action, QString& method) {
        Request req;
        req.body = body;
        req.soapAction = action;
        try {
            const ParsedCall call = parseCall(body);
            req.method = call.method;
            req.args = call.args;
        } catch (const Error& e) {
            Reply r;
            r.kind = Reply::RawHttp;
            r.httpStatus = 500;
            r.rawBody = buildFault(e.description(), QStringLiteral("soap:Client"));
            return r;
        }
        Reply reply;
        {
            // The lock is held across the handler call, so a handler must not call the service's
            // setters or requests(), which take the same mutex.
            QMutexLocker lock(&mutex);
            if (recordRequests) requests.push_back(req);
            if (handler) {
                reply = handler(req);
            } else {
                bool found = false;
                // The business table is used only for ncmsAction with at least five arguments,
                // keyed by the fifth one trimmed and read as an integer; a non-numeric code or a
                // code with no entry goes to defaultReply().
                if (req.method == QLatin1String("ncmsAction") && req.args.size() >= 5) {
                    bool ok = false;
                    const int code = req.args[4].toText().trimmed().toInt(&ok);
                    auto it = ok ? business.find(code) : business.end();
                    if (it != business.end()) { reply = it->second; found = true; }
                }
                if (!found) reply = defaultReply(req);
            }
        }
        method = req.method;
        return reply;
    }
};

LoopbackService::LoopbackService(quint16 port) : d_(std::make_unique<Impl>()) {
    d_->thread.setObjectName(QStringLiteral("kv-soap-loopback"));
    d_->thread.start();
    // Created without a parent, so that it can be moved to the service thread.
    d_->server = new QTcpServer;
    d_->server->moveToThread(&d_->thread);
    bool ok = false;
    QString why;
    Impl* d = d_.get();
    // Blocking: when this returns, ok, why and port have been set on the service thread.
    QMetaObject::invokeMethod(
        d->server,
        [d, &ok, &why, port] {
            QObject::connect(d->server, &QTcpServer::newConnection, d->server, [d] { d->accept(); });
            ok = d->server->listen(QHostAddress::LocalHost, port);
            // With port 0 requested, serverPort() gives the port the system chose.
            d->port = d->server->serverPort();
            why = d->server->errorString();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        // On failure the server is deleted on its own thread and the thread is stopped before the
        // throw.
        QMetaObject::invokeMethod(d->server, [d] { delete d->server; }, Qt::BlockingQueuedConnection);
        d->thread.quit();
        d->thread.wait();
        throw Error(QStringLiteral("本机 Web 服务无法启动：%1").arg(why), err::Transport);
    }
}

LoopbackService::~LoopbackService() {
    Impl* d = d_.get();
    // The server is deleted on its own thread before that thread stops; its accepted sockets are
    // its children and go with it.
    QMetaObject::invokeMethod(d->server, [d] { delete d->server; d->server = nullptr; },
                              Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

QUrl LoopbackService::address() const {
    // The path is fixed text: the server answers a request on any path.
    return QUrl(QStringLiteral("http://127.0.0.1:%1/ncms/services/NcmsService").arg(d_->port));
}

bool LoopbackService::listenAgain() {
    Impl* d = d_.get();
    bool ok = false;
    QMetaObject::invokeMethod(
        d->server, [d, &ok] { ok = d->server->isListening() || d->server->listen(QHostAddress::LocalHost, d->port); },
        Qt::BlockingQueuedConnection);
    return ok;
}

void LoopbackService::setBusinessReply(int code, const Reply& reply) {
    QMutexLocker lock(&d_->mutex);
    d_->business[code] = reply;
}

void LoopbackService::setHandler(Handler handler) {
    QMutexLocker lock(&d_->mutex);
    d_->handler = std::move(handler);
}

void LoopbackService::setRecordRequests(bool on) {
    QMutexLocker lock(&d_->mutex);
    d_->recordRequests = on;
}

std::vector<LoopbackService::Request> LoopbackService::requests() const {
    QMutexLocker lock(&d_->mutex);
    return d_->requests;
}

void LoopbackService::clearRequests() {
    QMutexLocker lock(&d_->mutex);
    d_->requests.clear();
}

QByteArray LoopbackService::serviceDescription() {
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<definitions xmlns=\"http://schemas.xmlsoap.org/wsdl/\" targetNamespace=\"http://ncms.service/\" "
        "name=\"NcmsService\">\r\n"
        "  <service name=\"NcmsService\"/>\r\n"
        "</definitions>");
}

// Status and detail are HTML-escaped and extraXml goes in raw: ("true", "成功") gives
// <status>true</status>, <detail>成功</detail>, then </result> with nothing between them.
QString LoopbackService::statusReply(const QString& status, const QString& detail, const QString& extraXml) {
    auto esc = [](const QString& s) { return s.toHtmlEscaped(); };
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<result>\r\n  <status>%1</status>\r\n"
                          "  <detail>%2</detail>\r\n%3</result>")
        .arg(esc(status), esc(detail), extraXml.isEmpty() ? QString() : extraXml + QStringLiteral("\r\n"));
}

LoopbackService::Reply LoopbackService::defaultReply(const Request& req) {
    if (req.method == QLatin1String("ncmsAction")) {
        // Exactly six arguments are required here, though the business lookup needs only five.
        if (req.args.size() != 6) return Reply::fault(QStringLiteral("ncmsAction 需要 6 个参数"));
        bool ok = false;
        const int code = req.args[4].toText().trimmed().toInt(&ok);
        if (!ok) return Reply::fault(QStringLiteral("业务号不是数字"));
        // Each listed code gets the same plain success reply; any other number gets status false
        // naming the code.
        switch (code) {
        case 123: case 124: case 126: case 302: case 404:
        case 401: case 402: case 403: case 406: case 407: case 408:
            return Reply::text(statusReply(QStringLiteral("true"), QStringLiteral("成功")));
        case 405:
            return Reply::text(statusReply(QStringLiteral("true"), QStringLiteral("删除成功")));
        case 202:
            return Reply::text(statusReply(QStringLiteral("true"), QStringLiteral("成功"),
                                           QStringLiteral("  <personId>P0001</personId>")));
        default:
            return Reply::text(statusReply(QStringLiteral("false"), QStringLiteral("不支持的业务：%1").arg(code)));
        }
    }
    if (req.method == QLatin1String("uploadDiseaseMatch") || req.method == QLatin1String("cancelUploadDiseaseMatch"))
        return Reply::text(statusReply(QStringLiteral("true"), QStringLiteral("成功")));
    if (req.method == QLatin1String("getDiseaseCatalog"))
        return Reply::text(statusReply(QStringLiteral("true"), QStringLiteral("成功"),
                                       QStringLiteral("  <list>\r\n"
                                                      "    <diseaseId>J00</diseaseId><diseaseName>急性鼻咽炎</diseaseName><pinyinCode>JXBYY</pinyinCode>\r\n"
                                                      "    <diseaseId>J01</diseaseId><diseaseName>急性鼻窦炎</diseaseName><pinyinCode>JXBDY</pinyinCode>\r\n"
                                                      "  </list>")));
    // An unknown method is answered as a fault, which encode() sends with HTTP 500.
    return Reply::fault(QStringLiteral("未知的方法：%1").arg(req.method));
}

}  // namespace kv::soap
