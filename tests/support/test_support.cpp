#include "test_support.h"

#include "platform/settings/registry.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTimer>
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

void pressKeyOnNextModal(Qt::Key key, QString* shown, int timeoutMs) {
    auto* poll = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, key, shown, deadline] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box) {
            if (!deadline.hasExpired()) return;
            ADD_FAILURE() << "no modal box showed";
        } else {
            if (shown) {
                QStringList texts;
                for (const QLabel* l : box->findChildren<QLabel*>()) texts << l->text();
                *shown = texts.join(u'\n');
            }
            QTest::keyClick(box, key);
        }
        poll->stop();
        poll->deleteLater();
    });
    poll->start(10);
}

QString saveScreenshot(QWidget* widget, const QString& name) {
    if (!widget) return {};
    const QString path = outputDir() + u'/' + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

}  // namespace kv::test
