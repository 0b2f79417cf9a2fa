#include "workinprogress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <optional>
#include <time.h>
#include <vector>

namespace kv::ui {
namespace {

thread_local std::vector<WorkInProgress*> t_work;
thread_local std::vector<QPointer<QWidget>> t_modal;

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

// Drops user input while work runs (workinprogress.h).  It stands first
// among the application's filters while work runs, so that no other filter
// (Enter on a button, a menu bar's Alt) acts on input before it is dropped.
class WorkInputFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* o, QEvent* e) override {
        if (t_work.empty()) return false;
        const QEvent::Type type = e->type();
        if (type == QEvent::Show) {
            noteBox(o);
            return false;
        }
        if (!isUserInput(type)) return false;
        // A window of the window system hands its input on to its widgets,
        // where it is judged.
        if (o->isWindowType()) return false;
        const QWidget* w = widgetOf(o);
        for (const WorkInProgress* work : t_work)
            if (w && work->admits(w)) return false;
        e->accept();  // gone: no parent takes it up either
        return true;
    }

    static void install() {
        static QPointer<WorkInputFilter> filter;
        if (!guiThread()) return;
        if (!filter) filter = new WorkInputFilter(QCoreApplication::instance());
        // Installing again puts it before the filters installed since.
        QCoreApplication::instance()->installEventFilter(filter);
    }

private:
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
    if (t_work.empty()) WorkInputFilter::install();
    t_work.push_back(this);
}

WorkInProgress::~WorkInProgress() { std::erase(t_work, this); }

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
    if (!QCoreApplication::instance()) return;
    std::optional<WorkInProgress> own;  // a pump outside work names no window
    if (t_work.empty()) own.emplace();
    QCoreApplication::processEvents();
}

int WorkInProgress::wait(QEventLoop& loop) {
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

ModalRun::ModalRun(QWidget* dialog) : dialog_(dialog) { t_modal.push_back(dialog_); }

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
