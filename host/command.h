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
};

void registerCommand(Command command);
const std::vector<Command>& commands();

struct CommandRegistrar {
    explicit CommandRegistrar(Command command) { registerCommand(std::move(command)); }
};

// Text on standard output / standard error, UTF-8.
void out(const QString& text);
void err(const QString& text);

}  // namespace kv::host
