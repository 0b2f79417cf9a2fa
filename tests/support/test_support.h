#pragma once
// Fixtures shared by the tests.
#include "platform/ui/messages.h"

#include <QString>
#include <QTemporaryDir>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class QWidget;

namespace kv::test {

// A text from a UTF-8 literal (Chinese in test tables).
inline QString u8(const char* s) { return QString::fromUtf8(s); }

// Answers the dialogs of one test.  Installed for the calling thread while
// it lives; a question without a scripted answer fails the test (instead of
// blocking) and throws UnansweredDialog out of the code under test.
class ScriptedUi {
public:
    ScriptedUi();
    ~ScriptedUi();
    ui::ScriptedMessages& operator*() { return messages_; }
    ui::ScriptedMessages* operator->() { return &messages_; }

private:
    ui::ScriptedMessages messages_;
    ui::ServiceGuard guard_;
};

// A settings store in a temporary folder for the lifetime of the object.
class TempSettings {
public:
    TempSettings();
    ~TempSettings();
    QString path() const;

private:
    QTemporaryDir dir_;
};

// Folder for files a person may want to look at after a run (screenshots):
// $KV_TEST_OUTPUT, else ./test-output.  Created on demand.
QString outputDir();
// Grabs the widget (offscreen rendering works) into <outputDir>/<name>.png
// and returns the path; "" when it could not be written.
QString saveScreenshot(QWidget* widget, const QString& name);

// Runs the event loop until `done` answers true or `timeoutMs` has passed
// (a busy machine may run a short timer late); returns `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// The test name of a table row (INSTANTIATE_TEST_SUITE_P's last argument):
// the row's `name` with every character that is no ASCII letter or digit
// as "_".
struct RowName {
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    }
};

}  // namespace kv::test
