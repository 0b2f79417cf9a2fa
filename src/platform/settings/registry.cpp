/*
 * Keeps VB-style settings in one INI file through QSettings. Each call opens the store afresh at
 * storePath() and maps application and section to a group and the key to a value name, with every
 * backslash turned into a slash so that it nests. The configured path lives in a mutex-guarded
 * static, and the environment variable and the user config directory are consulted only while it
 * is empty. Every save, every delete and every path change bumps an atomic counter, so callers can
 * notice changes made by this process.
 */
#include "registry.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>

namespace kv::registry {
namespace {

QMutex& mutex() {
    static QMutex m;
    return m;
}

QString& configuredPath() {
    static QString p;
    return p;
}

std::atomic<unsigned long long>& changes() {
    static std::atomic<unsigned long long> n{0};
    return n;
}

QString groupOf(const QString& app, const QString& section) {
    QString s = section;
    s.replace(u'\\', u'/');
    QString g = app;
    if (!s.isEmpty()) g += u'/' + s;
    return g;
}

QString keyOf(const QString& key) {
    QString k = key;
    k.replace(u'\\', u'/');
    return k;
}

// The file's directory is made first, so a save into a config directory that does not exist yet
// still has somewhere to be written.
QSettings open() {
    const QString path = storePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    return QSettings(path, QSettings::IniFormat);
}

}  // namespace

void setStorePath(const QString& iniFile) {
    QMutexLocker lock(&mutex());
    configuredPath() = iniFile;
    ++changes();
}

QString storePath() {
    {
        QMutexLocker lock(&mutex());
        if (!configuredPath().isEmpty()) return configuredPath();
    }
    // The lock covers only the configured path; the environment and standard locations are read
    // after it is released.
    const QString env = qEnvironmentVariable("KV_SETTINGS");
    if (!env.isEmpty()) return env;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/kvinsure/registry.ini");
}

QString GetSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue) {
    QSettings s = open();
    s.beginGroup(groupOf(app, section));
    const QVariant v = s.value(keyOf(key));
    // An absent key gives the default; a stored value, even an empty text, is returned as it is.
    return v.isValid() ? v.toString() : defaultValue;
}

void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value) {
    QSettings s = open();
    s.beginGroup(groupOf(app, section));
    s.setValue(keyOf(key), value);
    s.endGroup();
    // sync() writes the file before the counter moves, so a reader that sees the new count finds
    // the new value on disk.
    s.sync();
    ++changes();
}

void DeleteSetting(const QString& app, const QString& section, const QString& key) {
    QSettings s = open();
    if (key.isEmpty()) {
        // An empty key removes the section's whole group, nested subgroups included.
        s.remove(groupOf(app, section));
    } else {
        s.beginGroup(groupOf(app, section));
        s.remove(keyOf(key));
        s.endGroup();
    }
    s.sync();
    ++changes();
}

QStringList GetAllSettings(const QString& app, const QString& section) {
    QSettings s = open();
    s.beginGroup(groupOf(app, section));
    // childKeys() lists only the values directly inside the section, not those of sections nested
    // under it.
    return s.childKeys();
}

unsigned long long changeCount() { return changes().load(); }

}  // namespace kv::registry
