/*
 * Builds the window system's input for tests. Mouse and key events are stamped with `now()` and
 * handed to the native window of the widget's top-level window, which routes them as real input
 * would be routed. `settle` delivers a pointer move at once, while `click` and `key` post their
 * events, which wait in the queue until events next run.
 */
#include "queued_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>

namespace kv::test {

namespace {

// A widget whose window was never shown has no native window yet. `winId()` creates one so the
// event has a `QWindow` to go to.
QWindow* windowOf(QWidget* w) {
    QWidget* top = w->window();
    if (!top->windowHandle()) top->winId();
    return top->windowHandle();
}

QMouseEvent* mouse(QEvent::Type type, QWidget* w, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // The event goes to the top-level window, not to the widget, so its local position is in the
    // window's coordinates.
    const QPointF local = w->mapTo(w->window(), pos);
    const QPointF global = w->mapToGlobal(pos);
    auto* e = new QMouseEvent(type, local, local, global, button, buttons, Qt::NoModifier);
    e->setTimestamp(QueuedInput::now());
    return e;
}

}  // namespace

quint64 QueuedInput::now() {
    using namespace std::chrono;
    // The 1'000'000'000 ms offset keeps these stamps far from the ones the offscreen platform puts
    // on its own input.
    return quint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + 1'000'000'000ULL;
}

void QueuedInput::settle(QWidget* w) {
    const QPoint corner(1, 1);
    QMouseEvent* move = mouse(QEvent::MouseMove, w->window(), corner, Qt::NoButton, Qt::NoButton);
    QCoreApplication::sendEvent(windowOf(w), move);
    // `sendEvent` does not take ownership of the event, so it is deleted here. The events posted
    // below are owned by the queue instead.
    delete move;
}

void QueuedInput::click(QWidget* w, QPoint pos) {
    // A negative x means no position was given (the default is (-1, -1)).
    if (pos.x() < 0) pos = w->rect().center();
    QWindow* window = windowOf(w);
    QCoreApplication::postEvent(window, mouse(QEvent::MouseButtonPress, w, pos, Qt::LeftButton, Qt::LeftButton));
    QCoreApplication::postEvent(window, mouse(QEvent::MouseButtonRelease, w, pos, Qt::LeftButton, Qt::NoButton));
}

void QueuedInput::key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QWindow* window = windowOf(w);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        auto* e = new QKeyEvent(type, key, modifiers, text);
        e->setTimestamp(now());
        QCoreApplication::postEvent(window, e);
    }
}

}  // namespace kv::test
