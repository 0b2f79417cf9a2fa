#pragma once
// What a window read of the rows a later save will write over.
//
// Several desks work on one database.  A window keeps the rows it loaded;
// its save, inside its own transaction and before its first write or centre
// call, reads them again locking what it reads (select … for update) and
// goes on only when they are still as loaded.  Otherwise it writes nothing,
// says so naming the thing (ChangedByOtherDesk, DeletedByOtherDesk) and
// reloads what it refused.  A row another desk deleted or added counts as
// changed.
#include <QString>
#include <vector>

#include "platform/core/recordset.h"
#include "platform/core/variant.h"

namespace kv {

class LoadedRows {
public:
    LoadedRows() = default;

    // Reads and keeps the rows of a plain row select (no DISTINCT, GROUP BY
    // or aggregate: the check locks the rows it reads), with placeholders
    // [1], [2], … as OpenRecordByPara takes them.  Give it an ORDER BY when
    // it can return several rows.  Raises kv::Error as OpenRecordByPara.
    // With `opened`, the recordset read is handed back too (its field names).
    static LoadedRows read(const QString& statement, const QString& title, std::vector<Variant> values,
                           RecordsetPtr* opened = nullptr);

    // Whether read() was called (a window that loaded nothing checks nothing).
    bool isSet() const { return set_; }

    // Inside the caller's transaction: reads the rows again with
    // "for update" and compares them with what was kept, field by field
    // (same type and value, Null equals Null), in order.  Raises kv::Error
    // when no transaction is open on gcnOracle (the check and the write must
    // be one unit) or the statement fails.
    bool unchanged(const QString& title) const;

    // Inside the caller's transaction: the rows as they stand now, locked,
    // kept in place of the old ones (a save that goes on after a refusal of
    // part of its rows keeps checking against what it showed).
    void reread(const QString& title);

    long rowCount() const { return long(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    const Variant& value(long row, int field) const { return rows_[std::size_t(row)][std::size_t(field)]; }

private:
    std::vector<std::vector<Variant>> fetch(const QString& title, bool locking) const;

    QString statement_;
    std::vector<Variant> values_;
    std::vector<std::vector<Variant>> rows_;
    bool set_ = false;
};

// Inside the caller's transaction: whether a plain row select still finds a
// row, locking it (a class, centre or disease another desk may have deleted
// since the window read it).  Raises as LoadedRows::unchanged.
bool StillExists(const QString& statement, const QString& title, const std::vector<Variant>& values);

// The message of a save refused because another desk changed or deleted
// what it would write over: "<what>已被其他操作员修改，请刷新后重试。" and
// "<what>已被其他操作员删除，请刷新后重试。" (what: "医保类别[903]").
QString ChangedByOtherDesk(const QString& what);
QString DeletedByOtherDesk(const QString& what);

}  // namespace kv
