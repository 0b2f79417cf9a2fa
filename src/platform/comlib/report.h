#pragma once
// The report component ("kv9Report.clsReport", the windows' gobjReport).
//
// A report is a definition of the host's report store: its row of
// kvtools.kvreports (编号 the code, 名称 the title) and its parts in
// kvtools.kvrptdatas (报表id, 序号 order, 种类 1 heading lines from a
// one-row statement shown as "列名：值", 种类 2 a table under the
// statement's column names, 内容 the statement, 合计列 the columns given a
// total line, separated by ",").
//
// A marker [name] in a statement takes the value of the condition of that
// name ("name=value"; names compare ASCII-case-insensitive): a plain decimal
// value binds as a number, any other as text, an empty value or a condition
// not passed as Null; conditions without a marker are ignored.  A value is
// always a bound parameter, never SQL text.
//
//   gobjReport->ReportOpen(gcnOracle, glngSys, "KV1_INSIDE_1605", this,
//                          {"险类=" + QString::number(mintInsure), "ID=" + id}, 1);
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/core/variant.h"
#include "platform/hostdb/connection.h"
#include "platform/print/document.h"

class QWidget;

namespace kv::comlib {

class Report {
public:
    // Opens a report: style 0 previews it, any other style prints it without
    // asking.  The system number is accepted and not used (codes are unique
    // in the store).  Failures are shown to the operator ("报表[<code>]不存在。"
    // for an unknown code) and answered with false; nothing is raised.
    bool ReportOpen(const ConnectionPtr& cn, const Variant& system, const QString& code, QWidget* owner,
                    const QStringList& conditions, int style);
    bool ReportOpen(const ConnectionPtr& cn, const Variant& system, const QString& code, QWidget* owner,
                    int style);
};

// The document of a report with its conditions; throws kv::Error (an unknown
// code, a failing statement).
print::PrintDocument buildReport(Connection& cn, const QString& code, const QStringList& conditions);

// A statement's [name] markers replaced by "?" with their parameters.
struct ConditionBinding {
    QString sql;
    std::vector<Parameter> params;
};
ConditionBinding bindConditions(const QString& statement, const QStringList& conditions);

}  // namespace kv::comlib
