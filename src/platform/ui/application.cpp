/*
 * Catches exceptions thrown while an event is delivered, so they never leave the event loop: a
 * kv::Error is always shown as a message, and any other std::exception is shown only while
 * gShowFaults is on and otherwise thrown on. The free functions build the error centre's texts.
 */
#include "platform/ui/application.h"

#include <atomic>
#include <exception>

#include "platform/core/error.h"
#include "platform/ui/messages.h"

namespace kv::ui {

namespace {
// Atomic, so setShowFaults may be called from any thread.
std::atomic<bool> gShowFaults{true};
}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::setShowFaults(bool on) { gShowFaults = on; }

QString errorCentreText(const kv::Error& e) {
    QString text = QStringLiteral("操作过程中发生错误：\n\n%1").arg(e.description());
    // A number of -1 adds no error number line.
    if (e.number() != -1) text += QStringLiteral("\n\n错误号：%1").arg(e.number());
    return text;
}

QString errorCentreQuestion(const kv::Error& e) {
    const QString question = QStringLiteral("\n\n是否重试？");
    if (isLockRefusal(e))
        return QStringLiteral("数据库正被其他程序占用，请稍后重试。\n\n") + e.description() + question;
    return errorCentreText(e) + question;
}

void showHandlerError(const kv::Error& e) {
    try {
        // MsgBox may itself throw a kv::Error; that is swallowed here.
        MsgBox(errorCentreText(e), vbExclamation);
    } catch (const kv::Error&) {
        // Nothing more can be shown: the program goes on.
    }
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const kv::Error& e) {
        showHandlerError(e);
    } catch (const std::exception& e) {
        // A bare throw, so the original exception type reaches the caller.
        if (!gShowFaults) throw;
        showHandlerError(kv::Error(QString::fromUtf8(e.what())));
    }
    // After an error is shown, the event counts as handled.
    return true;
}

}  // namespace kv::ui
