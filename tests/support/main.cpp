// The main of every test executable: an offscreen Qt application, so that
// widget tests can create windows and drive them with QTest, and GoogleTest.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "platform/ui/translations.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The per-test folder ctest names for runtime files must exist, owner-only.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir().mkpath(runtime))
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kvinsure-tests"));
    kv::ui::installQtTranslations();  // Qt's dialogs speak Chinese, as on the desk
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
