// The one close path of a window and the form keys, driven as an operator
// closes and presses keys.
#include "platform/ui/formbase.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "platform/ui/forms.h"
#include "support/test_support.h"

namespace kv::test {
namespace {

// A dialog that says whether it may close and counts what it was asked.
class Guarded : public ui::FormDialog {
public:
    // Builds a line edit to hold focus and an exit button below it. The button is not
    // auto-default, so taking focus does not make it the default button. It is also set as the
    // escape button, so Esc goes through it.
    Guarded() {
        edit = new QLineEdit(this);
        exit = new QPushButton(QStringLiteral("退出(&X)"), this);
        exit->setAutoDefault(false);
        exit->move(0, 30);
        // A click on the exit button takes the reject path, one of the close paths driven below.
        connect(exit, &QPushButton::clicked, this, &QDialog::reject);
        setEscapeButton(exit);
        resize(200, 100);
    }
    // canClose answers with allow. asked counts canClose calls and saved counts closing calls, so
    // each test can check how often each step ran.
    bool allow = false;
    int asked = 0;
    int saved = 0;
    QLineEdit* edit;
    QPushButton* exit;

protected:
    // The argument is ignored, so every close path gets the same answer.
    bool canClose(int) override {
        ++asked;
        return allow;
    }
    void closing(int) override { ++saved; }
};

// Main-window twin of Guarded, with no child widgets, so only the window-level close paths apply
// to it.
class GuardedWindow : public ui::FormMainWindow {
public:
    bool allow = false;
    int asked = 0;
    int saved = 0;

protected:
    bool canClose() override {
        ++asked;
        return allow;
    }
    void closing() override { ++saved; }
};

// One named way of closing a Guarded dialog. The name feeds SCOPED_TRACE so a failure tells which
// path broke.
struct ClosePath {
    const char* name;
    std::function<void(Guarded&)> run;
};

// Seven paths: Esc, the window system, direct close, reject and accept, a mouse click on the exit
// button, and unloading every registered form.
const std::vector<ClosePath> kDialogPaths = {
    {"Esc in the box", [](Guarded& d) { QTest::keyClick(d.edit, Qt::Key_Escape); }},
    {"close box, Alt+F4", [](Guarded& d) { closeFromWindowSystem(&d); }},
    {"close()", [](Guarded& d) { d.close(); }},
    {"reject()", [](Guarded& d) { d.reject(); }},
    {"accept()", [](Guarded& d) { d.accept(); }},
    {"exit button", [](Guarded& d) { QTest::mouseClick(d.exit, Qt::LeftButton); }},
    {"unload all", [](Guarded&) { ui::Forms::unloadAll(); }},
};

// Every path asks the one guard once: a refusal keeps the dialog on screen,
// a consent closes it and runs the closing step once.
TEST(FormBase, EveryCloseOfADialogAsksItsOneGuardOnce) {
    // Each path runs twice on a fresh dialog, once refused and once allowed, giving fourteen runs.
    for (const ClosePath& path : kDialogPaths) {
        for (const bool allow : {false, true}) {
            SCOPED_TRACE(std::string(path.name) + (allow ? " allowed" : " refused"));
            auto* d = new Guarded;
            // QPointer turns null if a path deletes the dialog, so the checks below test it before
            // touching d.
            QPointer<Guarded> alive(d);
            // Registering the dialog is what lets the unload-all path reach it.
            ui::Forms::add(d);
            d->allow = allow;
            d->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
            // Focus sits in the edit so Esc arrives at a child widget rather than at the dialog
            // itself.
            d->edit->setFocus();
            path.run(*d);
            if (!allow) {
                ASSERT_TRUE(alive);
                EXPECT_TRUE(d->isVisible());
                EXPECT_EQ(d->asked, 1);
                EXPECT_EQ(d->saved, 0);
            } else if (alive) {
                EXPECT_FALSE(d->isVisible());
                EXPECT_EQ(d->asked, 1);
                EXPECT_EQ(d->saved, 1);
            }
            // Whatever survived is deleted so the next run starts with one new dialog. allow is
            // set first so the guard cannot refuse.
            if (alive) {
                d->allow = true;
                delete d;
            }
        }
    }
}

// Each path runs first refused and then again with consent on the same window. The count of guard
// calls is checked only after the refusal.
TEST(FormBase, EveryCloseOfAMainWindowAsksItsOneGuard) {
    const std::vector<std::pair<const char*, std::function<void(GuardedWindow&)>>> paths = {
        {"close box, Alt+F4", [](GuardedWindow& w) { closeFromWindowSystem(&w); }},
        {"close()", [](GuardedWindow& w) { w.close(); }},
        {"unload all", [](GuardedWindow&) { ui::Forms::unloadAll(); }},
    };
    for (const auto& [name, run] : paths) {
        SCOPED_TRACE(name);
        auto* w = new GuardedWindow;
        QPointer<GuardedWindow> alive(w);
        ui::Forms::add(w);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        run(*w);
        // A refusal must leave the window alive and shown, with one guard call and no closing
        // step.
        ASSERT_TRUE(alive);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->asked, 1);
        EXPECT_EQ(w->saved, 0);
        w->allow = true;
        run(*w);
        if (alive) {
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(w->saved, 1);
            delete w;
        }
    }
}

// Esc presses the escape button; while that button is disabled or hidden
// it does nothing at all.
TEST(FormBase, EscPressesTheEscapeButtonOnlyWhenItCanBePressed) {
    // closes says whether Esc should press the button and close the dialog.
    struct Case { const char* what; bool enabled; bool visible; bool closes; };
    for (const Case c : {Case{"usable", true, true, true}, Case{"disabled", false, true, false},
                         Case{"hidden", true, false, false}}) {
        SCOPED_TRACE(c.what);
        // A stack dialog not added to Forms, destroyed at the end of each case. allow is true so
        // that a press really closes it.
        Guarded d;
        d.allow = true;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.exit->setEnabled(c.enabled);
        d.exit->setVisible(c.visible);
        int clicks = 0;
        // A second connection counts presses alongside the reject connection made in the
        // constructor.
        QObject::connect(d.exit, &QPushButton::clicked, [&] { ++clicks; });
        d.edit->setFocus();
        QTest::keyClick(d.edit, Qt::Key_Escape);
        EXPECT_EQ(clicks, c.closes ? 1 : 0);
        EXPECT_EQ(d.isVisible(), !c.closes);
        EXPECT_EQ(d.asked, c.closes ? 1 : 0);
    }
}

// A window that looks at every key first and moves the focus on Enter still
// has a focused button pressed by Enter; a focused check box is not ticked.
TEST(FormBase, EnterPressesTheFocusedButtonBeforeTheWindowsOwnKeys) {
    // The filter swallows Return and Enter on every child existing after construction and moves
    // focus instead. The checks below still expect a focused button to be pressed, while a focused
    // check box keeps its state.
    class Previewing : public Guarded {
    public:
        Previewing() {
            box = new QCheckBox(QStringLiteral("选项"), this);
            box->move(0, 60);
            // Only the edit, exit button and box are filtered; children added later would not be.
            for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
        }
        QCheckBox* box;
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(e)->key();
                if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                    focusNextChild();
                    return true;
                }
            }
            return Guarded::eventFilter(watched, e);
        }
    };
    // Both the main Return key and the keypad Enter are tried.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        Previewing d;
        d.allow = true;
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QTest::mouseClick(d.box, Qt::LeftButton);  // ticks it, focus there
        ASSERT_TRUE(d.box->isChecked());
        // Enter on the check box must neither untick it nor close the dialog.
        QTest::keyClick(d.box, Qt::Key(key));
        EXPECT_TRUE(d.box->isChecked());
        EXPECT_TRUE(d.isVisible());
        d.exit->setFocus(Qt::TabFocusReason);
        // Keypad Enter carries KeypadModifier, as a real keypad press does.
        QTest::keyClick(d.exit, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_FALSE(d.isVisible());
        // The press went exit, reject, guard, so canClose ran exactly once.
        EXPECT_EQ(d.asked, 1);
    }
}

}  // namespace
}  // namespace kv::test
