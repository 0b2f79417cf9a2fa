#pragma once
// Recordset: the in-memory, client-side recordset with the ADO semantics the
// component relies on.  The database layer fills it (fully fetched, static);
// Record_Init/Record_Add build disconnected ones field by field.
//
//  - fields by position and by name; names compare with ASCII-only case
//    folding ("主页id" is "主页ID"), Chinese characters compare exactly;
//  - exact recordCount(); BOF/EOF and the moves; absolutePosition (1-based);
//  - filter text (=, <>, <, >, <=, >=, Like with * or %, And/Or, parentheses,
//    quoted text, numbers, #dates#) and sort text ("主页id desc, 序号");
//    sort then filter keeps the sort order;
//  - clone(): shares the rows (an edit through one is seen by the other),
//    has its own cursor, filter and sort;
//  - addNew/update/cancelUpdate/deleteCurrent on every open recordset;
//    update() converts each value to its field's type.
#include "packed_column.h"
#include "variant.h"

#include <QString>
#include <memory>
#include <vector>

namespace kv {

// ADO DataTypeEnum codes used by the component.
namespace ado {
constexpr int adEmpty = 0;
constexpr int adSmallInt = 2;
constexpr int adInteger = 3;
constexpr int adSingle = 4;
constexpr int adDouble = 5;
constexpr int adCurrency = 6;
constexpr int adDate = 7;
constexpr int adBoolean = 11;
constexpr int adVariant = 12;
constexpr int adDecimal = 14;
constexpr int adTinyInt = 16;
constexpr int adBigInt = 20;
constexpr int adChar = 129;
constexpr int adNumeric = 131;
constexpr int adDBDate = 133;
constexpr int adDBTimeStamp = 135;
constexpr int adVarNumeric = 139;
constexpr int adVarChar = 200;
constexpr int adLongVarChar = 201;
constexpr int adVarWChar = 202;
constexpr int adLongVarWChar = 203;

constexpr int adFldIsNullable = 32;
constexpr int adFldMayBeNull = 64;

constexpr int adStateClosed = 0;
constexpr int adStateOpen = 1;

// Kind of a data type, for conversions and comparisons.
enum class Kind { Number, Text, Date, Bool, Other };
Kind kindOf(int adoType);
}  // namespace ado

struct FieldDef {
    QString name;
    int type = ado::adVariant;
    int definedSize = 0;
    int attributes = ado::adFldIsNullable;
};

class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;

class Recordset {
public:
    Recordset();
    ~Recordset();
    static RecordsetPtr create() { return std::make_shared<Recordset>(); }

    // --- shape (before open(), or by the database layer) ---
    void appendField(const QString& name, int type, int definedSize = 0,
                     int attributes = ado::adFldIsNullable);
    // A closed recordset without rows over the fields of `shape`, its field
    // table shared rather than built again (the database layer opens the
    // same statement's shape over and over).
    static RecordsetPtr createWithFieldsOf(const Recordset& shape);
    void open();   // an open, empty recordset over the appended fields
    void close();  // closed; fields and rows are dropped
    int state() const;  // ado::adStateClosed or ado::adStateOpen
    bool isOpen() const { return state() == ado::adStateOpen; }

    // Bulk load used by the database layer: the row must have one value per
    // field, already of the field's type (or Null).  Cursor is not moved;
    // call moveFirst() when done.
    void appendRow(std::vector<Variant> row);
    void reserveRows(std::size_t n);
    // The same for many rows at once, by column: one vector per field, all
    // of one length (the rows to add).  The vectors are taken over.
    void appendColumns(std::vector<std::vector<Variant>> columns);
    // The same with some columns packed by type: `packed` is empty or has
    // one entry per field; where it is not null, that field's vector is
    // empty and the packed column holds its values.
    void appendColumns(std::vector<std::vector<Variant>> columns,
                       std::vector<std::unique_ptr<PackedColumn>> packed);

    // --- fields ---
    int fieldCount() const;
    const FieldDef& field(int index) const;
    int fieldIndex(const QString& name) const;  // -1 when absent
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // --- rows seen through the filter and sort ---
    long recordCount() const;
    bool bof() const { return !current_.valid() && bofSlow(); }
    bool eof() const { return !current_.valid() && eofSlow(); }
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    void move(long n);
    long absolutePosition() const;   // 1-based; -1 at BOF/EOF/empty (adPosUnknown etc.)
    // The current row's place among the stored rows (0-based, in the order
    // they were added), the same through every clone whatever its filter
    // and sort.  Throws NoCurrentRecord at BOF/EOF, on a deleted row or on
    // a row being added.
    long bookmark() const {
        if (current_.valid()) [[likely]]
            return long(current_.row);
        return bookmarkSlow();
    }
    void setAbsolutePosition(long pos);

    // Value of the current row, as a copy (ADO hands out a VARIANT too): it
    // stays what it was whatever the cursor does next.  Throws kv::Error:
    // ItemNotFound for an unknown field, NoCurrentRecord at BOF/EOF.
    [[gnu::always_inline]] Variant value(int index) const {
        const std::size_t f = std::size_t(index);
        if (current_.valid() && f < current_.fields) [[likely]]
            return current_.read(f);
        return valueSlow(index);
    }
    Variant value(const QString& name) const;
    // Sets a value of the current row (in an edit begun by addNew, or
    // directly on the current row: ADO's implicit edit).  The value is
    // converted to the field's type at update(); Null stays Null.
    void setValue(int index, const Variant& v);
    void setValue(const QString& name, const Variant& v);

    void addNew();        // a new row at the end, made current
    void update();        // saves the pending edit (converts values)
    void cancelUpdate();  // drops the pending edit (a new row disappears)
    void deleteCurrent(); // removes the current row; cursor stays on the gap
    bool editPending() const;

    // Filter text ("" = no filter) and sort text ("" = natural order).
    // An invalid filter throws kv::Error and leaves the previous filter.
    void setFilter(const QString& filter);
    QString filter() const;
    void setSort(const QString& sort);
    QString sort() const;

    // A second cursor over the same rows (its own filter, sort, position).
    RecordsetPtr clone() const;

    // Implementation detail shared with clones.
    struct Data;

private:
    // The current row as the common read needs it: a stored row under a
    // cursor in step with the rows, no edit pending.  Noted after every
    // move (and after a read that took the long way); it holds while the
    // rows' change count is the one noted, so a change through a clone
    // sends the next read the long way, which checks everything.
    struct CurrentRow {
        const std::uint64_t* changes = &never;  // the rows' change count
        std::uint64_t seen = 0;                 // its value when noted; 0: not noted
        std::size_t row = 0;
        std::size_t fields = 0;
        const std::unique_ptr<PackedColumn>* packed = nullptr;  // per field
        const std::vector<Variant>* cols = nullptr;             // per field
        static constexpr std::uint64_t never = ~std::uint64_t(0);

        bool valid() const { return seen == *changes; }
        // Kept inline in every reader (a full read of a large recordset is
        // a loop of these); a settled column is read out of line.
        [[gnu::always_inline]] Variant read(std::size_t f) const {
            if (const PackedColumn* p = packed[f].get()) [[likely]]
                return p->at(row);
            return readSettled(f);
        }
        Variant readSettled(std::size_t f) const;
    };
    // Notes the current row when the cursor stands on one (else forgets).
    void noteCurrent() const noexcept;
    struct NoteOnExit;

    Variant valueSlow(int index) const;
    long bookmarkSlow() const;
    Variant fullValue(int index) const;  // value() with every check and sync
    bool bofSlow() const;
    bool eofSlow() const;

    std::shared_ptr<Data> d_;
    struct Cursor;
    std::unique_ptr<Cursor> c_;
    mutable CurrentRow current_;
};

}  // namespace kv
