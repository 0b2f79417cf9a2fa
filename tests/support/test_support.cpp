/*
 * Implements the shared test helpers: answering dialogs from a script or from real Qt boxes, the
 * operator's clicks, keys, access keys, typed or pasted text and grid clicks, a private settings
 * store, an output folder with screenshots, a polling wait, and tables for close and focus checks.
 * Most input helpers send their events synchronously and then call processEvents, so the window
 * has settled before the caller looks at it. RealBoxes and pressOnNextModal answer boxes from 10
 * ms timers, because a modal box runs its own event loop and the code that opened it does not
 * return until the box closes.
 */
#include "test_support.h"

#include "platform/settings/registry.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QDir>
#include <QTest>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

namespace kv::test {

ScriptedUi::ScriptedUi() : guard_(&messages_) {
    // An unscripted question becomes a test failure that names its text.
    messages_.setUnansweredHook([](const QString& what) {
        ADD_FAILURE() << "a dialog would have blocked: " << what.toStdString();
    });
}

ScriptedUi::~ScriptedUi() = default;

// watcher_ is a parentless QTimer owned by this object and deleted in the destructor; it is held
// as a QObject*, so it is cast back here.
RealBoxes::RealBoxes(int key) : key_(key), guard_(nullptr), watcher_(new QTimer) {
    auto* timer = static_cast<QTimer*>(watcher_);
    // Shared with the lambda so that a box still up on the next tick is not keyed twice; a
    // QPointer turns null when its box is destroyed, so a later box never compares equal to it.
    auto answered = std::make_shared<QPointer<QMessageBox>>();
    QObject::connect(timer, &QTimer::timeout, [this, answered] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Ticks with no modal box, with the box already keyed, or with a box not yet shown do
        // nothing.
        if (!box || box == answered->data() || !box->isVisible()) return;
        *answered = box;
        prompts_ << box->text();
        // The window manager gives the activation back to the box's owner
        // once the box has gone (the offscreen platform has none to do it).
        QPointer<QWidget> owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        // The key given to the constructor, Return by default.
        QTest::keyClick(box, Qt::Key(key_));
        // Deferred to a later event loop pass, after the box has gone; owner is a QPointer, so a
        // window destroyed by then is skipped.
        QTimer::singleShot(0, [owner] {
            if (owner && owner->isVisible()) owner->activateWindow();
        });
    });
    // Polls every 10 ms for as long as this object lives.
    timer->start(10);
}

RealBoxes::~RealBoxes() { delete watcher_; }

void driveWithRealBoxes(ScriptedUi& ui, const std::function<void(QDialog&)>& drive, QStringList& prompts,
                        const QString& closeButton) {
    prompts.clear();
    // The lambda receives the dialog from the scripted service and returns 0 as its result.
    ui->dialog(QString(), [drive, &prompts, closeButton](QDialog& d) {
        d.show();
        QApplication::setActiveWindow(&d);
        QApplication::processEvents();
        // Created only after the dialog is shown and activated, and gone once drive and the close
        // click are done, so it answers the boxes raised during that span and no others.
        RealBoxes boxes;
        drive(d);
        if (d.isVisible()) click(d.findChild<QWidget*>(closeButton));
        // prompts is captured by reference, so the caller's list must outlive the dialog's run.
        prompts = boxes.prompts();
        return 0;
    });
}

void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    QApplication::processEvents();
}

void press(QWidget* w, int key) {
    QTest::keyClick(w, Qt::Key(key));
    QApplication::processEvents();
}

void pressAccessKey(QWidget* w, int key) {
    const QPointer<QWidget> window = w->window();
    QTest::keyClick(w, Qt::Key(key), Qt::AltModifier);
    // A button's access key clicks it after a short press: wait until no
    // button of the window is held down (a time would race a busy machine).
    waitUntil([&] {
        // A window deleted by the key press ends the wait at once.
        if (!window) return true;
        const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
        return std::none_of(buttons.begin(), buttons.end(), [](QAbstractButton* b) { return b->isDown(); });
    });
    QApplication::processEvents();
}

namespace {

// The characters a keyboard types with Shift held (a US layout, which the
// desks' keyboards share for these).
bool shifted(QChar c) {
    // For example, 'A' and ':' are shifted; 'a', ';' and '1' are not.
    static const QString kShifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    return (c >= u'A' && c <= u'Z') || kShifted.contains(c);
}

void sendKey(QWidget* w, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent e(type, key, modifiers, text);
    QApplication::sendEvent(w, &e);
}

}  // namespace

void enterText(Entry how, const QString& text) {
    if (how == Entry::Typed) {
        typeText(QApplication::focusWidget(), text);
        return;
    }
    // The pasted path sends Ctrl+V to the focus widget and does not process events afterwards.
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
}

void typeText(QWidget* w, const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        // For "ab中文c", a and b are typed as keys, "中文" arrives as a single commit, and then c is
        // typed.
        if (c.unicode() >= 128) {
            // No key of its own (Chinese, a full-width character): the input
            // method commits what was composed, a run of such characters at once.
            qsizetype end = i;
            while (end < text.size() && text.at(end).unicode() >= 128) ++end;
            QInputMethodEvent commit;
            commit.setCommitString(text.mid(i, end - i));
            QApplication::sendEvent(w, &commit);
            i = end;
            continue;
        }
        // Letters use their uppercase code point as the key, the way Qt::Key values are numbered,
        // so 'a' and 'A' both give Qt::Key_A and the event text carries the actual character; ':'
        // stays 0x3A, Qt::Key_Colon.
        const int key = QChar(c).toUpper().unicode();
        if (shifted(c)) {
            // Shift goes down before the character and up after it.
            sendKey(w, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString());
            sendKey(w, QEvent::KeyPress, key, Qt::ShiftModifier, QString(c));
            sendKey(w, QEvent::KeyRelease, key, Qt::ShiftModifier, QString(c));
            // The Shift release carries no modifier, since Shift is no longer held once it is up.
            sendKey(w, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, QString());
        } else {
            sendKey(w, QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            sendKey(w, QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        }
        ++i;
    }
    // Events run once, after the whole text has been sent.
    QApplication::processEvents();
}

QPoint cellCentre(ui::FlexGrid* grid, int row, int col) {
    // row and col count the fixed rows and columns, but the model does not, so with one fixed row,
    // grid row 1 is model row 0.
    return grid->visualRect(grid->model()->index(row - grid->FixedRows(), col - grid->FixedCols())).center();
}

void clickCell(ui::FlexGrid* grid, int row, int col) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row, col));
    QApplication::processEvents();
}

// Points the registry store at a file in the temporary folder; the destructor sets an empty path
// again.
TempSettings::TempSettings() { registry::setStorePath(dir_.filePath(QStringLiteral("registry.ini"))); }
TempSettings::~TempSettings() { registry::setStorePath(QString()); }
QString TempSettings::path() const { return dir_.filePath(QStringLiteral("registry.ini")); }

QString outputDir() {
    QString dir = qEnvironmentVariable("KV_TEST_OUTPUT");
    if (dir.isEmpty()) dir = QDir::currentPath() + QStringLiteral("/test-output");
    // mkpath runs on every call and also succeeds when the folder already exists.
    QDir().mkpath(dir);
    return dir;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    // done is checked before any wait, so a condition that is already true returns at once; once
    // the deadline has passed with done still false, the result is false.
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // qWait keeps processing events, so timers and deferred calls run while this waits.
        QTest::qWait(10);
    }
    return true;
}

std::shared_ptr<ModalAnswer> pressOnNextModal(int key, const QString& onButton, Qt::KeyboardModifiers modifiers) {
    auto answer = std::make_shared<ModalAnswer>();
    // Parented to qApp; it deletes itself once a modal has been answered, or when the deadline
    // passes with no modal window up.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    // The 5 s deadline starts at this call, not at the first tick.
    const QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            if (deadline.hasExpired()) timer->deleteLater();
            return;
        }
        // An access key reaches only the active window: a box shown but not
        // yet activated (a busy machine) is tried again at the next tick.
        if (QApplication::activeWindow() != modal->window() && !deadline.hasExpired()) return;
        timer->stop();
        timer->deleteLater();
        auto* box = qobject_cast<QMessageBox*>(modal);
        answer->text = box ? box->text() : modal->windowTitle();
        answer->answered = true;
        QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
        // Mnemonic ampersands are removed before comparing, so the caption "&Yes" matches "Yes";
        // when several buttons match, the last one gets the focus and the key.
        if (!onButton.isEmpty())
            for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                if (b->text().remove(u'&') == onButton) {
                    b->setFocus(Qt::TabFocusReason);
                    target = b;
                }
        // When no button matches, the key goes to the focused control, or to the modal itself.
        QTest::keyClick(target, Qt::Key(key), modifiers);
    });
    timer->start();
    return answer;
}

void closeFromWindowSystem(QWidget* window) {
    QCloseEvent e;
    // Sent to the native QWindow when there is one, which is where the window system's close
    // request arrives; otherwise to the widget.
    QCoreApplication::sendEvent(window->windowHandle() ? static_cast<QObject*>(window->windowHandle())
                                                       : static_cast<QObject*>(window),
                                &e);
}

// window() is called when each attempt runs, not when the table is built, so the table can be made
// before the dialog exists.
std::vector<CloseAttempt> closeAttempts(const std::function<QDialog*()>& window) {
    return {
        {"Esc", [window] {
             QDialog* w = window();
             QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Escape);
         }},
        {"close box, Alt+F4", [window] { closeFromWindowSystem(window()); }},
        {"reject", [window] { window()->reject(); }},
        {"close", [window] { window()->close(); }},
        {"unload all", [] { ui::Forms::unloadAll(); }},
    };
}

void expectTabLeavesEachBox(const std::vector<BoxEntry>& boxes) {
    for (const auto& [name, enter] : boxes) {
        // Each box is entered again through its function before each key, first Tab and then
        // Shift+Tab.
        for (const bool back : {false, true}) {
            SCOPED_TRACE(std::string(name) + (back ? " Shift+Tab" : " Tab"));
            QWidget* box = enter();
            // A failing ASSERT returns from this whole function, so the remaining boxes go
            // unchecked.
            ASSERT_TRUE(box->hasFocus());
            QTest::keyClick(box, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
            QApplication::processEvents();
            EXPECT_FALSE(box->hasFocus());
            // Tab must not close the window either.
            EXPECT_TRUE(box->window()->isVisible());
        }
    }
}

void expectDeleteEdits(QLineEdit* box) {
    // Clicked first so the box has focus; with the caret at 0, Delete removes '1' from "123",
    // leaving "23".
    QTest::mouseClick(box, Qt::LeftButton);
    box->setText(QStringLiteral("123"));
    box->setCursorPosition(0);
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(box->text(), QStringLiteral("23"));
}

QString saveScreenshot(QWidget* widget, const QString& name) {
    // A null widget returns an empty path without creating the output folder.
    if (!widget) return {};
    const QString path = outputDir() + u'/' + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

}  // namespace kv::test
