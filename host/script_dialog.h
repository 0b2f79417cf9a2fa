#pragma once
// What the script instructions that answer a component's dialog use: its
// controls found by name, and a button pressed as the operator would.
#include <QDialog>
#include <QPushButton>

namespace kv::host {

template <class W>
W* control(QDialog& dlg, const char* name) {
    return dlg.findChild<W*>(QString::fromUtf8(name));
}

// Presses the named button when it is there and enabled.
inline void click(QDialog& dlg, const char* name) {
    if (auto* b = control<QPushButton>(dlg, name); b && b->isEnabled()) b->click();
}

}  // namespace kv::host
