#pragma once
// The host stand-in's side of the component's support entry (kvSupport,
// docs/rural.md): the rural scheme's windows that no member of the host
// interface opens, asked for by an action name and its arguments.
#include <QString>
#include <QStringList>

#include "platform/hostdb/connection.h"

class QWidget;

namespace kv::host {

struct SupportReply {
    enum Status { Done = 0, UnknownAction = 1, Refused = 2 };
    int status = Refused;
    QString text;  // the action's result, or why it was refused
};

// Runs `action` in the component on the calling thread (kv::Error when the
// library has no support entry).
SupportReply callSupport(const QString& action, const QStringList& args, QWidget* owner = nullptr);

// The component's actions, one "name arguments" per entry.
QStringList supportActions();

// What the stay and clearing actions are given for a patient: his latest
// stay (主页ID) and his 住院号; "" when he has none.
QString latestStayOf(Connection& connection, long long patient);
QString inpatientNumberOf(Connection& connection, long long patient);

}  // namespace kv::host
