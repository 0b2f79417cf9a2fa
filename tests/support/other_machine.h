#pragma once
// Another machine for a test in this process: a settings store of its own,
// a copy of the one in use with its business log in a folder of its own.
// While it is entered, the business log, the error log and every setting
// are that machine's; leaving goes back to the store that was in use.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "platform/settings/registry.h"
#include "shared/trace/businesslog.h"

namespace kv::test {

class OtherMachine {
public:
    // Runs `work` on this machine and gives back what it returns.
    template <class Work>
    auto on(Work&& work) {
        const Entered entered(*this);
        return work();
    }
    QString logFolder() const { return dir_.filePath(QStringLiteral("NHLOG")); }

private:
    struct Entered {
        explicit Entered(OtherMachine& m) : previous(registry::storePath()) {
            const QString store = m.dir_.filePath(QStringLiteral("registry.ini"));
            if (!m.made_) {
                QFile::copy(previous, store);
                m.made_ = true;
                registry::setStorePath(store);
                registry::SaveSetting(QString::fromUtf8(businesslog::kSettingsApp),
                                      QString::fromUtf8(businesslog::kSettingsSection),
                                      QString::fromUtf8(businesslog::kSettingsKey), m.logFolder());
            } else {
                registry::setStorePath(store);
            }
        }
        ~Entered() { registry::setStorePath(previous); }
        QString previous;
    };
    QTemporaryDir dir_;
    bool made_ = false;
};

}  // namespace kv::test
