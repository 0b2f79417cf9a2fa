#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

namespace kv::print {

namespace {

std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray name = QFile::encodeName(path);
    return std::filesystem::path(std::string(name.constData(), size_t(name.size())));
#endif
}

// A new empty file beside `info`, hidden and named after it so that nobody
// takes it for a finished output: ".<name>.<random>.part".  Created with the
// folder's ordinary permissions, never over a file that is there.
QString createTemporary(const QFileInfo& info) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = u'.' + info.fileName() + u'.' +
                             QString::number(QRandomGenerator::global()->generate(), 36) + QStringLiteral(".part");
        QFile file(info.absoluteDir().filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file.fileName();
        if (file.exists()) continue;  // the name is taken: another
        return QString();
    }
    return QString();
}

}  // namespace

bool writeWholeFile(const QString& path, const FileWriter& write, QString* error) {
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    const QString temporary = createTemporary(info);
    if (temporary.isEmpty()) {
        if (error) *error = QStringLiteral("无法创建文件：") + path;
        return false;
    }
    QString reason;
    bool whole = write(temporary, &reason);
    if (whole) {
        // One step: the name holds the old file or the whole new one, never
        // a part, whenever the desk stops.  The file is not forced to the
        // disk first: that guards against the machine losing power, at a
        // cost every export would pay.
        std::error_code failed;
        std::filesystem::rename(nativePath(temporary), nativePath(path), failed);
        if (failed) {
            whole = false;
            reason = QStringLiteral("无法写入文件：") + path + QStringLiteral("（") +
                     QString::fromLocal8Bit(failed.message()) + QStringLiteral("）");
        }
    }
    if (whole) return true;
    QFile::remove(temporary);
    if (error) *error = reason;
    return false;
}

}  // namespace kv::print
