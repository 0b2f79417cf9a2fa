// The main of every test executable: an offscreen Qt application, so that
// widget tests can create windows and drive them with QTest, and GoogleTest.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "platform/core/writetransaction.h"
#include "platform/ui/application.h"
#include "platform/ui/translations.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The per-test folder ctest names for runtime files must exist, owner-only.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir().mkpath(runtime))
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    kv::ui::Application app(argc, argv);
    // A fault raised in a window's handler reaches the test that caused it.
    kv::ui::Application::setShowFaults(false);
    QApplication::setApplicationName(QStringLiteral("kvinsure-tests"));
    kv::ui::installQtTranslations();  // Qt's dialogs speak Chinese, as on the desk
    ::testing::InitGoogleTest(&argc, argv);
    // Nothing waits inside a write transaction of the host: a breach raises
    // and fails the test that made it, even where a handler swallows it.
    kv::writeTransactions::setEnforced(true);
    kv::writeTransactions::setBreachHook([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    return RUN_ALL_TESTS();
}
