#pragma once
// The workstation's input-method service: its keyboard layouts, each named
// by its input method's description (any other layout "英文输入法"), and the
// switch to one of them.  This platform has no such service: the stand-in
// lists no layout and switches nothing, so every request for an input
// method by name finds none and the keyboard stays as it is.
#include <QString>
#include <QStringList>
#include <functional>

namespace kv::comlib {

// The installed layouts' names, in the system's order (none here).
QStringList KeyboardLayoutNames();
// Activates the layout at `index` of KeyboardLayoutNames(); false when there
// is no such layout (always, here).
bool ActivateKeyboardLayout(int index);

// Tests: sees each request the service gets ("layouts", "activate N"), on
// the calling thread; an empty function removes it.
void setInputMethodTrace(std::function<void(const QString& request)> trace);

}  // namespace kv::comlib
