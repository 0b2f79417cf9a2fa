/*
 * Calls into the component library's kvSupport entry and collects its answer. Each call resolves
 * the entry again and passes keepReply with a SupportReply as context, so the text the component
 * reports ends up in that reply. callSupport also takes the returned status, while supportActions
 * reads only the text, as a newline-separated list. The two patient lookups read the first column
 * of the first row of a one-parameter query.
 */
#include "rural_support.h"

#include "component.h"
#include "platform/core/error.h"

#include <QLibrary>
#include <vector>

namespace kv::host {
namespace {

using ReplyFn = void (*)(void* context, const char* textUtf8);
using SupportFn = int (*)(const char* name, int argc, const char* const* argv, QWidget* owner, ReplyFn reply,
                          void* context);

// Throws kv::Error 453 when the library has no kvSupport export.
SupportFn entry() {
    QLibrary library(componentLibraryPath());
    auto fn = reinterpret_cast<SupportFn>(library.resolve("kvSupport"));
    if (!fn) throw Error(QStringLiteral("%1 has no support entry kvSupport").arg(componentLibraryPath()), 453);
    return fn;
}

// Each reply overwrites the text, so when the component replies several times the last text is
// kept.
void keepReply(void* context, const char* textUtf8) { static_cast<SupportReply*>(context)->text = QString::fromUtf8(textUtf8); }

}  // namespace

SupportReply callSupport(const QString& action, const QStringList& args, QWidget* owner) {
    const SupportFn fn = entry();
    // The UTF-8 copies must stay alive until the call returns, because argv only points into them.
    std::vector<QByteArray> utf8;
    for (const QString& a : args) utf8.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& a : utf8) argv.push_back(a.constData());
    SupportReply reply;
    const QByteArray name = action.toUtf8();
    reply.status = fn(name.constData(), int(argv.size()), argv.data(), owner, &keepReply, &reply);
    return reply;
}

QStringList supportActions() {
    SupportReply reply;
    // A null action name with no arguments asks for the action list; the returned status is
    // ignored here.
    entry()(nullptr, 0, nullptr, nullptr, &keepReply, &reply);
    return reply.text.split(u'\n', Qt::SkipEmptyParts);
}

namespace {

// Gives "" both when there is no row and when the first value is null; rows after the first are
// ignored.
QString firstValueFor(Connection& connection, const QString& sql, long long patient) {
    RecordsetPtr rs = connection.openRecordset(sql, {{QStringLiteral("PAR0"), ado::adVarNumeric, 18, Variant(patient)}});
    if (rs->recordCount() == 0) return QString();
    rs->moveFirst();
    return rs->value(0).isNothing() ? QString() : rs->value(0).toText();
}

}  // namespace

QString latestStayOf(Connection& connection, long long patient) {
    // Max over no rows still gives one row holding null, so a patient with no stay yields "".
    return firstValueFor(connection, QStringLiteral("Select Max(主页ID) From 病案主页 Where 病人ID = ?"), patient);
}

QString inpatientNumberOf(Connection& connection, long long patient) {
    return firstValueFor(connection, QStringLiteral("Select 住院号 From 病人信息 Where 病人ID = ?"), patient);
}

}  // namespace kv::host
