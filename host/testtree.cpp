/*
 * Finds the folder the web-service test client reads Tree.xml from. A folder already stored under
 * KAVLOR\公共全局\医保测试目录 is returned without checking it, then the settings store's own folder is
 * tried, and only when both fail is the shipped folder written into the setting.
 */
#include "testtree.h"

#include "platform/settings/registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kv::host {
namespace {

const QString kApp = QStringLiteral("KAVLOR");
const QString kSection = QStringLiteral("公共全局");
const QString kKey = QStringLiteral("医保测试目录");

bool holdsTree(const QString& folder) { return QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Tree.xml"))); }

}  // namespace

QString shippedTestTreeFolder() { return QCoreApplication::applicationDirPath(); }

QString pointTestClientAtShippedTree(const QString& shipped) {
    const QString set = registry::GetSetting(kApp, kSection, kKey, QString());
    if (!set.isEmpty()) return set;
    const QString beside = QFileInfo(registry::storePath()).absolutePath();
    if (holdsTree(beside)) return beside;
    // When the shipped folder lacks Tree.xml nothing is written, so the next call runs the whole
    // check again.
    if (!holdsTree(shipped)) return QString();
    registry::SaveSetting(kApp, kSection, kKey, shipped);
    return shipped;
}

}  // namespace kv::host
