#include "forms.h"

#include "workinprogress.h"


namespace kv::ui {
namespace {

thread_local QList<QPointer<QWidget>> windows;

void prune() {
    windows.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
}

}  // namespace

void Forms::add(QWidget* window) {
    prune();
    if (window && !windows.contains(window)) windows.append(window);
}

QList<QWidget*> Forms::loaded() {
    prune();
    QList<QWidget*> out;
    for (const auto& p : windows) out.append(p.data());
    return out;
}

int Forms::count() { return int(loaded().size()); }

bool Forms::unloadAll() {
    // Guarded all along: unloading one window may delete another (a kept
    // dialog owned by the window being closed goes with it).
    const QList<QPointer<QWidget>> all = windows;
    for (const QPointer<QWidget>& p : all) {
        if (!p) continue;
        QWidget* w = p.data();
        // A window that works, or owns one that works, stays.
        if (WorkInProgress::holds(w)) continue;
        QPointer<QWidget> guard(w);
        // close() takes the window's one close path (a shown dialog is
        // rejected through its guard); a refusal keeps it.
        if (guard && w->close() && guard) {
            windows.removeAll(guard);
            // A dialog running modally is deleted by the code running it.
            if (!ModalRun::running(w)) delete w;
        }
    }
    return count() == 0;
}

}  // namespace kv::ui
