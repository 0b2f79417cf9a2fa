// The component library's exported entries: the class factory, found by the
// class registry, and beside it the host's way to hand in the rural scheme's
// web-service client and its support entry to the rural windows (docs/rural.md).
#include "interface/clsI_TAVRYB.h"
#include "interface/startup.h"
#include "interface/support.h"
#include "shared/webservice.h"

#include <cstring>

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

KV_EXPORT kv::com::IUnknown* kvDllGetClassObject(const char* clsid) {
    if (!clsid || std::strcmp(clsid, kv::kClsidClsI_TAVRYB) != 0) return nullptr;
    return new kv::clsI_TAVRYB();
}

// Hands the calling thread's web-service client to the component: the
// component keeps its own reference to *client (the host may drop its own).
// A null pointer, or a pointer to an empty client, clears it.  Other threads
// keep theirs.
KV_EXPORT void kvSetWebServiceClient(const kv::soap::ClientPtr* client) {
    kv::SetSoapClient(client ? *client : kv::soap::ClientPtr());
}

// The host's listener for addresses saved in the settings window, for the
// calling thread: listener(context, insurance class, address as UTF-8); a
// null listener removes it.  It is called on the thread that saved, after
// the save has been committed.
using kvServiceAddressListener = void (*)(void* context, int insure, const char* addressUtf8);
KV_EXPORT void kvSetServiceAddressListener(kvServiceAddressListener listener, void* context) {
    if (!listener) {
        kv::SetServiceAddressListener({});
        return;
    }
    kv::SetServiceAddressListener([listener, context](int insure, const QString& address) {
        listener(context, insure, address.toUtf8().constData());
    });
}

// The host stand-in's way to the rural scheme's windows that no member of
// the host interface opens (docs/rural.md): runs the action `name` with its
// `argc` arguments (UTF-8), the window owned by `owner` where it takes one,
// on the calling thread's module state.  The result text, or why the action
// was refused, goes to reply(context, text as UTF-8) when a reply is given.
// Returns 0 done, 1 unknown action, 2 refused (not started, bad arguments,
// an error of the window).  The name "" lists the actions, one
// "name arguments" per line.
using kvSupportReply = void (*)(void* context, const char* textUtf8);
KV_EXPORT int kvSupport(const char* name, int argc, const char* const* argv, QWidget* owner, kvSupportReply reply,
                        void* context) {
    const QString action = QString::fromUtf8(name ? name : "");
    kv::SupportOutcome outcome;
    if (action.isEmpty()) {
        outcome.text = kv::SupportUsage();
    } else {
        QStringList args;
        for (int i = 0; argv && i < argc; ++i) args << QString::fromUtf8(argv[i] ? argv[i] : "");
        outcome = kv::RunSupportAction(action, args, owner);
    }
    if (reply) reply(context, outcome.text.toUtf8().constData());
    return int(outcome.status);
}

// The host stand-in's listing of the business log's open entries (kvhost
// intents), in one reading of the log on the calling thread: each entry
// that is not in flight and that the hospital's records or its family's
// proof show settled is closed, reading the host database `connection`
// (null: only what the business log proves); `found` gets what is still
// open (an entry proven whose completion the log could not take marked
// closable), the torn lines and the files that could not be read.
KV_EXPORT void kvListOpenEntries(const kv::ConnectionPtr* connection, kv::journal::Findings* found) {
    kv::journal::Findings listed = kv::ListOpenEntries(connection ? *connection : kv::ConnectionPtr());
    if (found) *found = std::move(listed);
}
