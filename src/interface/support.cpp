/*
 * Keeps a process-wide registry of named support actions behind a mutex, filled by
 * RegisterSupportAction and read by SupportUsage and RunSupportAction. A run copies the action out
 * under the lock and refuses it before the component is initialised. It then runs the action on
 * the GUI thread, and a thrown kv::Error becomes a Refused outcome carrying its description.
 */
#include "support.h"

#include "MdlTAVRTB.h"
#include "guithread.h"
#include "platform/core/error.h"
#include "shared/globals.h"

#include <map>
#include <mutex>

namespace kv {
namespace {

struct Actions {
    std::mutex lock;
    std::map<QString, SupportAction> byName;
};
// A function-local static is built on first use, so registrars running during static
// initialisation find it ready whatever the order of files.
Actions& actions() {
    static Actions a;
    return a;
}

}  // namespace

void RegisterSupportAction(const QString& name, SupportAction action) {
    Actions& a = actions();
    const std::lock_guard guard(a.lock);
    // A second registration under the same name replaces the first.
    a.byName[name] = std::move(action);
}

long SupportWholeNumber(const QStringList& args, int index, const QString& what) {
    bool ok = false;
    const QString text = args.value(index).trimmed();
    // An index past the end yields an empty string, which fails toLong like bad text: " 12 " gives
    // 12, while "" or "12a" throws.
    const long value = text.toLong(&ok);
    if (!ok) throw Error(QStringLiteral("%1应是整数：\"%2\"").arg(what, text), 5);
    return value;
}

QString SupportUsage() {
    Actions& a = actions();
    const std::lock_guard guard(a.lock);
    QStringList lines;
    // std::map iterates in key order, which is what makes the listing sorted.
    for (const auto& [name, action] : a.byName) lines << (action.usage.isEmpty() ? name : name + u' ' + action.usage);
    return lines.join(u'\n');
}

SupportOutcome RunSupportAction(const QString& name, const QStringList& args, QWidget* owner) {
    SupportAction action;
    {
        Actions& a = actions();
        const std::lock_guard guard(a.lock);
        const auto it = a.byName.find(name);
        if (it == a.byName.end())
            return {SupportStatus::UnknownAction, QStringLiteral("没有这个操作：%1").arg(name)};
        // The action is copied so the lock is released before it runs; an action that registers or
        // lists actions does not block on it.
        action = it->second;
    }
    if (!gblnInit || !gcnOracle)
        return {SupportStatus::Refused, QStringLiteral("医保部件尚未初始化（InitInsure）。")};
    try {
        QString result;
        RunOnGuiThread([&] { result = action.run(owner, args); });
        return {SupportStatus::Done, result};
    } catch (const Error& e) {
        return {SupportStatus::Refused, e.description()};
    }
}

}  // namespace kv
