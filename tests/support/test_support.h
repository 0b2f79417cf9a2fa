#pragma once
// Fixtures shared by the tests.
#include "platform/ui/messages.h"

#include <QString>
#include <Qt>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

class QDialog;
class QLineEdit;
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

// A real modal box answered as a person answers it: from a timer, the next
// modal window that comes up (QApplication::activeModalWidget()) gets the
// key pressed on its focused control, or on its button captioned `onButton`
// (the focus moved there first, as Tab would).  `text` is what the box said
// (its message for a message box, else its title); `answered` tells whether
// one came up in time.
struct ModalAnswer {
    QString text;
    bool answered = false;
};
std::shared_ptr<ModalAnswer> pressOnNextModal(int key, const QString& onButton = QString(),
                                              Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// What the window system sends when the operator clicks the close box or
// presses Alt+F4.
void closeFromWindowSystem(QWidget* window);

// Every way a window can be asked to close, for a table: Esc on its focused
// control, the close box (Alt+F4), reject(), close() and unloading every
// window.  Each runs against the window `window()` gives at that moment.
using CloseAttempt = std::pair<const char*, std::function<void()>>;
std::vector<CloseAttempt> closeAttempts(const std::function<QDialog*()>& window);

// Tab and Shift+Tab each leave every box: a box is entered by its function
// (which returns it with the focus), then the key is pressed there.
using BoxEntry = std::pair<const char*, std::function<QWidget*()>>;
void expectTabLeavesEachBox(const std::vector<BoxEntry>& boxes);
// Delete in a box whose keys are filtered still deletes the character after
// the caret (the box is clicked into first).
void expectDeleteEdits(QLineEdit* box);

}  // namespace kv::test
