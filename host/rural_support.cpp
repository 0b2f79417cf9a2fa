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

SupportFn entry() {
    QLibrary library(componentLibraryPath());
    auto fn = reinterpret_cast<SupportFn>(library.resolve("kvSupport"));
    if (!fn) throw Error(QStringLiteral("%1 has no support entry kvSupport").arg(componentLibraryPath()), 453);
    return fn;
}

void keepReply(void* context, const char* textUtf8) { static_cast<SupportReply*>(context)->text = QString::fromUtf8(textUtf8); }

}  // namespace

SupportReply callSupport(const QString& action, const QStringList& args, QWidget* owner) {
    const SupportFn fn = entry();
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
    entry()(nullptr, 0, nullptr, nullptr, &keepReply, &reply);
    return reply.text.split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace kv::host
