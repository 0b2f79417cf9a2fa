/*
 * Keeps the rows a select returned, together with its statement and parameters, so that a later
 * save can read them again inside its transaction and compare. read() fills a LoadedRows either
 * from a recordset it opens and hands back or through an unlocked fetch. unchanged() and reread()
 * need an open transaction on gcnOracle and lock what they read by appending " for update".
 * StillExists does the same locked read but only tests whether a row exists.
 */
#include "loadedrows.h"

#include "database.h"
#include "globals.h"
#include "platform/core/error.h"

namespace kv {

namespace {

QString lockingForm(const QString& statement) {
    return statement + QStringLiteral(" for update");
}

void requireTransaction(const QString& title) {
    if (!gcnOracle || gcnOracle->transactionLevel() <= 0)
        throw kv::Error(QStringLiteral("检查数据是否被其他操作员修改时没有打开事务。"), kv::err::Database, title);
}

// Copies every field of every row in recordset order. A recordCount of zero or below returns no
// rows without moving the cursor.
std::vector<std::vector<Variant>> rowsOf(Recordset& rs) {
    std::vector<std::vector<Variant>> rows;
    const int fields = rs.fieldCount();
    if (rs.recordCount() <= 0) return rows;
    rows.reserve(std::size_t(rs.recordCount()));
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        std::vector<Variant> row;
        row.reserve(std::size_t(fields));
        for (int f = 0; f < fields; ++f) row.push_back(rs.value(f));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

LoadedRows LoadedRows::read(const QString& statement, const QString& title, std::vector<Variant> values,
                            RecordsetPtr* opened) {
    LoadedRows kept;
    kept.statement_ = statement;
    kept.values_ = std::move(values);
    if (opened) {
        *opened = OpenRecordByParaList(kept.statement_, title, kept.values_);
        kept.rows_ = rowsOf(**opened);
    } else {
        kept.rows_ = kept.fetch(title, false);
    }
    kept.set_ = true;
    return kept;
}

std::vector<std::vector<Variant>> LoadedRows::fetch(const QString& title, bool locking) const {
    RecordsetPtr rs = OpenRecordByParaList(locking ? lockingForm(statement_) : statement_, title, values_);
    return rowsOf(*rs);
}

bool LoadedRows::unchanged(const QString& title) const {
    // A LoadedRows that read() never filled reports unchanged without touching the database or
    // needing a transaction.
    if (!set_) return true;
    requireTransaction(title);
    return fetch(title, true) == rows_;
}

void LoadedRows::reread(const QString& title) {
    if (!set_) return;
    requireTransaction(title);
    rows_ = fetch(title, true);
}

bool StillExists(const QString& statement, const QString& title, const std::vector<Variant>& values) {
    requireTransaction(title);
    RecordsetPtr rs = OpenRecordByParaList(lockingForm(statement), title, values);
    return !rs->eof();
}

QString ChangedByOtherDesk(const QString& what) {
    return what + QStringLiteral("已被其他操作员修改，请刷新后重试。");
}

QString DeletedByOtherDesk(const QString& what) {
    return what + QStringLiteral("已被其他操作员删除，请刷新后重试。");
}

}  // namespace kv
