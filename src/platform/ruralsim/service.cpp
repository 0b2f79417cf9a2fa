/*
 * Connects the simulated service's state to its loopback SOAP transport. Each request is handled
 * under the service's mutex: its arguments go into a journal entry, and then the fault switches
 * are checked. A failure switch answers without touching the state. Otherwise answerCall runs
 * inside a state transaction, and the delay, lost or killed kinds change only how the committed
 * answer is delivered. A call whose handling throws an Error is answered with a fault carrying the
 * error's description and is not journalled.
 */
#include "service.h"

#include "business.h"
#include "platform/core/error.h"
#include "platform/soap/loopback_service.h"

namespace kv::ruralsim {

namespace {

using soap::LoopbackService;

// Used for a delay switch whose delayMs is zero or negative.
constexpr int kDefaultDelayMs = 35000;

// A failure switch's answer; the call changes nothing.
LoopbackService::Reply failure(const Switch& sw, QString& outcome) {
    // The journal outcome names the switch, e.g. target "123" and kind "false".
    outcome = QStringLiteral("开关 %1：%2").arg(sw.target, sw.kind);
    const QString detail = QStringLiteral("模拟故障");
    // These kinds give a well-formed reply whose status is the kind's own text, or an empty status
    // for "empty".
    if (sw.kind == QLatin1String("false") || sw.kind == QLatin1String("FALSE") || sw.kind == QLatin1String("empty")) {
        const QString status = sw.kind == QLatin1String("empty") ? QString() : sw.kind;
        return LoopbackService::Reply::text(replyDocument(status, detail));
    }
    // withStatus false leaves the status element out altogether.
    if (sw.kind == QLatin1String("missing"))
        return LoopbackService::Reply::text(replyDocument(QString(), detail, QString(), false));
    if (sw.kind == QLatin1String("refuse"))
        return LoopbackService::Reply::text(replyDocument(QStringLiteral("true"), QStringLiteral("模拟拒绝")));
    // The remaining kinds produce replies that no longer follow the reply-document format.
    if (sw.kind == QLatin1String("fault")) return LoopbackService::Reply::fault(QStringLiteral("模拟服务故障"));
    if (sw.kind == QLatin1String("nonxml")) return LoopbackService::Reply::text(QStringLiteral("服务器内部错误（模拟）"));
    return LoopbackService::Reply::drop();  // stopped
}

}  // namespace

RuralService::RuralService(const QString& statePath, quint16 port)
    : state_(std::make_unique<State>(statePath)), transport_(std::make_unique<LoopbackService>(port)) {
    transport_->setRecordRequests(false);  // the journal is the record
    // The handler runs on the transport's thread. mutex_ is the same one withState takes, so a
    // caller's state changes never interleave with an answer.
    transport_->setHandler([this](const LoopbackService::Request& r) {
        QMutexLocker lock(&mutex_);
        JournalEntry e;
        e.method = r.method;
        // Missing positions read as empty text, so a short argument list cannot index past its
        // end.
        auto arg = [&](std::size_t i) { return i < r.args.size() ? r.args[i].toText() : QString(); };
        if (r.method == QLatin1String("ncmsAction")) {
            e.version = arg(0);
            e.hospitalCode = arg(1);
            e.hospitalCode2 = arg(2);
            e.regionCode = arg(3);
            bool ok = false;
            // A code that is not a number becomes -1. switchFor then skips the code target, and
            // the journal stores NULL; " 123 " trims to 123.
            const int code = arg(4).trimmed().toInt(&ok);
            e.code = ok ? code : -1;
            e.request = arg(5);
        } else {
            e.hospitalCode = arg(0);
            e.request = r.args.size() > 1 ? arg(1) : QString();
        }

        LoopbackService::Reply reply;
        try {
            // Lookup order is the business code, then the method, then "*".
            const std::optional<Switch> sw = state_->switchFor(r.method, e.code);
            // The kinds that let the call act, the answer late or lost.
            const bool acts = sw && (sw->kind == QLatin1String("delay") || sw->kind == QLatin1String("lost") ||
                                     sw->kind == QLatin1String("killed"));
            // Failure kinds skip the transaction entirely, but the journal still records whether
            // the request parsed.
            if (sw && !acts) {
                e.wellFormed = requestIsWellFormed(r.method, r.args);
                reply = failure(*sw, e.outcome);
            } else {
                // Any exception from answerCall or commit rolls back and rethrows, so a
                // half-answered call leaves no changes.
                state_->begin();
                Answer a;
                try {
                    a = answerCall(*state_, r.method, r.args, e.wellFormed);
                    state_->commit();
                } catch (...) {
                    state_->rollback();
                    throw;
                }
                e.outcome = a.fault ? QStringLiteral("故障：") + a.detail : a.status + u' ' + a.detail;
                reply = a.fault ? LoopbackService::Reply::fault(a.detail) : LoopbackService::Reply::text(a.xml);
                // The state change is already committed; only the reply waits.
                if (sw && sw->kind == QLatin1String("delay")) {
                    reply = reply.delayed(sw->delayMs > 0 ? sw->delayMs : kDefaultDelayMs);
                    e.outcome += QStringLiteral("（开关 %1：delay）").arg(sw->target);
                } else if (sw) {
                    // Once: the resend, or the next call, is answered as usual.
                    reply = sw->kind == QLatin1String("lost") ? LoopbackService::Reply::drop()
                                                              : LoopbackService::Reply::gone();
                    e.outcome += QStringLiteral("（开关 %1：%2，未应答）").arg(sw->target, sw->kind);
                    state_->clearSwitch(sw->target);
                }
            }
            // Written after the commit, so a journal failure still leaves the call's changes.
            state_->addJournal(e);
        } catch (const Error& err) {
            reply = LoopbackService::Reply::fault(err.description());
        }
        return reply;
    });
}

RuralService::~RuralService() {
    // The transport's thread stops before the state it reads goes.
    transport_.reset();
}

QUrl RuralService::address() const { return transport_->address(); }

bool RuralService::restart() { return transport_->listenAgain(); }

}  // namespace kv::ruralsim
