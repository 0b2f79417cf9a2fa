// kvhost: the host stand-in.  "kvhost <command> [arguments]"; the commands
// register themselves in the command table (command.h).
#include "command.h"

#include "platform/ui/application.h"
#include "platform/ui/translations.h"

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace kv::host {

namespace {
// A function-local static, so commands can be added before main runs, whatever order the files'
// statics are built in.
std::vector<Command>& table() {
    static std::vector<Command> list;
    return list;
}
}  // namespace

void registerCommand(Command command) { table().push_back(std::move(command)); }

const std::vector<Command>& commands() {
    auto& list = table();
    // Sorts in place on every call, so the usage text and main's lookup both see the names in
    // order; with a repeated name, main keeps the last one after sorting.
    std::sort(list.begin(), list.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return list;
}

void out(const QString& text) {
    const QByteArray b = text.toUtf8();
    // Writes the raw UTF-8 bytes and adds no newline, so callers end their own lines.
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
}

void err(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

bool takeOptionValue(const QStringList& args, int& i, QString& value) {
    // False when the option is the last argument; otherwise `i` moves onto the value, so the
    // caller's loop skips it: {"--db","x"} with i=0 gives "x" and i=1.
    if (i + 1 >= args.size()) return false;
    value = args[++i];
    return true;
}

int usageError(const QString& command, const QString& why, const char* usage) {
    err(QStringLiteral("kvhost %1: %2\n").arg(command, why));
    err(QString::fromLatin1(usage));
    return 1;
}

}  // namespace kv::host

namespace {

// A desktop session to show windows on.
bool hasDisplay() {
    // A platform set in the environment wins over the display variables; offscreen and minimal
    // count as no display.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        return !platform.startsWith("offscreen") && !platform.startsWith("minimal");
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void usage() {
    QString text = QStringLiteral("usage: kvhost <command> [arguments]\ncommands:\n");
    for (const auto& c : kv::host::commands())
        text += QStringLiteral("  %1  %2\n").arg(c.name, -8).arg(c.summary);
    kv::host::err(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 1;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const kv::host::Command* command = nullptr;
    for (const auto& c : kv::host::commands())
        if (c.name == name) command = &c;
    if (!command) {
        // --help and -h print the usage without the unknown-command line, but still exit with 1.
        if (name != QLatin1String("--help") && name != QLatin1String("-h"))
            kv::host::err(QStringLiteral("kvhost: unknown command %1\n").arg(name));
        usage();
        return 1;
    }
    std::unique_ptr<QCoreApplication> app;
    if (command->gui && command->headless) {
        bool toFile = false;
        // Looks for --pdf anywhere after the command name, so a headless run renders offscreen
        // even when a display exists.
        for (int i = 2; i < argc; ++i) toFile = toFile || qstrcmp(argv[i], "--pdf") == 0;
        // The platform is chosen when the application is made.
        if (toFile || !hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (command->gui)
        app = std::make_unique<kv::ui::Application>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvhost"));
    if (command->gui) kv::ui::installQtTranslations();
    QStringList args = QCoreApplication::arguments();
    // For example, "kvhost report --db x" leaves {"--db","x"}.
    args = args.mid(2);  // program and command name
    return command->run(args);
}
