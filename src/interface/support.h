#pragma once
// The support entry: windows of the rural scheme that no member of the
// host interface opens, reached by a host stand-in through one exported
// entry of the component library (kvSupport, docs/rural.md).  Each window's
// subsystem registers its action by name from its static registrar, as it
// registers its maintenance window.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace kv {

// What an action hands back: its result text ("" when it has none).  An
// action refuses bad arguments by throwing kv::Error.
using SupportActionFn = std::function<QString(QWidget* owner, const QStringList& args)>;

struct SupportAction {
    QString usage;          // the arguments, for a host's menu and messages ("病人ID 主页ID")
    SupportActionFn run;
};
void RegisterSupportAction(const QString& name, SupportAction action);

// Argument `index` as a whole number; kv::Error (5) naming `what` when it is
// missing or not one.
long SupportWholeNumber(const QStringList& args, int index, const QString& what);

// One line "name usage" per action, sorted.
QString SupportUsage();

enum class SupportStatus { Done = 0, UnknownAction = 1, Refused = 2 };
struct SupportOutcome {
    SupportStatus status = SupportStatus::Done;
    QString text;           // the result, or why the action was refused
};

// Runs the action on the calling thread's module state (on the GUI thread
// when called elsewhere).  Refused before the host has started the
// component (InitInsure), and when the action raises an error.
SupportOutcome RunSupportAction(const QString& name, const QStringList& args, QWidget* owner);

}  // namespace kv
