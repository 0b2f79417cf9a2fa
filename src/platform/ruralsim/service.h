#pragma once
// The simulated rural-scheme web service: SOAP 1.1 over HTTP on 127.0.0.1,
// served from a thread of its own on the soap stand-in's transport, with
// state of its own (state.h) and a journal of every call.  Tests keep the
// state in memory; kvhost keeps it in a file of its own.
//
//   kv::ruralsim::RuralService rural;                  // in memory, free port
//   gobjSoapClient = std::make_shared<kv::soap::HttpClient>(rural.address().toString());
//   rural.setSwitch("123", "false");                   // business 123 refuses
//   rural.journal().back().request                     // what the caller sent
//
// It answers the business codes of ncmsAction (123, 124, 126, 202, 302,
// 401 to 408) and the methods uploadDiseaseMatch, cancelUploadDiseaseMatch
// and getDiseaseCatalog as its state says; docs/rural.md lists the answers.
// An HTTP GET of its address is answered 200 (a service description).
#include "state.h"

#include <QMutex>
#include <QUrl>
#include <functional>
#include <memory>

namespace kv::soap {
class LoopbackService;
}

namespace kv::ruralsim {

class RuralService {
public:
    // `statePath` empty: state in memory, seeded with the demo data.
    // `port` 0: a free port the system chooses.
    explicit RuralService(const QString& statePath = QString(), quint16 port = 0);
    ~RuralService();
    RuralService(const RuralService&) = delete;
    RuralService& operator=(const RuralService&) = delete;

    // http://127.0.0.1:<port>/ncms/services/NcmsService
    QUrl address() const;

    // Runs `f` on the state while no call is being answered.
    template <class F>
    auto withState(F&& f) {
        QMutexLocker lock(&mutex_);
        return f(*state_);
    }

    std::vector<JournalEntry> journal() { return withState([](State& s) { return s.journal(); }); }
    // `delayMs` for the kind "delay" (0: 35 seconds, past a client's default 30).
    void setSwitch(const QString& target, const QString& kind, int delayMs = 0) {
        withState([&](State& s) { s.setSwitch({target, kind, delayMs}); });
    }
    void clearSwitches() { withState([](State& s) { s.clearSwitch(QString()); }); }
    // Listens again on its port after a "killed" switch fired.
    bool restart();
    void reset() { withState([](State& s) { s.reset(); }); }

private:
    QMutex mutex_;
    std::unique_ptr<State> state_;
    std::unique_ptr<soap::LoopbackService> transport_;
};

}  // namespace kv::ruralsim
