#pragma once
// The window system as it reaches the program: input stamped with the
// window system's own clock, handed to the window system's window of a
// widget (which passes it on to the widget under the pointer, or to the one
// with the focus), and queued while the program's thread is busy: it is
// delivered when events next run.  Input given during a load that blocks the
// thread is made so: queued from inside the load, delivered after it.
#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

namespace kv::test {

class QueuedInput {
public:
    // The window system's clock: milliseconds from an origin of its own
    // (far from the one the offscreen platform stamps its own input with).
    static quint64 now();
    // A move of the pointer over the window of `w`, delivered at once: the
    // program sees the window system's clock, as it does with all its input.
    static void settle(QWidget* w);
    // Queued, stamped now: a left click on `w` at `pos` (its centre when
    // none is given) ...
    static void click(QWidget* w, QPoint pos = QPoint(-1, -1));
    // ... and a key pressed and released (with the text it types) in the
    // window of `w`, which hands it to its focused control.
    static void key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    const QString& text = QString());
};

}  // namespace kv::test
