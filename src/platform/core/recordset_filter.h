#pragma once
// Filter and sort texts of the Recordset: parsed once into an evaluator
// tree (filter) or a key list (sort), then applied to row indices.
//
// Filter text (ADO's client-cursor filter, as the component writes it):
//   expr    := term { Or term }            (And binds tighter than Or)
//   term    := factor { And factor }
//   factor  := "(" expr ")" | field op value
//   field   := name | "[" any text "]"     (names fold ASCII case only)
//   op      := = | <> | < | > | <= | >= | Like
//   value   := 'text' ('' is one apostrophe) | number | #date# | Null
// Keywords are case-insensitive.  Comparisons follow the field's kind:
//  - number fields compare numerically; a quoted literal must read as a
//    number, else the filter is refused (type mismatch);
//  - text fields compare as text, ignoring ASCII letter case ("x01" = "X01";
//    Chinese characters compare exactly); a number literal compares as the
//    text it is written with ("ID=5" matches the text "5");
//  - date fields compare as dates; the literal is #date# or a quoted date;
//  - other (variant) fields compare by the value's own type, numerically
//    when both sides read as numbers, else as text.
// A Null (or Empty) field value never satisfies a comparison, not even <>;
// "field = Null" selects the Null values and "field <> Null" the others.
// Like takes * or % as wildcards at the end, at the start, or at both ends
// ('X01%', '*张', '%abc%'); a wildcard anywhere else is refused, as ADO does.
// "_" is not a wildcard.
//
// Sort text: "name [ASC|DESC] {, name [ASC|DESC]}"; stable; Nulls come first
// ascending (last descending).  Text orders as the host's code page does:
// ASCII letter case ignored, then by GBK code (first-level Chinese
// characters in pinyin order); the same order serves <, >, <=, >= on text.
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "recordset.h"

namespace kv::rsimpl {

// Error number of a filter or sort text that cannot be parsed
// (ADO's adErrInvalidArgument).
constexpr long ErrInvalidArgument = 3001;

using FieldLookup = std::function<int(const QString&)>;
// Values are stored by column: columns[field][row].
using Columns = std::vector<std::vector<Variant>>;

// The values of a recordset by column, with a numeric key per row for the
// number, boolean and date fields, so filters and sorts on them read plain
// doubles.  Every write goes through pushRow()/set() to keep the keys true.
// Keys are made when a filter or sort first needs them (keysOf): rows
// loaded in bulk (appendColumns) that nobody filters or sorts never pay
// for them.
struct ColumnStore {
    std::vector<FieldDef> fields;
    // A column loaded packed (packed[f] set, cols[f] empty) is read value by
    // value through valueAt(); column() (or settle) turns it into Variants
    // first, for the code that walks or writes the column.
    mutable Columns cols;
    mutable std::vector<std::unique_ptr<PackedColumn>> packed;  // per field, mostly null
    mutable std::size_t packedCount = 0;                         // of them not null
    // Number fields: the value as a number; boolean fields: 1 or 0; date
    // fields: msecs since the epoch.  NaN for Null or a value that does not
    // read as one.  Empty for the other fields.  keys[f] may be shorter than
    // the column: the rows past its end have their keys still to be made.
    mutable std::vector<std::vector<double>> keys;
    // Grows with every change to which rows there are or to where they are
    // kept (rows added or deleted, a column settled, fields replaced; not a
    // value set in place): a reader that noted it may use the row and the
    // column tables it found while it stays the same.
    mutable std::uint64_t changes = 1;

    void addField(FieldDef f);
    // The fields of another store, without rows.
    void adoptFields(const std::vector<FieldDef>& from);
    void reserve(std::size_t rows);
    void pushRow(std::vector<Variant>&& row);  // one value per field
    // Rows by column: one vector per field, all of one length.
    void appendColumns(Columns&& add, std::vector<std::unique_ptr<PackedColumn>>&& packedAdd = {});
    // Turns the packed values of one field, or of all, into Variants.
    void settle(std::size_t field) const {
        if (packed[field]) settleField(field);
    }
    void settleAll() const;
    bool anyPacked() const { return packedCount > 0; }
    const std::vector<Variant>& column(std::size_t field) const {
        settle(field);
        return cols[field];
    }
    [[gnu::always_inline]] Variant valueAt(std::size_t field, std::size_t row) const {
        if (const PackedColumn* p = packed[field].get()) return p->at(row);
        return cols[field][row];
    }
    // The value's text where it is stored, when the value is a text (packed
    // or not); else null.  Settles nothing.
    const QString* textAt(std::size_t field, std::size_t row) const {
        if (const PackedColumn* p = packed[field].get()) return p->textAt(row);
        const Variant& v = cols[field][row];
        return v.isText() ? &v.asText() : nullptr;
    }
    void set(std::size_t field, std::size_t row, Variant v);
    // The field's keys for every row (made now for the rows that have none).
    const std::vector<double>& keysOf(std::size_t field) const;

private:
    void settleField(std::size_t field) const;
};

class FilterNode {
public:
    virtual ~FilterNode() = default;
    virtual bool eval(std::size_t row) const = 0;
};

// Holds pointers to the column vectors of the store it was compiled
// against: valid while that store lives and gets no new fields (rows may be
// appended).
class CompiledFilter {
public:
    explicit CompiledFilter(std::unique_ptr<FilterNode> root) : root_(std::move(root)) {}
    bool matches(std::size_t row) const { return root_->eval(row); }

private:
    std::unique_ptr<FilterNode> root_;
};

// Throws kv::Error: ErrInvalidArgument for a malformed text, ItemNotFound
// for an unknown field, TypeMismatch for a literal the field cannot take.
std::shared_ptr<const CompiledFilter> compileFilter(const QString& text, const ColumnStore& store,
                                                    const FieldLookup& lookup);

struct SortKey {
    int field = 0;
    bool descending = false;
};
// Throws kv::Error like compileFilter.  An empty or blank text gives no keys.
std::vector<SortKey> parseSort(const QString& text, const FieldLookup& lookup);

// Stable sort of `ids` (row indices) by the keys.
void sortRows(std::vector<int>& ids, const std::vector<SortKey>& keys, const ColumnStore& store);

// ASCII-only case folding ("主页id" and "主页ID" fold alike).
QString foldAscii(const QString& s);
// Text order of filters and sorts (see above); <0, 0, >0.  Equal exactly
// when the texts are equal with ASCII letters folded.
int compareFolded(const QString& a, const QString& b);

// Converts a value to the type of a field of `adoType` as update() stores it.
// Null and Empty become Null.  Throws kv::Error (type mismatch) when the
// value does not convert.
Variant convertForField(const Variant& v, int adoType);

}  // namespace kv::rsimpl
