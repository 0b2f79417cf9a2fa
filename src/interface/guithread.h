#pragma once
// Windows shown for a host thread that is not the GUI thread.
//
// Qt's widgets live on the GUI thread only.  A member that shows a window,
// called on another host thread, runs the window on the GUI thread and
// waits for it: the calling thread's module state (connection, class,
// operator, scheme and transaction state, its message service) is carried
// over for the time of the window and carried back after it, so the window
// works as if it ran on the calling thread.  One such window runs at a time.
//
// Without a GUI application, or when the GUI thread does not take the window
// up within the wait (30 seconds; it is not running its event loop), the
// member is refused with kv::Error (5): the process never creates a widget
// elsewhere.
#include <chrono>
#include <functional>

namespace kv {

// How long a caller waits for the GUI thread to take a window up (tests).
void SetGuiWait(std::chrono::milliseconds wait);

// True on the thread of the running QApplication.
bool OnGuiThread();

// Runs `window` on the GUI thread as described above (directly when the
// caller is the GUI thread); an error it raises reaches the caller.
void RunOnGuiThread(const std::function<void()>& window);

}  // namespace kv
