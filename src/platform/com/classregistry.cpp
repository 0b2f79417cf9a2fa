/*
 * Maps ProgIDs to component libraries through an INI file and creates class instances from them.
 * registryPath() chooses the file: the value from setRegistryPath() (read under the mutex), then
 * KV_CLASS_REGISTRY, then kvinsure/classes.ini under the user's config directory, falling back to
 * ~/.config. registerServer and unregisterServer edit the ProgID and CLSID groups. createObject
 * follows ProgID to CLSID to library path, dlopens the library and calls its kvDllGetClassObject
 * factory. Every failure along that chain raises error 429 through cannotCreate.
 */
#include "classregistry.h"

#include "platform/core/error.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <dlfcn.h>

namespace kv::com {
namespace {

QMutex& mutex() {
    static QMutex m;
    return m;
}

QString& configured() {
    static QString p;
    return p;
}

// The reason is the ProgID, the CLSID, the dlerror text or the factory name, depending on which
// step failed.
[[noreturn]] void cannotCreate(const QString& why) {
    throw Error(QStringLiteral("ActiveX 部件不能创建对象: %1").arg(why), 429);
}

}  // namespace

void setRegistryPath(const QString& iniFile) {
    QMutexLocker lock(&mutex());
    configured() = iniFile;
}

QString registryPath() {
    {
        // Only the configured value needs the lock; the environment and config-directory fallbacks
        // read no shared state.
        QMutexLocker lock(&mutex());
        if (!configured().isEmpty()) return configured();
    }
    const QString env = qEnvironmentVariable("KV_CLASS_REGISTRY");
    if (!env.isEmpty()) return env;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kvinsure/classes.ini");
}

void registerServer(const QString& progId, const QString& clsid, const QString& libraryPath) {
    const QString path = registryPath();
    // The directory of the INI file is created first, so registering into a fresh config directory
    // works.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings s(path, QSettings::IniFormat);
    s.setValue(QStringLiteral("ProgID/") + progId, clsid);
    // The library is stored as an absolute path, so createObject finds it from any working
    // directory.
    s.setValue(QStringLiteral("CLSID/") + clsid, QFileInfo(libraryPath).absoluteFilePath());
    s.sync();
}

void unregisterServer(const QString& progId) {
    QSettings s(registryPath(), QSettings::IniFormat);
    const QString clsid = s.value(QStringLiteral("ProgID/") + progId).toString();
    s.remove(QStringLiteral("ProgID/") + progId);
    // The CLSID entry is removed only when the ProgID mapped to one; an unknown ProgID changes
    // nothing in the file.
    if (!clsid.isEmpty()) s.remove(QStringLiteral("CLSID/") + clsid);
    s.sync();
}

std::unique_ptr<IUnknown> createObject(const QString& progId) {
    QSettings s(registryPath(), QSettings::IniFormat);
    const QString clsid = s.value(QStringLiteral("ProgID/") + progId).toString();
    if (clsid.isEmpty()) cannotCreate(progId);
    const QString library = s.value(QStringLiteral("CLSID/") + clsid).toString();
    if (library.isEmpty()) cannotCreate(clsid);

    // Libraries stay loaded for the life of the process, as in-process
    // servers do while objects of theirs may exist.
    void* handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) cannotCreate(QString::fromLocal8Bit(dlerror()));
    auto factory = reinterpret_cast<GetClassObjectFn>(dlsym(handle, "kvDllGetClassObject"));
    if (!factory) cannotCreate(QStringLiteral("kvDllGetClassObject"));
    // The factory gets the CLSID as UTF-8, and the unique_ptr owns the returned object from here
    // on; nullptr means the library does not know that CLSID.
    std::unique_ptr<IUnknown> obj(factory(clsid.toUtf8().constData()));
    if (!obj) cannotCreate(clsid);
    return obj;
}

}  // namespace kv::com
