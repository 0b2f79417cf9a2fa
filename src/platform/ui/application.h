#pragma once
// The application object of the host program and of the test mains.  An
// error raised in a window's event handler (a click, a key, a timer) never
// ends the program: it is shown as the error centre shows an error, and the
// window stays as it was.  The handler's units of work have rolled back by
// the time it is shown.
#include <QApplication>
#include <QString>

namespace kv {
class Error;
}

namespace kv::ui {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // A fault of the program (anything but kv::Error) raised in a handler is
    // shown too, unless this is off: the test mains let such a fault reach
    // the test that caused it.
    static void setShowFaults(bool on);
};

// What the error centre says of an error, before its question:
// "操作过程中发生错误：\n\n<description>[\n\n错误号：<number>]".
QString errorCentreText(const kv::Error& e);

// The error centre's question.  A lock another program holds leads with
// words a cashier reads, then the engine's own text:
// "数据库正被其他程序占用，请稍后重试。\n\n<description>\n\n是否重试？";
// any other error: errorCentreText(e) + "\n\n是否重试？".
QString errorCentreQuestion(const kv::Error& e);

// Shows an error raised in an event handler (a message, no question: there
// is nothing of the handler to run again).
void showHandlerError(const kv::Error& e);

}  // namespace kv::ui
