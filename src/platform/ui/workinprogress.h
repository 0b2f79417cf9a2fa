#pragma once
// Work in progress: what holds the windows while a loop lets window
// messages run (a list painted row by row, a save or an upload row by row)
// or while the thread waits on the centre or the web service.
//
// The loop or the wait holds one WorkInProgress for as long as it works,
// and lets messages run only through letEventsRun / EventPump / wait.  While
// one lives on the thread:
//   - its window, and every window owning it, refuses every close (the form
//     base's guard and Forms::unloadAll ask holds()): Esc, the close box,
//     Alt+F4, close(), reject(), the exit button, unloading all windows.  A
//     wait that names no window holds every window;
//   - user input (keys, mouse, wheel, shortcuts and access keys, context
//     menus, drag and drop) is dropped for every window of the thread,
//     except the controls the work keeps live (its stop button) and the
//     modal boxes shown while it works (its questions and error boxes).
//     Dropped means gone: nothing typed or clicked meanwhile acts afterwards;
//   - input the window system delivers only after the work has ended, but
//     that was given while it ran, is dropped too: work that does not let
//     messages run blocks the thread, and the window system queues what the
//     operator gives meanwhile.  Such input carries the window system's time
//     stamp; stamped before the work's end, it is gone when it arrives.  The
//     operator's input given after the work acts as always.
// Painting, timers and network replies run as before.
//
// Every load, save, match, upload and walk of a window holds one, whether or
// not it lets messages run:
//
//   void frmX::load() {
//       const ui::WorkInProgress work(this);  // no pump: only held and timed
//       ...
//   }
//
//   void frmX::run() {
//       const ui::WorkInProgress work(this, {cmdStop_});
//       ui::EventPump pump;  // at most once per slice of time
//       for (...) { pump(); if (stop_) ...; step(); }
//   }
//
// Scopes nest; state is per thread (the input filter acts on the GUI
// thread, whose events it sees).
//
// The window system's time stamps count from an origin of its own.  The
// filter learns it from the input delivered when no work runs (a stamp and
// its delivery are then as good as simultaneous: the smallest gap seen is the
// origin, taken in the direction that errs towards letting input act); input
// without a stamp, and input code sends straight to a widget, is never judged
// by its time.
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <initializer_list>

class QEventLoop;

namespace kv::ui {

class WorkInProgress {
public:
    // `window`: the window the work runs in (any widget of it will do);
    // nullptr for a wait that knows no window.  `live`: the controls that
    // take input meanwhile.
    explicit WorkInProgress(QWidget* window = nullptr, std::initializer_list<QWidget*> live = {});
    ~WorkInProgress();
    WorkInProgress(const WorkInProgress&) = delete;
    WorkInProgress& operator=(const WorkInProgress&) = delete;

    void keepLive(QWidget* control);
    QWidget* window() const { return window_; }

    // Lets the waiting window messages run once, under the rules above (a
    // call outside any work runs under a scope of its own that names no
    // window).
    static void letEventsRun();
    // Runs `loop` until it quits, under the same rules.
    static int wait(QEventLoop& loop);

    // Whether work runs on this thread.
    static bool running();
    // Starts watching the window system's input on the GUI thread (learning
    // its clock), so that the first work already knows it; the form base
    // calls it for every window.
    static void watchInput();
    // Whether `window` must stay open now: work runs in it or in a window it
    // owns, or a wait that names no window runs (the boxes the work shows
    // are not held), or it owns a modal dialog running (ModalRun).
    static bool holds(const QWidget* window);
    // The windows work runs in on this thread, outermost first.
    static QList<QWidget*> windows();

private:
    friend class WorkInputFilter;
    bool admits(const QWidget* w) const;

    QPointer<QWidget> window_;
    bool named_ = false;
    QList<QPointer<QWidget>> live_;
    QList<QPointer<QWidget>> boxes_;
};

// A modal dialog running on the stack (kv::ui::execModal holds one): the
// windows owning it do not close while it runs, since closing an owner would
// delete the dialog under the code that runs it.  The dialog itself closes.
class ModalRun {
public:
    explicit ModalRun(QWidget* dialog);
    ~ModalRun();
    // Whether `dialog` runs so now: whoever runs it deletes it, not its closing.
    static bool running(const QWidget* dialog);
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;

private:
    QPointer<QWidget> dialog_;
};

// A window's work that runs once at a time: its list load, a save, a walk
// over its rows.  The events work lets run are not only input: activation,
// show, paint and timers arrive too, and a handler of theirs may ask for the
// same work again while it runs.  The work holds a RunOnce over a flag of
// its own from before its first pump to after its last; a request that
// finds the flag set is dropped, never run inside the running work.
//
//   void frmX::load() {
//       const ui::RunOnce once(loading_);
//       if (!once) return;  // asked again from inside the running load
//       ...
//   }
class RunOnce {
public:
    explicit RunOnce(bool& running) noexcept : running_(running), entered_(!running) { running_ = true; }
    ~RunOnce() {
        if (entered_) running_ = false;
    }
    RunOnce(const RunOnce&) = delete;
    RunOnce& operator=(const RunOnce&) = delete;
    // False when the work was running already: the caller returns at once.
    explicit operator bool() const noexcept { return entered_; }

private:
    bool& running_;
    bool entered_;
};

// Lets window messages run within work at most once per slice of time: a
// long row loop that pumped for every row would spend more on the pump than
// on its rows.  The first call always pumps.
class EventPump {
public:
    explicit EventPump(int sliceMs = 15) : sliceMs_(sliceMs) {}
    void operator()();
    // The same, calling `beforeEvents` first when events are let run this
    // time: what the operator is shown can be brought up to date only then.
    template <class BeforeEvents>
    void operator()(BeforeEvents&& beforeEvents) {
        if (!due()) return;
        beforeEvents();
        run();
    }

private:
    // Whether the slice has passed (or nothing was pumped yet).  A loop asks
    // for every row: a coarse clock that costs next to nothing answers
    // while the slice is surely not over, the exact one near its end.
    bool due() const;
    void run();
    int sliceMs_;
    bool started_ = false;
    QElapsedTimer timer_;
    qint64 coarseStartMs_ = 0;
};

}  // namespace kv::ui
