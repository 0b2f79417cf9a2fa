#pragma once
// The host's side of the rural scheme's web service, as a hospital's own host
// would do it: build an HTTP SOAP client from the current class's service
// address (insurance parameter 服务器地址) and hand it to the component
// through the component library's exported entry; hand in a new one when the
// settings window saves another address; hand in nothing without an address.
//
// For people trying the system, kvhost also runs the simulated rural-scheme
// service beside it (startSimulator) and points the class's address at it
// when the address is empty or a loopback address where no other desk's
// simulated service answers.
#include "platform/hostdb/connection.h"
#include "platform/ruralsim/state.h"
#include "platform/soap/client.h"

#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>

namespace kv::ruralsim {
class RuralService;
}

namespace kv::host {

// The simulated service's state file that goes with a host database file:
// FILE.rural.db beside "FILE.db" (FILE.rural when the file has no suffix).
QString defaultRuralStatePath(const QString& db);

// Runs `work` on the simulated service's state in the file `statePath`,
// waiting for the file as the desks wait for the host's: each attempt's
// statements wait `busyTimeoutMs` for another program's write lock, and a
// file still held then is tried again, as the host stand-in tries its other
// work on a database another desk holds (kLockedAttempts).  Raises what the
// last attempt raised; an attempt that failed changed nothing.
void withRuralState(const QString& statePath, const std::function<void(ruralsim::State&)>& work,
                    int busyTimeoutMs = ruralsim::kBusyTimeoutMs);

// Whether an address names this machine (127.0.0.1, localhost, ::1).
bool isLoopbackAddress(const QString& address);

// Whether the simulated service at `address` takes the class's stored
// address over: not when it is stored already, nor when the stored one is a
// hospital's own address or a loopback address where a service answers
// (another desk's simulated service).
bool mayTakeOver(const QString& stored, const QString& address);

// Class `insure`'s stored 服务器地址 ("" when there is none).
QString storedServiceAddress(const ConnectionPtr& connection, std::int16_t insure);
// Stores `address` as class `insure`'s 服务器地址 when it may take the stored
// one over (mayTakeOver), reading, checking and writing in one transaction so
// that desks started together agree; a database locked by another desk is
// tried again a few times.  The address stored afterwards.
QString claimServiceAddress(const ConnectionPtr& connection, std::int16_t insure, const QString& address);

class RuralLink {
public:
    // Resolves the component library's entries (throws kv::Error when the
    // library lacks them) and installs the listener for saved addresses.
    RuralLink(ConnectionPtr connection, std::int16_t insure);
    // Clears the client and the listener of this thread.
    ~RuralLink();
    RuralLink(const RuralLink&) = delete;
    RuralLink& operator=(const RuralLink&) = delete;

    // Starts the simulated service with its state in `statePath` ("" keeps it
    // in memory) and stores its address as the class's 服务器地址 when that
    // is empty or a loopback address where nothing answers (mayTakeOver); a
    // write that meets a locked database is retried a few times.
    void startSimulator(const QString& statePath);
    ruralsim::RuralService* simulator() const { return simulator_.get(); }

    // The class's stored 服务器地址 ("" when there is none).
    QString storedAddress() const;
    // Hands in a client for the stored address, or nothing when it is empty.
    void handInStored() { handIn(storedAddress()); }
    // Hands in a client for `address`; an empty address clears it.
    void handIn(const QString& address);
    // The client handed in last (empty when none).
    soap::ClientPtr client() const { return client_; }

    // The settings window saved `address` for class `insure`: a new client
    // for the current class (an empty address hands in nothing).
    void addressSaved(int insure, const QString& address);

    // The link of the calling thread (null when none is alive).
    static RuralLink* current();

private:
    static void addressSavedEntry(void* context, int insure, const char* addressUtf8);

    ConnectionPtr connection_;
    std::int16_t insure_;
    std::unique_ptr<ruralsim::RuralService> simulator_;
    soap::ClientPtr client_;
    void (*setClient_)(const soap::ClientPtr*) = nullptr;
    void (*setListener_)(void (*)(void*, int, const char*), void*) = nullptr;
};

// What gui, demo and script do after creating the component: unless
// `simulate` is false, start the simulated service with its state beside the
// host database (and say where it listens); then hand in the client for the
// class's stored address.
std::unique_ptr<RuralLink> linkRural(ConnectionPtr connection, std::int16_t insure, const QString& db, bool simulate);

}  // namespace kv::host
