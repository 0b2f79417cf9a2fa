// An error raised in a window's event handler never ends the program: it is
// shown as the error centre shows an error, and the window stays and takes
// the next input.
#include <QAction>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "platform/core/error.h"
#include "platform/ui/application.h"
#include "platform/ui/formbase.h"
#include "support/test_support.h"

using namespace kv;

namespace {

// The message text of the thrown database error, so the shown prompt can be compared exactly.
const QString kLocked = QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");

using Reached = std::pair<QWidget*, std::function<void()>>;

// One kind of window paired with one way the operator reaches its handler; each is run through the
// same checks.
struct Family {
    const char* name;
    // Makes the window with a handler that runs `handler`; returns the window
    // and how the operator reaches the handler.
    std::function<Reached(std::function<void()> handler)> make;
};

}  // namespace

TEST(HandlerErrors, AreShownAsTheErrorCentreShowsThemAndTheWindowStays) {
    // The checks need the program's own ui::Application to be the running application object.
    ASSERT_NE(dynamic_cast<ui::Application*>(QCoreApplication::instance()), nullptr);
    const std::vector<Family> families = {
        {"dialog, a click on its button",
         [](std::function<void()> handler) {
             auto* d = new ui::FormDialog;
             auto* b = new QPushButton(QStringLiteral("保存"), d);
             b->setObjectName(QStringLiteral("cmdSave"));
             (new QVBoxLayout(d))->addWidget(b);
             QObject::connect(b, &QPushButton::clicked, d, handler);
             return Reached(d, [b] { kv::test::click(b); });
         }},
        {"main window, a menu's key",
         [](std::function<void()> handler) {
             auto* w = new ui::FormMainWindow;
             auto* a = new QAction(QStringLiteral("保存"), w);
             a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
             w->addAction(a);
             QObject::connect(a, &QAction::triggered, w, handler);
             return Reached(
                 w, [w] { QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier); });
         }},
        {"plain window, a timer",
         [](std::function<void()> handler) {
             auto* w = new QWidget;
             return Reached(w, [w, handler] {
                 bool ran = false;
                 // The handler runs from a zero-delay timer, outside any widget signal; waitUntil
                 // processes events until it has run.
                 QTimer::singleShot(0, w, [&ran, handler] {
                     ran = true;
                     handler();
                 });
                 kv::test::waitUntil([&ran] { return ran; });
             });
         }},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        kv::test::ScriptedUi ui;
        int runs = 0;
        auto [window, reach] = f.make([&runs] {
            // Only the first run throws, so the second reach shows the window still works and
            // shows no new error.
            if (++runs == 1) throw Error(kLocked, err::Database);
        });
        // Owns the parentless window so it is destroyed at the end of each case.
        std::unique_ptr<QWidget> owned(window);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // The Ctrl+S shortcut needs the window active to fire.
        window->activateWindow();
        reach();
        // ScriptedUi records each message instead of showing it; exactly one must have been shown.
        ASSERT_EQ(ui->shown().size(), 1u);
        EXPECT_EQ(ui->shown()[0].message.prompt,
                  QStringLiteral("操作过程中发生错误：\n\n%1\n\n错误号：%2").arg(kLocked, QString::number(err::Database)));
        EXPECT_FALSE(ui->shown()[0].message.isQuestion());
        EXPECT_TRUE(window->isVisible());
        // The window takes the next input.
        reach();
        EXPECT_EQ(runs, 2);
        // Still one message: the second run threw nothing and showed nothing.
        EXPECT_EQ(ui->shown().size(), 1u);
    }
}
