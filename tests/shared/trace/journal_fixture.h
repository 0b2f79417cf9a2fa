#pragma once
// A business-log folder of its own for the trace's tests, with the helpers
// that write to today's day file as another writer would.
#include "shared/trace/businesslog.h"
#include "shared/trace/journal.h"

#include "platform/settings/registry.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv {

class TornLog : public ::testing::Test {
protected:
    void SetUp() override {
        registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                              QString::fromUtf8(businesslog::kSettingsSection),
                              QString::fromUtf8(businesslog::kSettingsKey), folder);
        journal::forget();
    }
    void TearDown() override {
        businesslog::setDiskLimit({});
        businesslog::setDateSource({});
        journal::forget();
    }

    QString dayFile() const { return businesslog::dayFile(businesslog::today()); }
    // Bytes appended as they are, as a write cut short leaves them.
    void appendRaw(const QByteArray& bytes) {
        QDir().mkpath(folder);
        QFile f(dayFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(bytes);
    }
    QByteArray contents() const {
        QFile f(dayFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static const journal::Intent* find(const std::vector<journal::Intent>& open, const QString& id) {
        for (const journal::Intent& i : open)
            if (i.id == id) return &i;
        return nullptr;
    }
    // The next call of this process: a reversal of checkout 6002.
    static journal::Intent reversal() {
        journal::Intent i;
        i.what = QStringLiteral("门诊冲销");
        i.checkout = 6002;
        i.patient = 1001;
        i.serial = QStringLiteral("MZ00000001");
        i.amounts = QStringLiteral("65.00");
        return i;
    }

    test::TempSettings settings;
    test::ScriptedUi ui;
    QTemporaryDir root;
    QString folder = root.filePath(QStringLiteral("NHLOG"));
};

}  // namespace kv
