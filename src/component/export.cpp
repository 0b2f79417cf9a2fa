// The component library's exported entries: the class factory, found by the
// class registry, and beside it the host's way to hand in the rural scheme's
// web-service client (docs/rural.md).
#include "interface/clsI_TAVRYB.h"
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
