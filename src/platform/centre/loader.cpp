/*
 * Binds the insurance centre's client library at run time and caches the addresses of its
 * functions. One process-wide Binding, guarded by its mutex, holds the configured path, the path
 * of the open handle and a name-to-address map. lookup() picks the current path (configured path,
 * then KV_CENTRE_LIBRARY, then the built-in default) and reopens the library when that path
 * differs from the bound one. It also caches each dlsym result, absent functions included.
 * resolve() and tryResolve() differ only in whether an absent function raises an error, and
 * unloadLibrary() closes the handle and empties the cache.
 */
#include "loader.h"

#include "centre.h"
#include "platform/core/error.h"

#include <QByteArray>
#include <QFile>
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#ifndef KV_SIMCENTRE_LIBRARY
#define KV_SIMCENTRE_LIBRARY "libkvsimcentre.so"
#endif

namespace kv::centre {
namespace {

// The binding is process-wide like the loader of the operating system: one
// library, opened once, its functions looked up once.
struct Binding {
    std::mutex mutex;
    QString configured;             // setLibraryPath()
    QString boundPath;              // path of `handle`
    void* handle = nullptr;
    // A cached nullptr records that the library lacks the function, so the name is not looked up
    // again until release() empties the map.
    std::map<std::string, void*> functions;  // name -> address (nullptr: absent)

    void release() {
        if (handle) dlclose(handle);
        handle = nullptr;
        boundPath.clear();
        functions.clear();
    }
};

Binding& binding() {
    static Binding b;
    return b;
}

QString currentPath(const Binding& b) {
    if (!b.configured.isEmpty()) return b.configured;
    const QByteArray env = qgetenv("KV_CENTRE_LIBRARY");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return defaultLibraryPath();
}

void* lookup(const char* name, bool required) {
    Binding& b = binding();
    std::lock_guard lock(b.mutex);
    const QString path = currentPath(b);
    // If the path has changed since the last bind, the old library is closed first, and its cached
    // addresses go with it.
    if (b.handle && b.boundPath != path) b.release();
    if (!b.handle) {
        b.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!b.handle) {
            const char* why = dlerror();
            throw Error(QStringLiteral("文件未找到: %1 (%2)").arg(path, QString::fromLocal8Bit(why ? why : "")),
                        ErrFileNotFound, QStringLiteral("centre"));
        }
        b.boundPath = path;
    }
    auto it = b.functions.find(name);
    if (it == b.functions.end()) {
        // Clears any pending dlerror state before the dlsym call.
        dlerror();
        it = b.functions.emplace(name, dlsym(b.handle, name)).first;
    }
    // A missing function is remembered even when it raises here, so later tryResolve() calls for
    // that name return nullptr without asking the library again.
    if (!it->second && required)
        throw Error(QStringLiteral("找不到 DLL 入口点 %1 (在 %2 中)").arg(QString::fromLatin1(name), path),
                    ErrEntryPointNotFound, QStringLiteral("centre"));
    return it->second;
}

}  // namespace

void setLibraryPath(const QString& path) {
    Binding& b = binding();
    std::lock_guard lock(b.mutex);
    b.configured = path;
}

QString libraryPath() {
    Binding& b = binding();
    std::lock_guard lock(b.mutex);
    return currentPath(b);
}

QString defaultLibraryPath() { return QString::fromUtf8(KV_SIMCENTRE_LIBRARY); }

void unloadLibrary() {
    Binding& b = binding();
    std::lock_guard lock(b.mutex);
    b.release();
}

void* resolve(const char* name) { return lookup(name, true); }
void* tryResolve(const char* name) { return lookup(name, false); }

}  // namespace kv::centre
