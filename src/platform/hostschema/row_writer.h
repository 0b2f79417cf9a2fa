#pragma once
// Small helpers for the procedure bodies and the host-side writes: rows as
// (column, value) lists turned into bound INSERT / UPDATE / DELETE texts.
// Table and column names come from this library only; values are always
// bound.
#include "value_conv.h"

#include "platform/hostdb/procedures.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace kv::hostschema {

using Row = std::vector<std::pair<QString, Variant>>;

class RowWriter {
public:
    explicit RowWriter(ProcedureContext& ctx) : ctx_(ctx), now_(ctx.now()) {}

    ProcedureContext& ctx() { return ctx_; }
    const QDateTime& now() const { return now_; }
    QString nowText() const { return dateText(now_); }

    long insert(const QString& table, const Row& values);
    // UPDATE table SET sets WHERE keys (each key "=", a NULL key matches NULL).
    long update(const QString& table, const Row& sets, const Row& keys);
    long remove(const QString& table, const Row& keys);
    // Update, or insert keys + sets when no row matched.  Returns true when
    // a row was inserted.
    bool upsert(const QString& table, const Row& keys, const Row& sets);
    bool exists(const QString& table, const Row& keys);

    // First value of the first row, or Null when there is none.
    Variant scalar(const QString& sql, const std::vector<Variant>& binds = {});
    // Next number above the highest of `column` (1 for an empty table).
    long long nextId(const QString& table, const QString& column = QStringLiteral("ID"));
    // Next fee-line ID: unique over the outpatient and inpatient fee tables.
    long long nextFeeLineId();

private:
    static QString where(const Row& keys, std::vector<Variant>& binds);
    // A text longer than its VARCHAR2 column is refused (ORA-12899), as a
    // direct statement's write would be.
    void checkLengths(const QString& table, const Row& values);
    ProcedureContext& ctx_;
    QDateTime now_;
};

}  // namespace kv::hostschema
