/*
 * Builds and runs parameterised INSERT, UPDATE, DELETE and SELECT statements from column/value
 * rows through the context's exec and query calls. Before writing, text values are checked against
 * column byte limits. upsert chains update or exists with insert, and the id helpers derive the
 * next key as MAX plus one.
 */
#include "row_writer.h"

#include "platform/core/gbk.h"

namespace kv::hostschema {

// Values that are nothing, and columns whose limit is not positive, are skipped. Length is counted
// in GBK bytes, so two Chinese characters (4 bytes) fail a 3-byte column with an ORA-12899 style
// error.
void RowWriter::checkLengths(const QString& table, const Row& values) {
    for (const auto& [column, value] : values) {
        if (value.isNothing()) continue;
        const int max = ctx_.textColumnBytes(table, column);
        if (max <= 0) continue;
        const int actual = gbkLength(value.toText());
        if (actual > max)
            raiseOra(
                QStringLiteral(
                    "ORA-12899: value too large for column \"%1\".\"%2\" (actual: %3, maximum: %4)")
                    .arg(table.toUpper(), column.toUpper(), QString::number(actual), QString::number(max)));
    }
}

// Uses IS rather than = so a null key matches NULL rows. Binds are appended to the caller's
// vector, so callers must add earlier placeholders first. Empty keys give no WHERE clause, so the
// statement covers every row.
QString RowWriter::where(const Row& keys, std::vector<Variant>& binds) {
    QStringList parts;
    for (const auto& [column, value] : keys) {
        parts << QStringLiteral("%1 IS ?").arg(column);
        binds.push_back(value);
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

long RowWriter::insert(const QString& table, const Row& values) {
    checkLengths(table, values);
    QStringList columns, marks;
    std::vector<Variant> binds;
    for (const auto& [column, value] : values) {
        columns << column;
        marks << QStringLiteral("?");
        binds.push_back(value);
    }
    return ctx_.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(table, columns.join(u','), marks.join(u',')),
                     binds);
}

long RowWriter::update(const QString& table, const Row& sets, const Row& keys) {
    checkLengths(table, sets);
    QStringList assignments;
    std::vector<Variant> binds;
    for (const auto& [column, value] : sets) {
        assignments << QStringLiteral("%1=?").arg(column);
        binds.push_back(value);
    }
    // The SET binds are already in the vector, so the key binds follow them in placeholder order.
    const QString cond = where(keys, binds);
    return ctx_.exec(QStringLiteral("UPDATE %1 SET %2%3").arg(table, assignments.join(u','), cond), binds);
}

long RowWriter::remove(const QString& table, const Row& keys) {
    std::vector<Variant> binds;
    const QString cond = where(keys, binds);
    return ctx_.exec(QStringLiteral("DELETE FROM %1%2").arg(table, cond), binds);
}

// Returns true only when a row was inserted. The inserted row holds the keys followed by the sets.
bool RowWriter::upsert(const QString& table, const Row& keys, const Row& sets) {
    if (!sets.empty() && update(table, sets, keys) > 0) return false;
    if (sets.empty() && exists(table, keys)) return false;
    Row all = keys;
    all.insert(all.end(), sets.begin(), sets.end());
    insert(table, all);
    return true;
}

bool RowWriter::exists(const QString& table, const Row& keys) {
    std::vector<Variant> binds;
    const QString cond = where(keys, binds);
    return !scalar(QStringLiteral("SELECT 1 FROM %1%2 LIMIT 1").arg(table, cond), binds).isNothing();
}

Variant RowWriter::scalar(const QString& sql, const std::vector<Variant>& binds) {
    RecordsetPtr rs = ctx_.query(sql, binds);
    // A missing recordset, zero fields or zero records all give null.
    if (!rs || rs->fieldCount() == 0 || rs->recordCount() == 0) return Variant::null();
    rs->moveFirst();
    return rs->value(0);
}

long long RowWriter::nextId(const QString& table, const QString& column) {
    const Variant v = scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table));
    // If MAX yields nothing, numbering starts at 1; a MAX of 41 gives 42.
    return v.isNothing() ? 1 : static_cast<long long>(v.toLong()) + 1;
}

long long RowWriter::nextFeeLineId() {
    // Takes the larger MAX over both tables, so one counter runs across both.
    const Variant v = scalar(QStringLiteral(
        "SELECT MAX(m) FROM (SELECT MAX(ID) AS m FROM 门诊费用记录 UNION ALL SELECT MAX(ID) FROM 住院费用记录)"));
    return v.isNothing() ? 1 : static_cast<long long>(v.toLong()) + 1;
}

}  // namespace kv::hostschema
