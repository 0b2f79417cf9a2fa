#include "forms.h"

#include <QDialog>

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
    for (QWidget* w : loaded()) {
        QPointer<QWidget> guard(w);
        if (auto* dlg = qobject_cast<QDialog*>(w); dlg && dlg->isVisible()) dlg->reject();
        // close() runs the window's own close handling; a refusal keeps it.
        if (guard && w->close() && guard) {
            windows.removeAll(guard);
            delete w;
        }
    }
    return count() == 0;
}

}  // namespace kv::ui
