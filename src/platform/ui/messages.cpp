/*
 * Sends every message box, input box and modal dialog through a MessageService chosen per thread:
 * the one set with setService on that thread, or else a shared default that shows real Qt boxes.
 * The default carries a box asked for on another thread over to the GUI thread and blocks the
 * asking thread until it is answered, but it throws for a dialog run off the GUI thread. MsgBox,
 * InputBox and execModal first call writeTransactions::expectNone with what they are about to
 * show, then call the service. ScriptedMessages answers from queued replies, records everything
 * shown and throws UnansweredDialog when no reply fits.
 */
#include "messages.h"

#include "workinprogress.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "platform/core/error.h"
#include "platform/core/writetransaction.h"

namespace kv::ui {

Icon Message::icon() const {
    // Only the masked part of style is compared; a value that matches none of the four constants
    // gives no icon.
    switch (style & 0x70) {
    case vbCritical: return Icon::Critical;
    case vbQuestion: return Icon::Question;
    case vbExclamation: return Icon::Exclamation;
    case vbInformation: return Icon::Information;
    default: return Icon::None;
    }
}

std::vector<int> Message::results() const {
    // Each list is in the order the buttons appear, and the same order indexes defaultButton and
    // maps a clicked button back to its result; any other buttons() value gives a single OK.
    switch (buttons()) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
    }
}

namespace {

QString effectiveTitle(const QString& title) {
    // An empty title falls back to the application name, and to a fixed title when that is empty
    // as well.
    if (!title.isEmpty()) return title;
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QStringLiteral("医保") : app;
}

// The real thing: Qt message boxes and dialogs.
class GuiService final : public MessageService {
public:
    int msgBox(const Message& m, QWidget* parent) override {
        QMessageBox box(parent);
        box.setWindowTitle(effectiveTitle(m.title));
        box.setText(m.prompt);
        switch (m.icon()) {
        case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::None: break;
        }
        const auto results = m.results();
        std::vector<QPushButton*> buttons;
        // Buttons are added with their own texts in the order of results, so buttons[i] answers
        // results[i].
        for (int r : results) {
            QString text;
            // Buttons take the accept role unless the switch below gives Cancel and Abort the
            // reject role, or Yes and No their own roles.
            QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
            switch (r) {
            case vbOK: text = QStringLiteral("确定"); break;
            case vbCancel: text = QStringLiteral("取消"); role = QMessageBox::RejectRole; break;
            case vbAbort: text = QStringLiteral("终止(&A)"); role = QMessageBox::RejectRole; break;
            case vbRetry: text = QStringLiteral("重试(&R)"); break;
            case vbIgnore: text = QStringLiteral("忽略(&I)"); break;
            case vbYes: text = QStringLiteral("是(&Y)"); role = QMessageBox::YesRole; break;
            case vbNo: text = QStringLiteral("否(&N)"); role = QMessageBox::NoRole; break;
            }
            buttons.push_back(box.addButton(text, role));
        }
        // A default past the last button falls to the last one; for example, default 2 on a Yes/No
        // box selects No.
        const int def = std::min<int>(m.defaultButton(), int(buttons.size()) - 1);
        box.setDefaultButton(buttons[size_t(def)]);
        // The close box answers Cancel where there is one, else the only button.
        for (size_t i = 0; i < results.size(); ++i)
            if (results[i] == vbCancel || results.size() == 1) box.setEscapeButton(buttons[i]);
        box.exec();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (box.clickedButton() == buttons[i]) return results[i];
        // When no button was clicked, the box answers OK if it has one button and Cancel
        // otherwise.
        return results.size() == 1 ? vbOK : vbCancel;
    }

    std::optional<QString> inputBox(const InputRequest& r, QWidget* parent) override {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, effectiveTitle(r.title), r.prompt,
                                                   QLineEdit::Normal, r.defaultText, &ok);
        // A cancelled dialog gives nullopt, so the service can tell Cancel apart from an empty OK.
        if (!ok) return std::nullopt;
        return text;
    }

    int execDialog(QDialog& dialog) override { return dialog.exec(); }
};

// The GUI service as every thread sees it: a box asked for on another host
// thread is shown by the GUI thread while the asking thread waits (a widget
// never lives on another thread); without a GUI application it is refused.
class AnyThreadService final : public MessageService {
public:
    int msgBox(const Message& m, QWidget* parent) override {
        if (onGuiThread()) return gui_.msgBox(m, parent);
        int result = vbCancel;
        // BlockingQueuedConnection holds the asking thread until the GUI thread has run the
        // lambda, which keeps the captured references valid; the box has no parent there, and
        // result stays vbCancel unless the lambda runs.
        onGui([&] { result = gui_.msgBox(m, nullptr); });
        return result;
    }
    std::optional<QString> inputBox(const InputRequest& r, QWidget* parent) override {
        if (onGuiThread()) return gui_.inputBox(r, parent);
        std::optional<QString> result;
        onGui([&] { result = gui_.inputBox(r, nullptr); });
        return result;
    }
    int execDialog(QDialog& dialog) override {
        // The dialog object belongs to the caller's thread and cannot be carried over, so running
        // it anywhere but the GUI thread throws.
        if (!onGuiThread())
            throw kv::Error(QStringLiteral("窗口只能在界面线程中显示。"), kv::err::InvalidProcedureCall);
        return gui_.execDialog(dialog);
    }

private:
    static bool onGuiThread() {
        // With no application object there is no GUI thread, and every call counts as coming from
        // off it.
        const QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }
    template <class F>
    static void onGui(F&& f) {
        // qobject_cast gives null for an application without widgets, so such a program throws
        // instead of queuing a box nobody can show.
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app) throw kv::Error(QStringLiteral("没有运行中的界面线程，不能显示提示。"), kv::err::InvalidProcedureCall);
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    GuiService gui_;
};

MessageService& guiService() {
    // One function-local instance is built on first use and shared by every thread.
    static AnyThreadService s;
    return s;
}

// Each thread's own service; null means that thread uses the shared GUI service.
thread_local MessageService* current = nullptr;

}  // namespace

MessageService& service() { return current ? *current : guiService(); }

// The previous service is returned so the caller can restore it afterwards, which lets overrides
// nest.
MessageService* setService(MessageService* s) {
    MessageService* previous = current;
    current = s;
    return previous;
}

int MsgBox(const QString& prompt, int style, const QString& title, QWidget* parent) {
    writeTransactions::expectNone("MsgBox", prompt);
    return service().msgBox(Message{prompt, title, style}, parent);
}

QString InputBox(const QString& prompt, const QString& title, const QString& defaultText, QWidget* parent) {
    writeTransactions::expectNone("InputBox", prompt);
    // Cancel and an empty answer both come back as an empty string.
    return service().inputBox(InputRequest{prompt, title, defaultText}, parent).value_or(QString());
}

int execModal(QDialog& dialog) {
    writeTransactions::expectNone("a modal dialog",
                                  dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                                                : dialog.objectName());
    // running stays alive until execDialog returns, covering the whole run of the dialog.
    const ModalRun running(&dialog);
    return service().execDialog(dialog);
}

void MessageService::beep() { QApplication::beep(); }

void Beep() { service().beep(); }

// ---------------------------------------------------------------- scripted

ScriptedMessages& ScriptedMessages::answer(int result, const QString& promptContains) {
    // Answers are kept in the order given and matched later against each question's prompt text.
    answers_.push_back({result, promptContains});
    return *this;
}

// A nullopt entry answers its input box with Cancel.
ScriptedMessages& ScriptedMessages::input(std::optional<QString> text) {
    inputs_.push_back(std::move(text));
    return *this;
}

ScriptedMessages& ScriptedMessages::dialog(const QString& name, DialogHandler handler) {
    dialogs_.push_back({name, std::move(handler)});
    return *this;
}

QStringList ScriptedMessages::prompts() const {
    QStringList out;
    for (const auto& s : shown_)
        if (s.kind == Shown::Box || s.kind == Shown::Input) out << s.message.prompt;
    return out;
}

void ScriptedMessages::unanswered(const QString& what) {
    const QString text = QStringLiteral("unanswered %1").arg(what);
    // The hook sees the text before the exception is thrown.
    if (hook_) hook_(text);
    throw UnansweredDialog(text.toStdString());
}

int ScriptedMessages::msgBox(const Message& m, QWidget*) {
    Shown s;
    s.kind = Shown::Box;
    s.message = m;
    // A box for which isQuestion() is false needs no script: it is recorded and answered OK.
    if (!m.isQuestion()) {
        s.answer = vbOK;
        shown_.push_back(s);
        return vbOK;
    }
    const auto allowed = m.results();
    // The first queued answer whose filter is found in the prompt is used and then removed; an
    // empty filter matches any prompt. For example, with (vbNo, "save") queued before (vbYes, ""),
    // a prompt without "save" takes vbYes and leaves vbNo queued.
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (!it->contains.isEmpty() && !m.prompt.contains(it->contains)) continue;
        // A matching answer that is not one of the box's buttons is an error rather than a skip;
        // the box is recorded first, so prompts() still lists it.
        if (std::find(allowed.begin(), allowed.end(), it->result) == allowed.end()) {
            shown_.push_back(s);
            unanswered(QStringLiteral("question (scripted answer %1 is not one of its buttons): %2")
                           .arg(QString::number(it->result), m.prompt));
        }
        s.answer = it->result;
        answers_.erase(it);
        shown_.push_back(s);
        return s.answer;
    }
    // Recorded before the throw, so a failed run still shows the question that went unanswered.
    shown_.push_back(s);
    unanswered(QStringLiteral("question: %1").arg(m.prompt));
}

std::optional<QString> ScriptedMessages::inputBox(const InputRequest& r, QWidget*) {
    Shown s;
    s.kind = Shown::Input;
    s.message = Message{r.prompt, r.title, vbOKCancel};
    // Recorded before the queue is checked, so an input box left unanswered still appears in
    // prompts().
    shown_.push_back(s);
    if (inputs_.empty()) unanswered(QStringLiteral("input box: %1").arg(r.prompt));
    auto text = inputs_.front();
    inputs_.erase(inputs_.begin());
    // A queued text answers OK and nullopt answers Cancel.
    shown_.back().answer = text ? vbOK : vbCancel;
    return text;
}

void ScriptedMessages::beep() {
    Shown s;
    s.kind = Shown::Beep;
    shown_.push_back(s);
}

int ScriptedMessages::beeps() const {
    int n = 0;
    for (const auto& s : shown_)
        if (s.kind == Shown::Beep) ++n;
    return n;
}

int ScriptedMessages::execDialog(QDialog& dialog) {
    // The name is the object name, or the class name when that is empty, which is the same name
    // execModal passes on.
    const QString name = dialog.objectName().isEmpty()
                             ? QString::fromLatin1(dialog.metaObject()->className())
                             : dialog.objectName();
    Shown s;
    s.kind = Shown::Dialog;
    s.dialogName = name;
    s.message.title = dialog.windowTitle();
    for (auto it = dialogs_.begin(); it != dialogs_.end(); ++it) {
        // An empty handler name matches any dialog; the first entry that matches is used once and
        // removed, and its handler is moved out before erase destroys the entry.
        if (!it->name.isEmpty() && it->name != name) continue;
        DialogHandler handler = std::move(it->handler);
        dialogs_.erase(it);
        // The handler's return value stands as the dialog's result; the dialog itself is never
        // executed.
        s.answer = handler(dialog);
        shown_.push_back(s);
        return s.answer;
    }
    shown_.push_back(s);
    unanswered(QStringLiteral("dialog: %1").arg(name));
}

}  // namespace kv::ui
