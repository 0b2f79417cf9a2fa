/*
 * Builds the table of attempts on a working window, a bystander window to click at, and a
 * zero-delay timer that makes one attempt at the next event pump. Armed just before the work
 * starts, that pump is the work's own. The timer's lambda records whether WorkInProgress reports
 * running, makes the attempt, and records whether the window and its owner are still visible.
 * expectHeldThroughWork checks all three records.
 */
#include "work_attempts.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/ui/forms.h"
#include "platform/ui/workinprogress.h"
#include "test_support.h"

namespace kv::test {

std::vector<AttemptRow> workAttempts(bool withOwner) {
    std::vector<AttemptRow> rows{{"Esc", Attempt::Esc},
                                 {"close", Attempt::Close},
                                 {"close box", Attempt::CloseBox},
                                 {"owner exit", Attempt::OwnerExit},
                                 {"unload all", Attempt::UnloadAll},
                                 {"click elsewhere", Attempt::ClickElsewhere},
                                 {"key in grid", Attempt::KeyInGrid}};
    // A window without an owner gets six rows.
    if (!withOwner) std::erase_if(rows, [](const AttemptRow& r) { return r.attempt == Attempt::OwnerExit; });
    return rows;
}

std::string attemptName(const AttemptRow& row) {
    std::string out;
    // For example, "click elsewhere" becomes "click_elsewhere".
    for (const char* c = row.name; *c; ++c) out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return out;
}

Bystander::Bystander() : window_(std::make_unique<QWidget>()) {
    window_->setObjectName(QStringLiteral("Bystander"));
    window_->setGeometry(600, 400, 160, 60);
    button_ = new QPushButton(QStringLiteral("Other"), window_.get());
    button_->setGeometry(10, 10, 120, 30);
    // clicks counts how many clicks reached the bystander's button.
    QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks; });
    window_->show();
}

Bystander::~Bystander() = default;

std::shared_ptr<AttemptSeen> armAttempt(Attempt attempt, const WorkSubject& subject, Bystander& bystander) {
    auto seen = std::make_shared<AttemptSeen>();
    // A button destroyed before the timer fires is skipped.
    QPointer<QPushButton> other(bystander.button());
    // [=] copies subject, its functions included, so the caller's WorkSubject may be gone by the
    // time the timer fires; seen is shared with the caller.
    QTimer::singleShot(0, qApp, [=] {
        seen->ran = true;
        seen->insideWork = ui::WorkInProgress::running();
        // The windows are looked up when the attempt runs, and QPointer turns null for one that
        // the attempt destroys.
        QPointer<QWidget> window(subject.window());
        QPointer<QWidget> owner(subject.owner ? subject.owner() : nullptr);
        switch (attempt) {
        case Attempt::Esc:
            if (window) QTest::keyClick(window->focusWidget() ? window->focusWidget() : window.data(), Qt::Key_Escape);
            break;
        case Attempt::Close:
            if (window) window->close();
            break;
        case Attempt::CloseBox:
            if (window) closeFromWindowSystem(window);
            break;
        case Attempt::OwnerExit:
            if (owner) owner->close();
            break;
        case Attempt::UnloadAll: ui::Forms::unloadAll(); break;
        case Attempt::ClickElsewhere:
            if (other) QTest::mouseClick(other, Qt::LeftButton);
            break;
        case Attempt::KeyInGrid:
            if (subject.keyInGrid) subject.keyInGrid();
            break;
        }
        // Without an owner function only the window's visibility counts; with one, an owner that
        // is null or hidden makes this false.
        seen->windowOpen = window && window->isVisible() && (!subject.owner || (owner && owner->isVisible()));
    });
    return seen;
}

void expectHeldThroughWork(const std::shared_ptr<AttemptSeen>& seen) {
    // A timer that never fired stops the test here.
    ASSERT_TRUE(seen && seen->ran);
    EXPECT_TRUE(seen->insideWork);
    EXPECT_TRUE(seen->windowOpen);
}

}  // namespace kv::test
