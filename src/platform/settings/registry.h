#pragma once
// The settings store in place of the Windows registry's
// "VB and VBA Program Settings" branch, read and written with VB's
// GetSetting/SaveSetting/DeleteSetting semantics.
//
// The store is one INI file (QSettings, UTF-8).  Application, section and
// key make the path: a "\" inside a section name, as in "公共模块\操作",
// nests a group exactly as the registry nests a key, so
//   SaveSetting("KAVLOR", "公共模块\操作", "输入匹配", "1")
// is stored as [KAVLOR] / 公共模块/操作/输入匹配 … in the INI file.
//
// Location: setStorePath(), else the environment variable KV_SETTINGS,
// else <user config dir>/kvinsure/registry.ini.
#include <QString>
#include <QStringList>

namespace kv::registry {

void setStorePath(const QString& iniFile);  // "" = back to the default rule
QString storePath();

QString GetSetting(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
void SaveSetting(const QString& app, const QString& section, const QString& key, const QString& value);
// Deletes one value, or the whole section when key is empty.
void DeleteSetting(const QString& app, const QString& section, const QString& key = QString());
// The value names of a section.
QStringList GetAllSettings(const QString& app, const QString& section);
// Grows with every change this process makes to the store (and with every
// change of its path), so a value read earlier can be kept until it moves.
unsigned long long changeCount();

}  // namespace kv::registry
