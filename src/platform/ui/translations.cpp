/*
 * Loads Qt's own zh_CN qtbase translations from Qt's translations directory and installs them in
 * the application.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kv::ui {

bool installQtTranslations() {
    // The static initializer runs only on the first call; after a failure every later call returns
    // false without retrying.
    static QTranslator* translator = [] {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(t))
            return t;
        delete t;
        return static_cast<QTranslator*>(nullptr);
    }();
    return translator != nullptr;
}

}  // namespace kv::ui
