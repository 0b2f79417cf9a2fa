#pragma once
// The statements of the settlement records window: the record list of each
// nature (1 收费 outpatient charges, 2 结算 inpatient checkouts, 3 预交
// deposits from the personal account) and the detail statements of one
// record (fee lines, grade breakdown, settlement methods).  Pure texts in
// the host's Oracle dialect; the window assigns them to gstrSQL.
#include <QDateTime>
#include <QString>

namespace kv::settlements {

// A period bound as the list statements take it:
// "to_date('yyyy-MM-dd HH:mm:ss','YYYY-MM-DD HH24:MI:SS') " (trailing blank).
QString RecordBound(const QDateTime& when);

// The record list of a nature for a class, between two bound expressions,
// with an insurance-number filter ("" = none; its apostrophes are doubled).
QString RecordSQL(int nature, const QString& begin, const QString& end, int insure,
                  const QString& cardFilter);

// Fee lines of a checkout; nature 2 adds the column 结帐金额.
QString FeeLinesSQL(int nature, long checkoutId);
// Breakdown of an inpatient checkout by payment grade.
QString GradeSQL(long checkoutId, int insure);
// Settlement methods of a checkout.
QString MethodsSQL(long checkoutId);

}  // namespace kv::settlements
