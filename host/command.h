#pragma once
// The command table of kvhost.  A command is one file that registers itself:
//
//   static const kv::host::CommandRegistrar reg{{
//       QStringLiteral("demo"), QStringLiteral("runs the demo"), /*gui*/ true, &runDemo}};
//
// main() picks the command by its name (the first argument) and hands it the
// remaining arguments; a command returns the process exit status.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kv::host {

struct Command {
    QString name;
    QString summary;  // one line for the usage text
    bool gui = false; // needs a QApplication (else a QCoreApplication is made)
    std::function<int(const QStringList& args)> run;
    // Shows nothing a person must see: runs offscreen where no display
    // exists, and whenever its output goes to a file (--pdf).
    bool headless = false;
};

void registerCommand(Command command);
const std::vector<Command>& commands();

struct CommandRegistrar {
    explicit CommandRegistrar(Command command) { registerCommand(std::move(command)); }
};

// Text on standard output / standard error, UTF-8.
void out(const QString& text);
void err(const QString& text);

// For a command's options: the argument after args[i] into `value`, with i
// stepped over it; false when args[i] is the last argument.
bool takeOptionValue(const QStringList& args, int& i, QString& value);
// "kvhost COMMAND: WHY" and the command's usage text on standard error;
// returns the exit status 1.
int usageError(const QString& command, const QString& why, const char* usage);

}  // namespace kv::host
