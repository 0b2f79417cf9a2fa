#pragma once
// Fixtures shared by the tests.
#include "platform/ui/messages.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>
#include <QTemporaryDir>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QDialog;
class QLineEdit;
class QWidget;
namespace kv::ui {
class FlexGrid;
}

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

// The real message service (Qt's boxes) for the guard's lifetime, in place
// of the scripted one, and the key that answers each box it shows: pressed
// on the box from a timer as soon as it is the active modal widget, so the
// window under it really loses the activation, and regains it when the box
// has gone (as a window manager gives it back).  `prompts()` are the boxes'
// texts in order.
class RealBoxes {
public:
    explicit RealBoxes(int key = Qt::Key_Return);
    ~RealBoxes();
    QStringList prompts() const { return prompts_; }
    void clear() { prompts_.clear(); }

private:
    int key_;
    QStringList prompts_;
    ui::ServiceGuard guard_;
    QObject* watcher_;
};

// The next modal dialog run through the scripted service `ui` is shown and
// activated, then worked by `drive` with the real message boxes (their
// texts go to `prompts`); when it is still open afterwards a click on its
// button named `closeButton` closes it.
void driveWithRealBoxes(ScriptedUi& ui, const std::function<void(QDialog&)>& drive, QStringList& prompts,
                        const QString& closeButton);

// The operator's hand: a left click on a widget, a key pressed on it, an
// access key (Alt+key; the button acts after its press animation), a click
// on a cell of a flex grid; each lets the window settle afterwards.
void click(QWidget* w);
void press(QWidget* w, int key);
void pressAccessKey(QWidget* w, int key);
// Types text on a widget one character at a time as a keyboard delivers
// it: a shifted character (":", "A") between the Shift key's press and
// release, with the Shift modifier; a run of characters without a key of
// their own (Chinese, full-width) committed by an input method at once.
void typeText(QWidget* w, const QString& text);
// How the operator gives the focused box its text: typed as typeText does,
// or put on the clipboard and pasted with Ctrl+V over what is selected.
enum class Entry { Typed, Pasted };
void enterText(Entry how, const QString& text);
void clickCell(ui::FlexGrid* grid, int row, int col);
// The centre of a flex grid cell in the grid's viewport (for a double-click).
QPoint cellCentre(ui::FlexGrid* grid, int row, int col);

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
