// Work in progress: what it holds open and what input it lets through,
// tried on small windows of our own.
#include "platform/ui/workinprogress.h"

#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/ui/formbase.h"
#include "platform/ui/forms.h"
#include "platform/ui/messages.h"
#include "support/queued_input.h"
#include "support/test_support.h"

namespace kv::test {
namespace {

// A form that would close (and counts the times its rule was asked), with a
// box to type into and a stop button.
class Form : public ui::FormDialog {
public:
    explicit Form(QWidget* owner = nullptr) : ui::FormDialog(owner, Qt::Window) {
        edit = new QLineEdit(this);
        stop = new QPushButton(QStringLiteral("终止(&T)"), this);
        stop->move(0, 30);
        stop->setAutoDefault(false);
        connect(stop, &QPushButton::clicked, [this] { ++stops; });
        resize(200, 80);
    }
    int asked = 0;
    int stops = 0;
    QLineEdit* edit;
    QPushButton* stop;

protected:
    bool canClose(int) override {
        ++asked;
        return true;
    }
};

class MainForm : public ui::FormMainWindow {
public:
    int asked = 0;

protected:
    bool canClose() override {
        ++asked;
        return true;
    }
};

TEST(WorkInProgress, HoldsItsWindowAndItsOwnersButNoOtherWindow) {
    MainForm owner;
    owner.show();
    Form child(&owner);
    child.show();
    Form other;
    other.show();
    {
        const ui::WorkInProgress work(child.edit);  // any widget of the window names it
        EXPECT_TRUE(ui::WorkInProgress::holds(&child));
        EXPECT_TRUE(ui::WorkInProgress::holds(&owner));
        EXPECT_FALSE(ui::WorkInProgress::holds(&other));
        EXPECT_EQ(ui::WorkInProgress::windows(), QList<QWidget*>{&child});
        for (const auto& [name, attempt] : closeAttempts([&] { return &child; })) {
            SCOPED_TRACE(name);
            attempt();
            EXPECT_TRUE(child.isVisible());
        }
        EXPECT_FALSE(owner.close());
        closeFromWindowSystem(&owner);
        EXPECT_TRUE(owner.isVisible());
        EXPECT_EQ(child.asked + owner.asked, 0);  // the window's own rule is not asked
        EXPECT_TRUE(other.close());               // no work there
    }
    EXPECT_FALSE(ui::WorkInProgress::running());
    EXPECT_TRUE(child.close());
    EXPECT_EQ(child.asked, 1);
}

TEST(WorkInProgress, AWaitThatNamesNoWindowHoldsEveryWindowAndNestsInWork) {
    Form a, b;
    a.show();
    b.show();
    {
        const ui::WorkInProgress outer(&a);
        {
            const ui::WorkInProgress wait;
            EXPECT_TRUE(ui::WorkInProgress::holds(&b));
            EXPECT_FALSE(b.close());
        }
        EXPECT_TRUE(ui::WorkInProgress::running());
        EXPECT_FALSE(ui::WorkInProgress::holds(&b));
        EXPECT_TRUE(ui::WorkInProgress::holds(&a));
    }
    EXPECT_FALSE(ui::WorkInProgress::running());
}

TEST(WorkInProgress, UnloadingAllKeepsTheWindowsWorkHolds) {
    auto* working = new Form;
    auto* idle = new Form;
    ui::Forms::add(working);
    ui::Forms::add(idle);
    QPointer<Form> workingAlive(working), idleAlive(idle);
    {
        const ui::WorkInProgress work(working);
        EXPECT_FALSE(ui::Forms::unloadAll());
        EXPECT_TRUE(workingAlive);
        EXPECT_FALSE(idleAlive);
    }
    EXPECT_TRUE(ui::Forms::unloadAll());
    EXPECT_FALSE(workingAlive);
}

// Typed and clicked input is dropped while work runs and does not come back
// afterwards; the stop button and a box the work raises take theirs.
TEST(WorkInProgress, InputIsDroppedExceptForTheStopButtonAndTheWorksBoxes) {
    Form w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    Form other;
    other.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QString boxAnswer;
    {
        const ui::WorkInProgress work(&w, {w.stop});
        QTimer::singleShot(0, &w, [&] {
            QTest::keyClicks(w.edit, QStringLiteral("ab"));
            QTest::keyClicks(other.edit, QStringLiteral("cd"));
            QTest::mouseClick(other.stop, Qt::LeftButton);
            QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);  // the stop button's access key
            QTest::mouseClick(w.stop, Qt::LeftButton);
        });
        ui::WorkInProgress::letEventsRun();
        // A box of the work answers its keys.
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("继续吗？"),
                        QMessageBox::Yes | QMessageBox::No, &w);
        QTimer::singleShot(0, &box, [&] {
            waitUntil([&] { return box.isVisible(); });
            QTest::keyClick(box.button(QMessageBox::No), Qt::Key_Space);
        });
        boxAnswer = box.exec() == QMessageBox::No ? QStringLiteral("No") : QStringLiteral("other");
    }
    QApplication::processEvents();
    EXPECT_EQ(w.edit->text(), QString());
    EXPECT_EQ(other.edit->text(), QString());
    EXPECT_EQ(other.stops, 0);
    EXPECT_TRUE(waitUntil([&] { return w.stops == 2; }));  // the access key clicks after its press animation
    EXPECT_EQ(boxAnswer, QStringLiteral("No"));

    QTest::keyClicks(w.edit, QStringLiteral("ab"));  // after the work, input acts again
    EXPECT_EQ(w.edit->text(), QStringLiteral("ab"));
}

// Work that lets no events run (a statement blocking the thread): what the
// operator gives meanwhile is queued by the window system and delivered once
// the work is done.  Given during the work it is dropped then; given before
// the work or after it, it acts.
TEST(WorkInProgress, InputGivenDuringWorkThatBlocksIsDroppedWhenItArrives) {
    Form w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.stop->setFocusPolicy(Qt::NoFocus);  // the keys stay with the box
    w.edit->setFocus();
    QueuedInput::settle(&w);
    const auto block = [] { QTest::qSleep(20); };  // the thread busy, no event runs

    struct Row {
        const char* name;
        bool before, during, after;  // when the click on 终止 and the key A are given
        int stops;
        QString text;
    };
    const Row rows[] = {
        {"during", false, true, false, 0, QString()},
        {"before", true, false, false, 1, QStringLiteral("a")},
        {"after", false, false, true, 1, QStringLiteral("a")},
        {"before, during and after", true, true, true, 2, QStringLiteral("aa")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        w.stops = 0;
        w.edit->clear();
        const auto give = [&] {
            QueuedInput::key(w.edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QueuedInput::click(w.stop);
        };
        if (row.before) give();
        block();
        {
            const ui::WorkInProgress work(&w);
            block();
            if (row.during) give();
            block();
        }
        block();
        if (row.after) give();
        QApplication::processEvents();
        EXPECT_EQ(w.stops, row.stops);
        EXPECT_EQ(w.edit->text(), row.text);
    }
    // Input without a stamp (sent by code) is never judged by its time.
    {
        const ui::WorkInProgress work(&w);
        block();
    }
    QTest::keyClicks(w.edit, QStringLiteral("b"));
    QTest::mouseClick(w.stop, Qt::LeftButton);
    EXPECT_EQ(w.edit->text(), QStringLiteral("aab"));
    EXPECT_EQ(w.stops, 3);
}

// A dialog run modally on the stack over an owner that deletes itself on
// closing: unloading every window closes the dialog but keeps the owner
// (closing it would delete the dialog under the code running it), and
// unloads it once the dialog has returned.
TEST(WorkInProgress, AnOwnerStaysWhileItsModalDialogRuns) {
    auto* owner = new Form;
    owner->setAttribute(Qt::WA_DeleteOnClose);
    ui::Forms::add(owner);
    owner->show();
    QPointer<Form> ownerAlive(owner);
    int result = -1;
    bool unloaded = true;
    {
        Form dialog(owner);
        ui::Forms::add(&dialog);
        QTimer::singleShot(0, &dialog, [&] {
            waitUntil([&] { return dialog.isVisible(); });
            unloaded = ui::Forms::unloadAll();
        });
        result = ui::execModal(dialog);
    }
    EXPECT_FALSE(unloaded);
    EXPECT_EQ(result, int(QDialog::Rejected));
    ASSERT_TRUE(ownerAlive);
    EXPECT_TRUE(owner->isVisible());
    EXPECT_TRUE(ui::Forms::unloadAll());
    EXPECT_FALSE(ownerAlive);
}

// Pumping outside any work is work of its own that names no window.
TEST(WorkInProgress, APumpOutsideWorkHoldsEveryWindowWhileItRuns) {
    Form w;
    w.show();
    bool held = false;
    QTimer::singleShot(0, &w, [&] {
        held = ui::WorkInProgress::running();
        w.close();
    });
    ui::WorkInProgress::letEventsRun();
    EXPECT_TRUE(held);
    EXPECT_TRUE(w.isVisible());
}

}  // namespace
}  // namespace kv::test
