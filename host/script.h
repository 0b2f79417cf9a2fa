#pragma once
// The headless script of member calls that kvhost runs (`kvhost script`,
// and the built-in demo roads).  One instruction a line:
//
//   # a comment
//   call MEMBER ARG ...          calls a member of clsI_TAVRYB by name (late
//                                bound); prints the result and every
//                                by-reference argument the call changed
//   answer RESULT [TEXT]         the next question (whose prompt contains
//                                TEXT) gets RESULT: ok cancel abort retry
//                                ignore yes no, or its number
//   input TEXT                   the next input box gets TEXT ("-" cancels)
//   sql STATEMENT                runs a query on the host database, prints rows
//   print TEXT                   prints TEXT
//
// Arguments: a number (12, -3, 80.5), a text in double quotes ("a \"b\""),
// $cn (the host's connection), $rs:NAME (a recordset the script made and
// named, written back when the call replaces it), - (an optional argument
// left out).
//
// Further instructions (building a host bill, answering a window) live in
// their own files and register themselves with registerInstruction().
// Every message box the component shows is printed with its answer; a
// question without a scripted answer stops the script with an error.
#include "platform/hostdb/connection.h"
#include "platform/ui/messages.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace kv {
class _clsI_TAVRYB;
}

namespace kv::host {

struct ScriptContext {
    _clsI_TAVRYB* component = nullptr;
    ConnectionPtr connection;
    // Recordsets the script named ($rs:NAME).
    std::map<QString, RecordsetPtr> recordsets;
    // The text arguments of the last member call as the call left them (a
    // by-reference argument with what the component wrote into it; "" for
    // the others), for instructions that act on what a member handed back.
    QStringList lastArguments;
    // The message service answering the component's boxes and dialogs while
    // the script runs (queue answers and dialog handlers on it).
    ui::ScriptedMessages* messages = nullptr;
};

// An instruction: its words after the verb (quoted[i] tells whether word i
// was written in double quotes).  Returns false with `error` set to stop the
// script.
using Instruction = std::function<bool(ScriptContext& ctx, const QStringList& words, const QList<bool>& quoted,
                                       QString& error)>;
void registerInstruction(const QString& verb, Instruction run);
struct InstructionRegistrar {
    InstructionRegistrar(const QString& verb, Instruction run) { registerInstruction(verb, std::move(run)); }
};

// Runs the script text; returns 0 when every line ran, 1 otherwise.  The
// output goes to standard output (errors to standard error).
int runScript(ScriptContext& ctx, const QString& script, const QString& sourceName);

// For instructions that run script lines of their own: a word put back in
// double quotes with its \" and \\ escapes, as the line splitter reads it;
// and one such line run, the caller's message service kept for the lines
// after it.  True when the line ran.
QString quoteScriptWord(const QString& word);
bool runNestedLine(ScriptContext& ctx, const QString& line, const QString& sourceName);

}  // namespace kv::host
