#pragma once
// The web-service client the component calls the rural scheme's service
// through.  The component only ever uses a client somebody hands it (the
// host, or a test); it never creates or connects one itself.
//
// Calls are late-bound, as the service is: a method name and positional
// arguments in, the method's result out.  Every method of the rural scheme
// returns its reply document as text.
#include "platform/core/error.h"
#include "platform/core/variant.h"
#include "platform/core/writetransaction.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::soap {

// Error numbers raised by clients (kv::Error::number()).
namespace err {
constexpr long Transport = 5401;   // service unreachable, timeout ("time out" in the
                                   // text), HTTP error without a fault
constexpr long Fault = 5402;       // the service answered with a SOAP fault
constexpr long BadReply = 5403;    // the answer is not a SOAP envelope with a result
}  // namespace err

// The source of a Transport error raised before anything of the call left
// this machine: no address, no connection made by any attempt of the
// exchange (refused, the host not found).  The service cannot have seen such
// a call.  A connection refused to a transport's resend of a request that an
// earlier attempt wrote is no such error: the service may have acted on it.
inline const QString kNotConnected = QStringLiteral("soap.notconnected");

// Whether a failed call provably never reached the service (its trace is
// closed as not sent).  A time-out, a dropped connection or a bad answer
// prove nothing: the service may have acted.
inline bool provesNotSent(const Error& e) { return e.number() == err::Transport && e.source() == kNotConnected; }

// What the transport knows of one exchange (a call, with whatever it sent
// again inside it).  A refusal of a request sent more than once proves
// nothing of the first: the service may have acted on that one, and refuses
// the next for what it did (a removal answered "nothing to remove").
struct Exchange {
    int sends = 0;         // times the request was written out, as far as the transport can tell
    bool reached = false;  // some attempt is known to have reached the service
    bool resent() const { return sends > 1; }
};

class Client {
public:
    virtual ~Client() = default;

    // Calls `method` with the arguments in order and blocks until the
    // answer.  Returns the method's result as text, Null when the service
    // answered nil, Empty for a method without result.  Throws kv::Error
    // (numbers above) when the call fails.  Never made inside a write
    // transaction of the host (platform/core/writetransaction.h).
    Variant invoke(const QString& method, const std::vector<Variant>& args) {
        writeTransactions::expectNone("web-service call", method);
        {
            std::lock_guard lock(exchangesMutex_);
            exchanges_[std::this_thread::get_id()] = Exchange();
        }
        return call(method, args);
    }

    // The exchange of this thread's last call through this client, whether
    // it returned or raised (none yet: nothing sent).  A client that cannot
    // tell leaves it at nothing sent.
    Exchange lastExchange() const {
        std::lock_guard lock(exchangesMutex_);
        const auto e = exchanges_.find(std::this_thread::get_id());
        return e == exchanges_.end() ? Exchange() : e->second;
    }

    // The rural scheme's service methods.
    Variant ncmsAction(const QString& version, const QString& hospitalCode,
                       const QString& hospitalCode2, const QString& regionCode,
                       const Variant& businessCode, const QString& request) {
        return invoke(QStringLiteral("ncmsAction"),
                      {version, hospitalCode, hospitalCode2, regionCode, businessCode, request});
    }
    Variant uploadDiseaseMatch(const QString& hospitalCode, const QString& request) {
        return invoke(QStringLiteral("uploadDiseaseMatch"), {hospitalCode, request});
    }
    Variant cancelUploadDiseaseMatch(const QString& hospitalCode, const QString& request) {
        return invoke(QStringLiteral("cancelUploadDiseaseMatch"), {hospitalCode, request});
    }
    Variant getDiseaseCatalog(const QString& hospitalCode) {
        return invoke(QStringLiteral("getDiseaseCatalog"), {hospitalCode});
    }

protected:
    // What invoke does: the transport's call.
    virtual Variant call(const QString& method, const std::vector<Variant>& args) = 0;

    // For call(): the request of this thread's exchange was written out once
    // more (each attempt, a resend or a retry of its own); something of the
    // exchange is known to have reached the service.
    void noteSent() {
        std::lock_guard lock(exchangesMutex_);
        Exchange& e = exchanges_[std::this_thread::get_id()];
        ++e.sends;
        e.reached = true;
    }
    void noteReached() {
        std::lock_guard lock(exchangesMutex_);
        exchanges_[std::this_thread::get_id()].reached = true;
    }

private:
    mutable std::mutex exchangesMutex_;
    std::map<std::thread::id, Exchange> exchanges_;
};

using ClientPtr = std::shared_ptr<Client>;

}  // namespace kv::soap
