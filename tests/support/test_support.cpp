#include "test_support.h"

#include "platform/settings/registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QPixmap>
#include <QWidget>

namespace kv::test {

ScriptedUi::ScriptedUi() : guard_(&messages_) {
    messages_.setUnansweredHook([](const QString& what) {
        ADD_FAILURE() << "a dialog would have blocked: " << what.toStdString();
    });
}

ScriptedUi::~ScriptedUi() = default;

TempSettings::TempSettings() { registry::setStorePath(dir_.filePath(QStringLiteral("registry.ini"))); }
TempSettings::~TempSettings() { registry::setStorePath(QString()); }
QString TempSettings::path() const { return dir_.filePath(QStringLiteral("registry.ini")); }

QString outputDir() {
    QString dir = qEnvironmentVariable("KV_TEST_OUTPUT");
    if (dir.isEmpty()) dir = QDir::currentPath() + QStringLiteral("/test-output");
    QDir().mkpath(dir);
    return dir;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}

QString saveScreenshot(QWidget* widget, const QString& name) {
    if (!widget) return {};
    const QString path = outputDir() + u'/' + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

}  // namespace kv::test
