#include "workinprogress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QWindow>
#include <QEvent>
#include <QEventLoop>
#include <QInputEvent>
#include <QThread>
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <time.h>
#include <vector>
#include "platform/core/writetransaction.h"

namespace kv::ui {
namespace {

thread_local std::vector<WorkInProgress*> t_work;
thread_local std::vector<QPointer<QWidget>> t_modal;

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The times of the last works that ended (outermost scope to outermost
// scope), in nowMs(): input given within one of them is dropped whenever it
// is delivered.
struct Span {
    qint64 start = 0, end = 0;
};
struct WorkTimes {
    qint64 outerStart = 0;
    std::array<Span, 8> ended{};
    std::size_t next = 0;
    void add(Span s) {
        ended[next] = s;
        next = (next + 1) % ended.size();
    }
    bool contains(qint64 t) const {
        return std::any_of(ended.begin(), ended.end(), [t](const Span& s) { return t >= s.start && t < s.end; });
    }
};
thread_local WorkTimes t_times;

// The window system's clock: a stamp plus `offset` is the moment in nowMs()
// the input was given.  Learned from input delivered while no work runs: the
// gap between delivery and stamp is the offset plus the delivery's delay, so
// the smallest gap seen is the closest to it and never below it (the input's
// moment is never put earlier than it was: in doubt it acts).  A gap larger by
// more than kNewOrigin is another origin (the window system's clock wrapped or
// was replaced): it is taken as it comes.
struct InputClock {
    static constexpr qint64 kNewOrigin = 1000;
    bool known = false;
    qint64 offset = 0;
    void learn(qint64 gap) {
        if (!known || gap < offset || gap > offset + kNewOrigin) offset = gap;
        known = true;
    }
};
thread_local InputClock t_clock;

// Whether `window` is `w` or a window `w` belongs to, up the owner chain.
bool ownerOrSelf(const QWidget* w, const QWidget* window) {
    for (; w; w = w->parentWidget())
        if (w == window) return true;
    return false;
}

bool isUserInput(QEvent::Type t) {
    switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

// The input events a window of the window system receives with a time stamp.
const QInputEvent* stampedInput(const QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        const auto* in = static_cast<const QInputEvent*>(e);
        return in->timestamp() != 0 ? in : nullptr;
    }
    default:
        return nullptr;
    }
}

// The widget an event for `o` acts on: the object itself, or the widget an
// action or shortcut object belongs to.
QWidget* widgetOf(QObject* o) {
    for (; o; o = o->parent())
        if (o->isWidgetType()) return static_cast<QWidget*>(o);
    return nullptr;
}

// A monotonic clock read without asking the hardware (the time of the last
// clock tick), in milliseconds, and the step between its ticks; without one,
// a step so large that the exact clock always decides.
#ifdef CLOCK_MONOTONIC_COARSE
qint64 coarseMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
qint64 coarseStepMs() {
    static const qint64 step = [] {
        timespec res{};
        if (clock_getres(CLOCK_MONOTONIC_COARSE, &res) != 0) return qint64(1) << 40;
        return qint64(res.tv_sec) * 1000 + (res.tv_nsec + 999999) / 1000000 + 1;
    }();
    return step;
}
#else
qint64 coarseMs() { return 0; }
qint64 coarseStepMs() { return qint64(1) << 40; }
#endif

bool guiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

// Drops user input while work runs, and input given while work ran that the
// window system delivers later (workinprogress.h).  It stands first among
// the application's filters while work runs, so that no other filter (Enter
// on a button, a menu bar's Alt) acts on input before it is dropped.
class WorkInputFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* o, QEvent* e) override {
        const QEvent::Type type = e->type();
        // The window system's input reaches a window of its own first, with
        // its time stamp: judged there by its time, and while work runs by
        // where it is headed.  It is judged before the toolkit acts on it: a
        // press gives the focus to the widget under the pointer (an open
        // in-cell editor commits on losing it) before that widget's own
        // filters see the press.
        if (o->isWindowType()) {
            if (const QInputEvent* in = stampedInput(e); in && givenDuringWork(in, e)) return true;
            if (t_work.empty() || !isUserInput(type)) return false;
            const QWidget* target = targetOf(static_cast<QWindow*>(o), e);
            if (!target) return false;
            for (const WorkInProgress* work : t_work)
                if (work->admits(target)) return false;
            e->accept();
            return true;
        }
        if (t_work.empty()) return false;
        if (type == QEvent::Show) {
            noteBox(o);
            return false;
        }
        if (!isUserInput(type)) return false;
        const QWidget* w = widgetOf(o);
        for (const WorkInProgress* work : t_work)
            if (w && work->admits(w)) return false;
        e->accept();  // gone: no parent takes it up either
        return true;
    }

    // `toFront`: before the filters installed since (work starts).
    static void install(bool toFront) {
        static QPointer<WorkInputFilter> filter;
        if (!guiThread()) return;
        if (filter && !toFront) return;
        if (!filter) filter = new WorkInputFilter(QCoreApplication::instance());
        // Installing again puts it before the filters installed since.
        QCoreApplication::instance()->installEventFilter(filter);
    }

private:
    // The widget input to a window of the window system is headed for: the
    // one under the pointer, or the focused one; nullptr for a window that
    // shows no widget.
    static const QWidget* targetOf(const QWindow* window, const QEvent* e) {
        const QWidget* top = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window) top = w;
        if (!top) return nullptr;
        std::optional<QPointF> at;
        if (e->isSinglePointEvent()) at = static_cast<const QSinglePointEvent*>(e)->position();
        else if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop)
            at = static_cast<const QDropEvent*>(e)->position();
        if (at) {
            const QWidget* child = top->childAt(at->toPoint());
            return child ? child : top;
        }
        const QWidget* focus = top->focusWidget();
        return focus ? focus : top;
    }

    // Input stamped within a work that has ended is dropped; other input
    // delivered while no work runs teaches the window system's clock.
    static bool givenDuringWork(const QInputEvent* in, QEvent* e) {
        const qint64 stamp = qint64(in->timestamp());
        if (t_clock.known && t_times.contains(stamp + t_clock.offset)) {
            e->accept();
            return true;
        }
        if (t_work.empty()) t_clock.learn(nowMs() - stamp);
        return false;
    }

    // A modal box shown while work runs is the work's own question or
    // error box: it takes input.
    static void noteBox(QObject* o) {
        if (!o->isWidgetType()) return;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow() || !(w->isModal() || w->testAttribute(Qt::WA_ShowModal))) return;
        for (const WorkInProgress* work : t_work)
            if (work->window_.data() == w) return;  // the work's own window is no box
        WorkInProgress* innermost = t_work.back();
        if (!innermost->boxes_.contains(w)) innermost->boxes_.append(w);
    }
};

WorkInProgress::WorkInProgress(QWidget* window, std::initializer_list<QWidget*> live)
    : window_(window), named_(window != nullptr) {
    for (QWidget* c : live) keepLive(c);
    if (t_work.empty()) {
        WorkInputFilter::install(true);
        t_times.outerStart = nowMs();
    }
    t_work.push_back(this);
}

WorkInProgress::~WorkInProgress() {
    std::erase(t_work, this);
    if (t_work.empty()) t_times.add({t_times.outerStart, nowMs()});
    // Ended: its window is no longer held by it.
    for (auto& [context, step] : atEnd_)
        if (context) step();
}

void WorkInProgress::atEnd(QObject* context, std::function<void()> step) {
    if (t_work.empty()) {
        step();
        return;
    }
    t_work.back()->atEnd_.emplace_back(context, std::move(step));
}

void WorkInProgress::watchInput() { WorkInputFilter::install(false); }

void WorkInProgress::keepLive(QWidget* control) {
    if (control && !live_.contains(control)) live_.append(control);
}

bool WorkInProgress::admits(const QWidget* w) const {
    for (const QPointer<QWidget>& c : live_)
        if (c && (c == w || c->isAncestorOf(w))) return true;
    // A box's drop-down list is a window of its own, opened from the box.
    const QWidget* top = w->window();
    while (top->windowType() == Qt::Popup && top->parentWidget()) top = top->parentWidget()->window();
    for (const QPointer<QWidget>& b : boxes_)
        if (b && b.data() == top) return true;
    return false;
}

void WorkInProgress::letEventsRun() {
    writeTransactions::expectNone("letEventsRun");
    if (!QCoreApplication::instance()) return;
    std::optional<WorkInProgress> own;  // a pump outside work names no window
    if (t_work.empty()) own.emplace();
    QCoreApplication::processEvents();
}

int WorkInProgress::wait(QEventLoop& loop) {
    writeTransactions::expectNone("a wait");
    std::optional<WorkInProgress> own;
    if (t_work.empty()) own.emplace();
    return loop.exec();
}

bool WorkInProgress::running() { return !t_work.empty(); }

bool WorkInProgress::holds(const QWidget* window) {
    if (!window) return false;
    for (const QPointer<QWidget>& d : t_modal)
        if (d && ownerOrSelf(d->parentWidget(), window)) return true;
    for (const WorkInProgress* work : t_work) {
        if (!work->named_) {
            bool box = false;
            for (const WorkInProgress* other : t_work)
                for (const QPointer<QWidget>& b : other->boxes_)
                    if (b.data() == window) box = true;
            if (!box) return true;
            continue;
        }
        if (ownerOrSelf(work->window_, window)) return true;
    }
    return false;
}

QList<QWidget*> WorkInProgress::windows() {
    QList<QWidget*> out;
    for (const WorkInProgress* work : t_work)
        if (work->window_) out.append(work->window_->window());
    return out;
}

ModalRun::ModalRun(QWidget* dialog) : dialog_(dialog) {
    t_modal.push_back(dialog_);
    // The work's own dialog (a choice, a selector, a confirmation) answers
    // for it, however it is shown.
    if (dialog && !t_work.empty() && !t_work.back()->boxes_.contains(dialog)) t_work.back()->boxes_.append(dialog);
}

ModalRun::~ModalRun() {
    std::erase_if(t_modal, [this](const QPointer<QWidget>& d) { return d.isNull() || d == dialog_; });
}

bool ModalRun::running(const QWidget* dialog) {
    if (!dialog) return false;
    return std::any_of(t_modal.begin(), t_modal.end(), [dialog](const QPointer<QWidget>& d) { return d == dialog; });
}

void EventPump::operator()() {
    if (!due()) return;
    run();
}

bool EventPump::due() const {
    // Asked for every row: a row loop inside a write transaction is found
    // at its first row, whether or not its slice would pump there.
    writeTransactions::expectNone("EventPump");
    if (!started_) return true;
    if (coarseMs() - coarseStartMs_ < sliceMs_ - coarseStepMs()) return false;
    return timer_.elapsed() >= sliceMs_;
}

void EventPump::run() {
    WorkInProgress::letEventsRun();
    timer_.start();
    coarseStartMs_ = coarseMs();
    started_ = true;
}

}  // namespace kv::ui
