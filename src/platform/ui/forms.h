#pragma once
// The component's loaded windows on this thread (VB's Forms collection).
// Every window and dialog of the component registers itself when it is
// created; CloseWindows unloads them all.
#include <QList>
#include <QPointer>
#include <QWidget>

namespace kv::ui {

class Forms {
public:
    // Registers a window; it leaves the collection when it is destroyed.
    static void add(QWidget* window);
    static QList<QWidget*> loaded();
    static int count();
    // Unloads every loaded window: each gets its close handling (a window
    // may refuse, as a form's QueryUnload can); the closed ones are deleted,
    // except a dialog running modally, which its runner deletes.  A window
    // that work holds stays (workinprogress.h).  True when no window is
    // loaded afterwards.
    static bool unloadAll();
};

}  // namespace kv::ui
