/*
 * Runs a line-based script against the component: each line is a verb and its words. The verbs
 * print, sql, answer, input and call are built in; any other verb is looked up among instructions
 * added through registerInstruction. While a script runs, a Runner points the context's messages
 * at its own scripted messages, and answers are queued in them before the call that shows the
 * dialog. After each call or instruction, whatever was shown is printed and cleared. runScript
 * stops at the first failing line and reports it as source:line: reason.
 */
#include "script.h"

#include "command.h"
#include "interface/iclsI_TAVRYB.h"
#include "platform/core/error.h"
#include "platform/ui/messages.h"

#include <QStringList>

namespace kv::host {
namespace {

// Created on first use, so registerInstruction works whenever it is first called.
std::map<QString, Instruction>& instructions() {
    static std::map<QString, Instruction> m;
    return m;
}

// Splits a line into words; double-quoted words keep their blanks
// (\" and \\ inside them).  Returns false on an unterminated quote.
bool splitWords(const QString& line, QStringList& words, QList<bool>& quoted) {
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        while (i < n && line[i].isSpace()) ++i;
        if (i >= n) break;
        if (line[i] == u'"') {
            QString w;
            ++i;
            bool closed = false;
            while (i < n) {
                if (line[i] == u'\\' && i + 1 < n) { w += line[i + 1]; i += 2; continue; }
                if (line[i] == u'"') { closed = true; ++i; break; }
                w += line[i++];
            }
            if (!closed) return false;
            words << w;
            quoted << true;
        } else {
            int start = i;
            while (i < n && !line[i].isSpace()) ++i;
            words << line.mid(start, i - start);
            quoted << false;
        }
    }
    return true;
}

// A name is matched without regard to case; otherwise the word must be an integer. A result of -1
// means "not a result", so answer -1 is refused too.
int resultCode(const QString& word) {
    static const QList<QPair<QString, int>> names{
        {QStringLiteral("ok"), ui::vbOK}, {QStringLiteral("cancel"), ui::vbCancel},
        {QStringLiteral("abort"), ui::vbAbort}, {QStringLiteral("retry"), ui::vbRetry},
        {QStringLiteral("ignore"), ui::vbIgnore}, {QStringLiteral("yes"), ui::vbYes},
        {QStringLiteral("no"), ui::vbNo}};
    for (const auto& [name, code] : names)
        if (word.compare(name, Qt::CaseInsensitive) == 0) return code;
    bool ok = false;
    const int n = word.toInt(&ok);
    return ok ? n : -1;
}

QString shown(const DispArg& a) {
    if (a.missing) return QStringLiteral("-");
    if (a.connection) return QStringLiteral("$cn");
    if (a.recordset) return QStringLiteral("(recordset)");
    if (a.value.isText()) return u'"' + a.value.asText() + u'"';
    return a.value.debugText();
}

void printRecordset(Recordset& rs) {
    QStringList cells;
    for (int i = 0; i < rs.fieldCount(); ++i) cells << rs.field(i).name;
    out(QStringLiteral("  ") + cells.join(u'\t') + u'\n');
    if (rs.recordCount() > 0) rs.moveFirst();
    for (; !rs.eof(); rs.moveNext()) {
        cells.clear();
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const Variant& v = rs.value(i);
            cells << (v.isNothing() ? QString() : v.isDate() ? v.asDate().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                            : v.toText());
        }
        out(QStringLiteral("  ") + cells.join(u'\t') + u'\n');
    }
}

class Runner {
public:
    // messages_ is declared before guard_, so it exists when guard_ is built from its address;
    // keep that order.
    explicit Runner(ScriptContext& ctx) : ctx_(ctx), guard_(&messages_) { ctx_.messages = &messages_; }
    ~Runner() { ctx_.messages = nullptr; }

    // Returns false with error holding the reason; blank lines and lines starting with # do
    // nothing.
    bool line(const QString& raw) {
        const QString text = raw.trimmed();
        if (text.isEmpty() || text.startsWith(u'#')) return true;
        const qsizetype space = text.indexOf(u' ');
        const QString verb = space < 0 ? text : text.left(space);
        const QString rest = space < 0 ? QString() : text.mid(space + 1).trimmed();
        // print and sql take the rest of the line as it stands, so quotes and backslashes in it
        // are not interpreted.
        if (verb == QLatin1String("print")) { out(rest + u'\n'); return true; }
        if (verb == QLatin1String("sql")) return sql(rest);
        QStringList words;
        QList<bool> quoted;
        if (!splitWords(rest, words, quoted)) return fail(QStringLiteral("unterminated quote"));
        if (verb == QLatin1String("answer")) {
            if (words.isEmpty() || resultCode(words[0]) < 0) return fail(QStringLiteral("answer needs a result"));
            // Any words after the result are joined with single blanks into the answer's text.
            messages_.answer(resultCode(words[0]), words.size() > 1 ? words.mid(1).join(u' ') : QString());
            return true;
        }
        if (verb == QLatin1String("input")) {
            if (words.isEmpty()) return fail(QStringLiteral("input needs a text"));
            // An unquoted - queues an input with no text (a cancelled input), while a quoted "-"
            // queues a literal dash.
            messages_.input(words[0] == QLatin1String("-") && !quoted[0] ? std::nullopt
                                                                          : std::optional<QString>(words[0]));
            return true;
        }
        if (verb == QLatin1String("call")) return call(words, quoted);
        if (const auto it = instructions().find(verb); it != instructions().end()) {
            QString why;
            bool ok = false;
            try {
                // The instruction's own false return and any kv::Error or unanswered dialog all
                // become the line's failure reason. Shown messages are flushed in every case.
                ok = it->second(ctx_, words, quoted, why);
            } catch (const Error& e) {
                why = e.description();
            } catch (const ui::UnansweredDialog& e) {
                why = QString::fromStdString(e.what());
            }
            flushMessages();
            return ok ? true : fail(why);
        }
        return fail(QStringLiteral("unknown instruction %1").arg(verb));
    }

    QString error;

private:
    bool fail(const QString& why) {
        error = why;
        return false;
    }

    // Prints each shown dialog or message with its answer, folding message line breaks into " / ".
    // It then clears them so the next line reports only its own.
    void flushMessages() {
        for (const auto& s : messages_.shown()) {
            if (s.kind == ui::ScriptedMessages::Shown::Dialog) {
                out(QStringLiteral("  [对话框] %1 -> %2\n").arg(s.dialogName).arg(s.answer));
            } else {
                QString prompt = s.message.prompt;
                prompt.replace(u'\n', QStringLiteral(" / "));
                out(QStringLiteral("  [消息] %1%2 -> %3\n")
                        .arg(s.message.title.isEmpty() ? QString() : s.message.title + QStringLiteral(": "), prompt)
                        .arg(s.answer));
            }
        }
        messages_.clear();
    }

    bool sql(const QString& statement) {
        if (!ctx_.connection) return fail(QStringLiteral("no host database"));
        out(QStringLiteral("sql %1\n").arg(statement));
        try {
            RecordsetPtr rs = ctx_.connection->openRecordset(statement);
            printRecordset(*rs);
        } catch (const Error& e) {
            return fail(e.description());
        }
        return true;
    }

    bool call(const QStringList& words, const QList<bool>& quoted) {
        if (words.isEmpty()) return fail(QStringLiteral("call needs a member"));
        // A negative id means the component has no member of that name.
        const long id = _clsI_TAVRYB::GetIDOfName(words[0]);
        if (id < 0) return fail(QStringLiteral("no member %1").arg(words[0]));
        std::vector<DispArg> args;
        // Words are tried in this order: quoted text, $cn for the connection, - for a missing
        // argument, $rs:name for a stored recordset, then a number. For example, "12" is text, 12
        // becomes an integer and 1.5 becomes a Currency value.
        for (int i = 1; i < words.size(); ++i) {
            const QString& w = words[i];
            if (quoted[i]) args.emplace_back(Variant(w));
            else if (w == QLatin1String("$cn")) args.emplace_back(ctx_.connection);
            else if (w == QLatin1String("-")) args.emplace_back();
            else if (w.startsWith(QLatin1String("$rs:"))) {
                const auto it = ctx_.recordsets.find(w.mid(4));
                if (it == ctx_.recordsets.end()) return fail(QStringLiteral("no recordset %1").arg(w.mid(4)));
                args.emplace_back(it->second);
            }
            else if (auto c = Currency::parse(w); c && !w.contains(u'.')) args.emplace_back(Variant(w.toLongLong()));
            else if (c) args.emplace_back(Variant(*c));
            else return fail(QStringLiteral("bad argument %1").arg(w));
        }
        // The arguments are copied before the call so that arguments changed by reference can be
        // found afterwards.
        std::vector<DispArg> before = args;
        QStringList shownArgs;
        for (const auto& a : args) shownArgs << shown(a);
        out(QStringLiteral("call %1(%2)\n").arg(words[0], shownArgs.join(QStringLiteral(", "))));
        Variant result;
        try {
            result = ctx_.component->Invoke(id, InvokeKind::Method, args);
        } catch (const ui::UnansweredDialog& e) {
            flushMessages();
            return fail(QString::fromStdString(e.what()));
        } catch (const Error& e) {
            flushMessages();
            return fail(e.description());
        }
        flushMessages();
        // Keeps the text of each argument as left by the call, with "" for missing or null
        // arguments, for later instructions to read.
        ctx_.lastArguments.clear();
        for (const auto& a : args)
            ctx_.lastArguments << (a.missing || a.value.isNothing() ? QString() : a.value.toText());
        out(QStringLiteral("  = %1\n").arg(result.isEmpty() ? QStringLiteral("(none)") : shown(DispArg(result))));
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].missing) continue;
            // A $rs:name argument stores whatever recordset the call left in it under that name,
            // so later lines can use it.
            if (words[int(i) + 1].startsWith(QLatin1String("$rs:")))
                ctx_.recordsets[words[int(i) + 1].mid(4)] = args[i].recordset;
            // Prints each argument the call changed, numbered from 1.
            if (!(args[i].value == before[i].value) || args[i].recordset != before[i].recordset)
                out(QStringLiteral("  [%1] %2\n").arg(i + 1).arg(shown(args[i])));
        }
        return true;
    }

    ScriptContext& ctx_;
    ui::ScriptedMessages messages_;
    ui::ServiceGuard guard_;
};

}  // namespace

// Registering a verb again replaces its earlier instruction.
void registerInstruction(const QString& verb, Instruction run) { instructions()[verb] = std::move(run); }

// Quotes a word so that splitWords reads it back unchanged; for example, a"b becomes "a\"b".
QString quoteScriptWord(const QString& word) {
    QString t = word;
    t.replace(u'\\', QStringLiteral("\\\\"));
    t.replace(u'"', QStringLiteral("\\\""));
    return u'"' + t + u'"';
}

// The nested run's Runner sets ctx.messages to null when it ends, so the caller's pointer is put
// back for the Runner still running. Failures are already reported by runScript.
bool runNestedLine(ScriptContext& ctx, const QString& line, const QString& sourceName) {
    ui::ScriptedMessages* messages = ctx.messages;
    const int rc = runScript(ctx, line, sourceName);
    ctx.messages = messages;
    return rc == 0;
}

// Lines are split only at \n and numbered from 1 in the error; a trailing \r is removed by the
// trim in Runner::line.
int runScript(ScriptContext& ctx, const QString& script, const QString& sourceName) {
    Runner runner(ctx);
    const QStringList lines = script.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (!runner.line(lines[i])) {
            err(QStringLiteral("%1:%2: %3\n").arg(sourceName).arg(i + 1).arg(runner.error));
            return 1;
        }
    }
    return 0;
}

}  // namespace kv::host
