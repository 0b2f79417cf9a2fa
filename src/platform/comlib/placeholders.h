#pragma once
// [n] placeholders of a statement bound to values (the parameterised query of
// OpenSQLRecord and of the shared layer's OpenRecordByPara), and the trace
// text that shows the statement with the values' literals in their places.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/hostdb/connection.h"

namespace kv::comlib {

struct BoundStatement {
    QString sql;                    // placeholders replaced by "?"
    QString trace;                  // placeholders replaced by the values' literals
    std::vector<Parameter> params;  // in order of the "?" markers
    int unbound = 0;                // markers whose value is of a kind that is not bound
};

// A statement cut at its placeholders: what binding and tracing it need,
// whatever the values.
struct StatementScan {
    struct Segment {
        QString text;  // a run of the statement's text (n == 0)
        int n = 0;     // n > 0: the placeholder [n]
    };
    QString statement;
    QString sql;  // the statement with "?" for every placeholder
    std::vector<Segment> segments;
    int maxN = 0;
};
using ScanPtr = std::shared_ptr<const StatementScan>;

// `to` takes `from`'s text unless it holds those very characters already: a
// parameter bound again for the next row keeps its name, a trace entry
// written over one of the same loop keeps its title.
void assignText(QString& to, const QString& from);

// The statement's scan.  A loop passes the same statement row after row: the
// thread's last scan is handed out again (a scan is never changed once
// made; the reference stands until the thread scans another statement).
// Throws kv::Error for a "[" without "]".
const ScanPtr& scanStatement(const QString& statement);

// The values bound to a scanned statement into `out`, whose parameters are
// written over in place (a loop binding a row at a time allocates nothing
// for them); `out.trace` is left as it is.  Throws kv::Error for a
// placeholder above the number of values and for an array too short.
// `actualLen` gives a text's byte length (GBK).
void bindScanned(const StatementScan& scan, const std::vector<Variant>& values,
                 const std::function<int(const QString&)>& actualLen, BoundStatement& out);

// What each placeholder of the statement stands for in its trace text, one
// after another, appended to `out`: a bound value's literal, or the
// placeholder's own "[n]" for an unbound one; `ends` gets where each ends.
void writeMarkerTexts(QString& out, std::vector<int>& ends, const StatementScan& scan,
                      const std::vector<Variant>& values);
// The statement's trace text from what writeMarkerTexts wrote, appended to `out`.
void appendTraceText(QString& out, const StatementScan& scan, const QString& markerTexts,
                     const std::vector<int>& ends);

// Scan, binding and trace text in one.  Throws kv::Error for a "[" without
// "]" and for a placeholder above the number of values.
BoundStatement bindPlaceholders(const QString& statement, const std::vector<Variant>& values,
                                const std::function<int(const QString&)>& actualLen = {});

}  // namespace kv::comlib
