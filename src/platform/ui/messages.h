#pragma once
// The one way the system talks to the operator through modal boxes.
//
// Every message box, question, input box and modal dialog of the component
// goes through the MessageService of the calling thread.  The default
// service shows real Qt dialogs; the host's headless mode and the tests
// install a ScriptedMessages service that answers from a script and records
// what was shown, and that fails loudly instead of blocking when a question
// has no answer.
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class QDialog;
class QWidget;

namespace kv::ui {

// MsgBox styles and results, with VB's values.
enum Style : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512,
};
enum Result : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

enum class Icon { None, Critical, Question, Exclamation, Information };

struct Message {
    QString prompt;
    QString title;       // "" = the application's title
    int style = vbOKOnly;

    int buttons() const { return style & 0x0F; }
    Icon icon() const;
    int defaultButton() const { return (style >> 8) & 0x0F; }  // 0, 1, 2
    bool isQuestion() const { return buttons() != vbOKOnly; }
    // The results the buttons can give, in button order.
    std::vector<int> results() const;
};

struct InputRequest {
    QString prompt;
    QString title;
    QString defaultText;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // Returns one of Result.
    virtual int msgBox(const Message& m, QWidget* parent) = 0;
    // nullopt when the operator cancels (VB's InputBox gives "").
    virtual std::optional<QString> inputBox(const InputRequest& r, QWidget* parent) = 0;
    // Runs a modal dialog; returns QDialog::Accepted or QDialog::Rejected.
    virtual int execDialog(QDialog& dialog) = 0;
    // The system beep of a refused key (the GUI service sounds it).
    virtual void beep();
};

// The calling thread's service (the GUI service unless one is installed).
MessageService& service();
// Installs a service for the calling thread; nullptr restores the GUI one.
// Returns the previous one.
MessageService* setService(MessageService* s);

// Shorthands in VB's spelling.
int MsgBox(const QString& prompt, int style = vbOKOnly, const QString& title = QString(),
           QWidget* parent = nullptr);
QString InputBox(const QString& prompt, const QString& title = QString(),
                 const QString& defaultText = QString(), QWidget* parent = nullptr);
int execModal(QDialog& dialog);
// VB's Beep.
void Beep();

// Thrown by ScriptedMessages when a question or dialog has no scripted
// answer: the dialog would have blocked.
class UnansweredDialog : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A scripted service: answers in order, records everything shown.
class ScriptedMessages : public MessageService {
public:
    struct Shown {
        enum Kind { Box, Input, Dialog, Beep } kind = Box;
        Message message;           // Box and Input (prompt, title)
        QString dialogName;        // Dialog: the dialog's objectName (or class name)
        int answer = 0;
    };
    using DialogHandler = std::function<int(QDialog&)>;

    // The next question gets `result`; with `promptContains`, only a question
    // whose prompt contains that text takes it (others fall through).
    ScriptedMessages& answer(int result, const QString& promptContains = QString());
    // The next input box gets `text` (nullopt = cancel).
    ScriptedMessages& input(std::optional<QString> text);
    // The next modal dialog named `name` (objectName, else class name;
    // "" = any) is handled by `handler` instead of exec().
    ScriptedMessages& dialog(const QString& name, DialogHandler handler);
    // Called before UnansweredDialog is thrown (tests record a failure).
    void setUnansweredHook(std::function<void(const QString&)> hook) { hook_ = std::move(hook); }

    const std::vector<Shown>& shown() const { return shown_; }
    // Convenience for tests: prompts of the boxes shown, in order.
    QStringList prompts() const;
    const Shown* last() const { return shown_.empty() ? nullptr : &shown_.back(); }
    void clear() { shown_.clear(); }
    bool allAnswersUsed() const { return answers_.empty() && inputs_.empty() && dialogs_.empty(); }

    int msgBox(const Message& m, QWidget* parent) override;
    std::optional<QString> inputBox(const InputRequest& r, QWidget* parent) override;
    int execDialog(QDialog& dialog) override;
    // Recorded as a Shown of kind Beep (no prompt).
    void beep() override;
    int beeps() const;

private:
    [[noreturn]] void unanswered(const QString& what);
    struct Answer { int result; QString contains; };
    struct DialogAnswer { QString name; DialogHandler handler; };
    std::vector<Answer> answers_;
    std::vector<std::optional<QString>> inputs_;
    std::vector<DialogAnswer> dialogs_;
    std::vector<Shown> shown_;
    std::function<void(const QString&)> hook_;
};

// Installs a service for the lifetime of the guard (tests, headless runs).
class ServiceGuard {
public:
    explicit ServiceGuard(MessageService* s) : previous_(setService(s)) {}
    ~ServiceGuard() { setService(previous_); }
    ServiceGuard(const ServiceGuard&) = delete;
    ServiceGuard& operator=(const ServiceGuard&) = delete;

private:
    MessageService* previous_;
};

}  // namespace kv::ui
