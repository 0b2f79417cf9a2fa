#pragma once
// The attempts an operator, or the host, makes on a window while it works:
// each is injected from inside the work, at its first event pump (a
// zero-delay timer armed just before the work starts), for a table of
// loops × attempts.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QPushButton;

namespace kv::test {

enum class Attempt { Esc, Close, CloseBox, OwnerExit, UnloadAll, ClickElsewhere, KeyInGrid };

struct AttemptRow {
    const char* name;
    Attempt attempt;
};
// Every attempt; without the owner's exit for a window that has no owner.
std::vector<AttemptRow> workAttempts(bool withOwner);

// The working window as the attempts find it when they run.
struct WorkSubject {
    std::function<QWidget*()> window;
    std::function<QWidget*()> owner;  // empty: the window has none
    // Clicks a cell of the window's grid and presses a key there.
    std::function<void()> keyInGrid;
};

// A window of its own with one button: the other window a click aims at.
class Bystander {
public:
    Bystander();
    ~Bystander();
    QPushButton* button() const { return button_; }
    int clicks = 0;

private:
    std::unique_ptr<QWidget> window_;
    QPushButton* button_ = nullptr;
};

// What the attempt found when it ran.
struct AttemptSeen {
    bool ran = false;
    bool insideWork = false;  // work held the thread when it was made
    bool windowOpen = false;  // the window, and its owner, open right after it
};

// Arms the attempt for the next event pump.
std::shared_ptr<AttemptSeen> armAttempt(Attempt attempt, const WorkSubject& subject, Bystander& bystander);

// The attempt ran inside the work, and the window (and its owner) stood it.
// Wrap in ASSERT_NO_FATAL_FAILURE: an attempt that never ran ends the test.
void expectHeldThroughWork(const std::shared_ptr<AttemptSeen>& seen);

// The name of a table row for INSTANTIATE_TEST_SUITE_P.
std::string attemptName(const AttemptRow& row);

}  // namespace kv::test
