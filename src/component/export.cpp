// The component library's class factory, found by the class registry.
#include "interface/clsI_TAVRYB.h"

#include <cstring>

extern "C" __attribute__((visibility("default"))) kv::com::IUnknown* kvDllGetClassObject(const char* clsid) {
    if (!clsid || std::strcmp(clsid, kv::kClsidClsI_TAVRYB) != 0) return nullptr;
    return new kv::clsI_TAVRYB();
}
