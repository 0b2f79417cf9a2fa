// The test client's files kvhost ships: beside the program, and the setting
// pointed at them only when nothing else is there.
#include "testtree.h"

#include "platform/settings/registry.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv::test::u8;

QByteArray content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(HostProgram, ShipsTheTestClientsFilesBesideItself) {
    const QString beside = QFileInfo(QStringLiteral(KV_HOST_PROGRAM)).absolutePath();
    for (const char* name : {"Tree.xml", "Tree.txt"}) {
        const QByteArray shipped = content(QDir(beside).filePath(QString::fromUtf8(name)));
        EXPECT_FALSE(shipped.isEmpty()) << name;
        EXPECT_EQ(shipped, content(QStringLiteral(KV_SOURCE_DIR "/host/testtree/") + QString::fromUtf8(name))) << name;
    }
}

TEST(HostProgram, TestClientIsPointedAtTheShippedFilesOnlyWhenNothingElseIsThere) {
    const QString app = u8("KAVLOR"), section = u8("公共全局"), key = u8("医保测试目录");
    QTemporaryDir shipped;
    QFile(QDir(shipped.path()).filePath(QStringLiteral("Tree.xml"))).open(QIODevice::WriteOnly);
    {
        // Nothing set, nothing beside the store: the shipped folder.
        kv::test::TempSettings settings;
        EXPECT_EQ(kv::host::pointTestClientAtShippedTree(shipped.path()), shipped.path());
        EXPECT_EQ(kv::registry::GetSetting(app, section, key, QString()), shipped.path());
    }
    {
        // A folder the site set stays.
        kv::test::TempSettings settings;
        kv::registry::SaveSetting(app, section, key, QStringLiteral("/srv/tree"));
        EXPECT_EQ(kv::host::pointTestClientAtShippedTree(shipped.path()), QStringLiteral("/srv/tree"));
        EXPECT_EQ(kv::registry::GetSetting(app, section, key, QString()), QStringLiteral("/srv/tree"));
    }
    {
        // A pair beside the settings store is the default and stays so.
        kv::test::TempSettings settings;
        const QString store = QFileInfo(kv::registry::storePath()).absolutePath();
        QFile(QDir(store).filePath(QStringLiteral("Tree.xml"))).open(QIODevice::WriteOnly);
        EXPECT_EQ(kv::host::pointTestClientAtShippedTree(shipped.path()), store);
        EXPECT_EQ(kv::registry::GetSetting(app, section, key, QString()), QString());
    }
    {
        // No shipped pair either: nothing.
        kv::test::TempSettings settings;
        QTemporaryDir empty;
        EXPECT_EQ(kv::host::pointTestClientAtShippedTree(empty.path()), QString());
        EXPECT_EQ(kv::registry::GetSetting(app, section, key, QString()), QString());
    }
}

}  // namespace
