#pragma once
// A stand-in for the rural scheme's web service on 127.0.0.1, for tests and
// the host's demo mode.  It serves SOAP 1.1 over plain HTTP from a thread of
// its own (so a client blocking on the calling thread is answered), on a
// port the system chooses.
//
// Out of the box it answers the business codes of ncmsAction and the
// disease methods with a success reply; a test sets the reply of a code, or
// a handler for everything, and reads back the requests received.  An HTTP
// GET of any path is answered 200 with a short service description, as a
// service answers the fetch of its WSDL address.
//
//   kv::soap::LoopbackService svc;
//   svc.setBusinessReply(302, LoopbackService::statusReply("false", "无此住院"));
//   auto c = std::make_shared<kv::soap::HttpClient>(svc.address());
#include "platform/core/variant.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace kv::soap {

class LoopbackService {
public:
    struct Request {
        QString method;
        std::vector<Variant> args;
        QByteArray soapAction;   // header value as sent
        QByteArray body;         // the envelope as received
    };
    struct Reply {
        // Drop: close without answer; Gone: close without answer and stop
        // listening, as a service killed mid-call (listenAgain() brings it back).
        enum Kind { Result, Fault, RawHttp, Drop, Gone } kind = Result;
        Variant result;          // Result: text, Null (nil) or Empty (no result element)
        QString faultString;     // Fault
        int httpStatus = 200;    // RawHttp: status and body sent as they are
        QByteArray rawBody;
        int delayMs = 0;         // the answer leaves this long after the request
        static Reply text(const QString& xml) { Reply r; r.result = xml; return r; }
        static Reply nil() { Reply r; r.result = Variant::null(); return r; }
        static Reply fault(const QString& s) { Reply r; r.kind = Fault; r.faultString = s; return r; }
        static Reply raw(int status, QByteArray body) {
            Reply r; r.kind = RawHttp; r.httpStatus = status; r.rawBody = std::move(body); return r;
        }
        static Reply drop() { Reply r; r.kind = Drop; return r; }
        static Reply gone() { Reply r; r.kind = Gone; return r; }
        Reply delayed(int ms) const { Reply r = *this; r.delayMs = ms; return r; }
    };
    using Handler = std::function<Reply(const Request&)>;

    // `port` 0: a free port the system chooses.
    explicit LoopbackService(quint16 port = 0);
    ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    // http://127.0.0.1:<port>/ncms/services/NcmsService
    QUrl address() const;

    // Listens again on its port after a Gone reply (true when it does).
    bool listenAgain();

    // The reply of one ncmsAction business code (replaces the default).
    void setBusinessReply(int code, const Reply& reply);
    void setBusinessReply(int code, const QString& xml) { setBusinessReply(code, Reply::text(xml)); }
    // Answers every request (the business replies are then not used);
    // an empty handler goes back to the defaults.  Runs on the service's thread.
    void setHandler(Handler handler);

    // Whether requests() keeps what arrives (on by default); a service that
    // keeps its own journal turns it off so that a long run does not grow.
    void setRecordRequests(bool on);
    std::vector<Request> requests() const;
    void clearRequests();

    // The service description served to an HTTP GET.
    static QByteArray serviceDescription();

    // A reply document: declaration, <result>, <status>, <detail>, the
    // extra elements given as raw XML, </result>.
    static QString statusReply(const QString& status, const QString& detail,
                               const QString& extraXml = QString());
    // The default answer to a request.
    static Reply defaultReply(const Request& request);

    struct Impl;
private:
    std::unique_ptr<Impl> d_;
};

}  // namespace kv::soap
