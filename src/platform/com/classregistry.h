#pragma once
// The class registry: how a host creates the component's class by ProgID,
// as a COM host does with CreateObject.
//
// Installing the component writes one INI file (registerServer):
//   [ProgID]   kv9I_TAVRYB.clsI_TAVRYB={09EBA9DE-…}
//   [CLSID]    {09EBA9DE-…}=/path/to/libkv9I_TAVRYB.so
// createObject() looks the ProgID up, loads the library (once per process)
// and asks its exported class factory `kvDllGetClassObject` for an instance.
//
// Location of the file: setRegistryPath(), else $KV_CLASS_REGISTRY, else
// <user config dir>/kvinsure/classes.ini.
#include <QString>
#include <memory>

namespace kv::com {

// What every created object is: the host casts it to the interface it knows.
class IUnknown {
public:
    virtual ~IUnknown() = default;
};

// Signature of the factory each component library exports (C linkage):
//   extern "C" kv::com::IUnknown* kvDllGetClassObject(const char* clsidUtf8);
// It returns a new instance the caller owns, or nullptr for an unknown CLSID.
using GetClassObjectFn = IUnknown* (*)(const char*);

void setRegistryPath(const QString& iniFile);
QString registryPath();

// Writes the ProgID → CLSID → library entries (what self-registration does).
void registerServer(const QString& progId, const QString& clsid, const QString& libraryPath);
void unregisterServer(const QString& progId);

// Creates an instance; throws kv::Error (429, "ActiveX 部件不能创建对象")
// when the ProgID is not registered or its library cannot be loaded.
std::unique_ptr<IUnknown> createObject(const QString& progId);

}  // namespace kv::com
