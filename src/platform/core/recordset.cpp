/*
 * Implements an ADO-style recordset whose rows, held by column, are shared with its clones, while
 * each recordset owns its cursor: filter, sort, position and pending edit. Data keeps a per-row
 * deleted mark and a deletion epoch. Each cursor operation first syncs the cursor's base and view
 * against the row count and epoch, so rows added or deleted through a clone are seen. Edits wait
 * in the cursor's buffer until update converts and stores them. After each member that can move
 * the cursor or change rows, noteCurrent records a snapshot of the current row for fast reads.
 */
#include "recordset.h"

#include <QHash>
#include <algorithm>
#include <numeric>

#include "error.h"
#include "recordset_filter.h"

namespace kv {

namespace ado {
// Maps an ADO type number to its broad kind; a number not listed is Other.
Kind kindOf(int adoType) {
    switch (adoType) {
        case adSmallInt:
        case adInteger:
        case adSingle:
        case adDouble:
        case adCurrency:
        case adDecimal:
        case adTinyInt:
        case adBigInt:
        case adNumeric:
        case adVarNumeric:
        case 17:
        case 18:
        case 19:
        case 21:  // unsigned integer types
            return Kind::Number;
        case adChar:
        case adVarChar:
        case adLongVarChar:
        case adVarWChar:
        case adLongVarWChar:
        case 8:
        case 130:  // BSTR, WChar
            return Kind::Text;
        case adDate:
        case adDBDate:
        case adDBTimeStamp:
        case 134:  // DBTime
            return Kind::Date;
        case adBoolean:
            return Kind::Bool;
        default:
            return Kind::Other;
    }
}
}  // namespace ado

// Rows live here, shared by a recordset and its clones, stored by column so
// that a filter or sort reads only the columns it uses.  A deleted row keeps
// its slot (so row indices stay valid for every cursor) and is marked.
struct Recordset::Data {
    rsimpl::ColumnStore store;
    // Refers to the store's own field list, so it depends on store being declared before it.
    const std::vector<FieldDef>& fields = store.fields;
    // appendField enters only the first field with a given folded name, so a later field with the
    // same name is reached only by index.
    QHash<QString, int> byName;     // ASCII-folded name -> first field with it
    std::vector<char> deleted;      // per row
    std::uint64_t deleteEpoch = 0;  // grows with every deletion
    bool open = false;

    // The row count is the length of deleted, which pushRow and appendColumns both grow, so
    // deleted rows are counted too.
    std::size_t rowCount() const { return deleted.size(); }
    int lookup(const QString& name) const { return byName.value(rsimpl::foldAscii(name), -1); }
    // Reads every field of one row as Variants; setValue starts its edit buffer from this.
    std::vector<Variant> rowValues(std::size_t id) const {
        std::vector<Variant> out;
        out.reserve(store.cols.size());
        for (std::size_t f = 0; f < store.cols.size(); ++f) out.push_back(store.valueAt(f, id));
        return out;
    }
    void pushRow(std::vector<Variant>&& row) {
        store.pushRow(std::move(row));
        deleted.push_back(0);
    }
};

// One cursor: its filter, sort, the rows it sees and its position.
struct Recordset::Cursor {
    QString filterText, sortText;
    std::shared_ptr<const rsimpl::CompiledFilter> filter;
    std::vector<rsimpl::SortKey> sortKeys;
    std::vector<int> base;  // rows in sort order (may hold deleted rows)
    std::vector<int> view;  // base through the filter, live rows only
    long pos = 0;           // -1 BOF, view.size() EOF
    bool gap = false;       // the current row was deleted; pos is the row after it
    bool built = false;
    std::size_t knownRows = 0;
    std::uint64_t knownEpoch = 0;

    enum class Edit { None, Change, Add } edit = Edit::None;
    std::vector<Variant> buffer;
    std::vector<char> touched;
    long posBeforeAdd = 0;
    bool gapBeforeAdd = false;
};

namespace {
[[noreturn]] void closedError() {
    throw Error(QStringLiteral("对象关闭时，不允许操作。"), err::ObjectClosed);
}
[[noreturn]] void noCurrent() {
    throw Error(
        QStringLiteral("BOF 或 EOF 中有一个是“真”，或者当前记录已被删除，所需的操作要求一个当前的记录。"),
        err::NoCurrentRecord);
}
}  // namespace

Recordset::Recordset() : d_(std::make_shared<Data>()), c_(std::make_unique<Cursor>()) {}
Recordset::~Recordset() = default;

// Notes the current row again when a member that may move the cursor or
// change the rows leaves, however it leaves.
struct Recordset::NoteOnExit {
    const Recordset* rs;
    ~NoteOnExit() { rs->noteCurrent(); }
};

void Recordset::noteCurrent() const noexcept {
    const Data& d = *d_;
    const Cursor& c = *c_;
    CurrentRow& n = current_;
    n.changes = &d.store.changes;
    // A snapshot is taken only for an open, fully synced cursor on a live row with no pending
    // edit, and not when a filter meets packed columns (the case syncCursor settles). Otherwise
    // seen is cleared. seen keeps the store's change count, which deleteCurrent raises.
    if (c.edit == Cursor::Edit::None && !c.gap && std::size_t(c.pos) < c.view.size() && c.built &&
        c.knownRows == d.rowCount() && c.knownEpoch == d.deleteEpoch && d.open &&
        !(c.filter && d.store.anyPacked())) {
        n.seen = d.store.changes;
        n.row = std::size_t(c.view[std::size_t(c.pos)]);
        n.fields = d.store.packed.size();
        n.packed = d.store.packed.data();
        n.cols = d.store.cols.data();
    } else {
        n.seen = 0;
    }
}

// ---------------------------------------------------------------- shape --

void Recordset::appendField(const QString& name, int type, int definedSize, int attributes) {
    // Fields may be added only while closed and before any row exists, so every row keeps one
    // value per field.
    if (d_->open || d_->rowCount() != 0)
        throw Error(QStringLiteral("对象打开时，不允许添加字段。"), err::InvalidProcedureCall);
    const QString key = rsimpl::foldAscii(name);
    if (!d_->byName.contains(key)) d_->byName.insert(key, int(d_->fields.size()));
    d_->store.addField(FieldDef{name, type, definedSize, attributes});
}

RecordsetPtr Recordset::createWithFieldsOf(const Recordset& shape) {
    auto rs = create();
    Data& d = *rs->d_;
    // Copies only the field definitions and the name index; no rows come with them.
    d.store.adoptFields(shape.d_->store.fields);
    d.byName = shape.d_->byName;
    return rs;
}

void Recordset::open() {
    const NoteOnExit note{this};
    // Opening gives this recordset a fresh, unbuilt cursor, so the first synced call builds the
    // view from all rows.
    d_->open = true;
    *c_ = Cursor{};
}

void Recordset::close() {
    const NoteOnExit note{this};
    // Clones keep the rows; this recordset starts over empty and closed.
    d_ = std::make_shared<Data>();
    c_ = std::make_unique<Cursor>();
}

int Recordset::state() const {
    return d_->open ? ado::adStateOpen : ado::adStateClosed;
}

void Recordset::appendRow(std::vector<Variant> row) {
    const NoteOnExit note{this};
    // A row must give exactly one value per field; otherwise it throws and nothing is added.
    if (row.size() != d_->fields.size())
        throw Error(QStringLiteral("行的值个数与字段数不符。"), err::InvalidProcedureCall);
    d_->pushRow(std::move(row));
}

void Recordset::appendColumns(std::vector<std::vector<Variant>> columns) {
    appendColumns(std::move(columns), {});
}

void Recordset::appendColumns(std::vector<std::vector<Variant>> columns,
                              std::vector<std::unique_ptr<PackedColumn>> packed) {
    const NoteOnExit note{this};
    // packed is either empty or has one slot per column; a null slot means that field's values
    // come from columns.
    if (columns.size() != d_->fields.size() || (!packed.empty() && packed.size() != columns.size()))
        throw Error(QStringLiteral("列的个数与字段数不符。"), err::InvalidProcedureCall);
    const auto rowsOf = [&](std::size_t f) {
        return f < packed.size() && packed[f] ? packed[f]->size() : columns[f].size();
    };
    // The first field's row count sets the count for all. A field given packed must also have an
    // empty Variant column. Example: packed[0] with 3 rows and columns[1] with 3 values passes,
    // but values in columns[0] beside packed[0] throw.
    const std::size_t rows = columns.empty() ? 0 : rowsOf(0);
    for (std::size_t f = 0; f < columns.size(); ++f)
        if (rowsOf(f) != rows || (f < packed.size() && packed[f] && !columns[f].empty()))
            throw Error(QStringLiteral("各列的行数不一致。"), err::InvalidProcedureCall);
    d_->store.appendColumns(std::move(columns), std::move(packed));
    // Every appended row starts live.
    d_->deleted.resize(d_->deleted.size() + rows, 0);
}

void Recordset::reserveRows(std::size_t n) {
    d_->store.reserve(n);
    d_->deleted.reserve(n);
}

// --------------------------------------------------------------- fields --

int Recordset::fieldCount() const {
    return int(d_->fields.size());
}

const FieldDef& Recordset::field(int index) const {
    if (index < 0 || index >= fieldCount())
        throw Error(QStringLiteral("在对应所需名称或序数的集合中，未找到项目。"), err::ItemNotFound);
    return d_->fields[std::size_t(index)];
}

int Recordset::fieldIndex(const QString& name) const {
    return d_->lookup(name);
}

// ---------------------------------------------------------- the cursor ---

namespace {

// Keeps base's order and drops deleted rows and, when a filter is set, the rows it rejects.
void buildView(const std::vector<int>& base, const std::vector<char>& deleted,
               const rsimpl::CompiledFilter* filter, std::vector<int>& view) {
    view.clear();
    view.reserve(base.size());
    for (int id : base) {
        if (deleted[std::size_t(id)]) continue;
        if (filter && !filter->matches(std::size_t(id))) continue;
        view.push_back(id);
    }
}

}  // namespace

// Brings the cursor up to date with rows added or deleted through any
// recordset sharing the data.
template <class CursorT>
static void syncCursorSlow(Recordset::Data& d, CursorT& c) {
    // syncCursor never takes its fast path while a filter is set and any column is packed, so this
    // settling runs before every sync in that state.
    if (c.filter) d.store.settleAll();  // the filter reads the columns directly
    // First build: base holds every row id, deleted ones too, sorted by the keys. The view filters
    // base, and the cursor starts at the first row.
    if (!c.built) {
        c.base.resize(d.rowCount());
        std::iota(c.base.begin(), c.base.end(), 0);
        if (!c.sortKeys.empty()) rsimpl::sortRows(c.base, c.sortKeys, d.store);
        buildView(c.base, d.deleted, c.filter.get(), c.view);
        c.pos = 0;
        c.gap = false;
        c.knownRows = d.rowCount();
        c.knownEpoch = d.deleteEpoch;
        c.built = true;
        return;
    }
    // Compacts the view in place, dropping rows deleted since the last sync. Each dropped row
    // before pos moves pos back one. Dropping the current row leaves a gap, with pos on the row
    // after it. Example: view [4,7,9], pos 2 on row 9, rows 4 and 9 deleted: the view becomes [7],
    // pos 1, gap set.
    if (c.knownEpoch != d.deleteEpoch) {
        std::size_t out = 0;
        long shift = 0;
        bool currentGone = false;
        for (std::size_t k = 0; k < c.view.size(); ++k) {
            if (d.deleted[std::size_t(c.view[k])]) {
                if (long(k) < c.pos)
                    ++shift;
                else if (long(k) == c.pos && !c.gap)
                    currentGone = true;
                continue;
            }
            c.view[out++] = c.view[k];
        }
        c.view.resize(out);
        c.pos -= shift;
        if (currentGone) c.gap = true;
        c.knownEpoch = d.deleteEpoch;
    }
    // Rows added since the last sync go to the end of base and, when live and passing the filter,
    // to the end of the view. The sort is not applied to them.
    if (c.knownRows < d.rowCount()) {
        for (std::size_t id = c.knownRows; id < d.rowCount(); ++id) {
            c.base.push_back(int(id));
            if (d.deleted[id]) continue;
            if (c.filter && !c.filter->matches(id)) continue;
            c.view.push_back(int(id));
        }
        c.knownRows = d.rowCount();
    }
}

// The same, cheap when nothing changed (every read of a value passes here).
template <class CursorT>
static inline void syncCursor(Recordset::Data& d, CursorT& c) {
    if (c.built && c.knownRows == d.rowCount() && c.knownEpoch == d.deleteEpoch &&
        !(c.filter && d.store.anyPacked()))
        return;
    syncCursorSlow(d, c);
}

// Every read and move begins here: a closed recordset throws ObjectClosed, otherwise the cursor is
// synced.
#define KV_OPEN_SYNCED()              \
    do {                              \
        if (!d_->open) closedError(); \
        syncCursor(*d_, *c_);         \
    } while (0)

long Recordset::recordCount() const {
    KV_OPEN_SYNCED();
    // A pending AddNew counts as one more record though it is not stored yet.
    return long(c_->view.size()) + (c_->edit == Cursor::Edit::Add ? 1 : 0);
}

bool Recordset::bofSlow() const {
    KV_OPEN_SYNCED();
    // While adding, or in a deletion gap, the cursor has a position, so neither BOF nor EOF holds.
    if (c_->edit == Cursor::Edit::Add || c_->gap) return false;
    // An empty view is both BOF and EOF.
    return c_->view.empty() || c_->pos < 0;
}

bool Recordset::eofSlow() const {
    KV_OPEN_SYNCED();
    if (c_->edit == Cursor::Edit::Add || c_->gap) return false;
    return c_->view.empty() || c_->pos >= long(c_->view.size());
}

void Recordset::moveFirst() {
    const NoteOnExit note{this};
    // A pending edit is saved before moving. If its conversion throws, the cursor has not moved
    // yet.
    if (editPending()) update();
    KV_OPEN_SYNCED();
    c_->pos = 0;
    c_->gap = false;
}

void Recordset::moveLast() {
    const NoteOnExit note{this};
    if (editPending()) update();
    KV_OPEN_SYNCED();
    // On an empty view pos 0 equals the view's size, so the cursor is at EOF.
    c_->pos = c_->view.empty() ? 0 : long(c_->view.size()) - 1;
    c_->gap = false;
}

void Recordset::moveNext() {
    // noteCurrent marks the snapshot only for a synced, open cursor on a live row with no edit.
    // The step can therefore skip the checks: the snapshot follows the new row, or is cleared past
    // the end.
    if (current_.valid()) {
        // On a stored row with nothing pending: the step alone.
        const Cursor& c = *c_;
        const std::size_t next = std::size_t(++c_->pos);
        if (next < c.view.size())
            current_.row = std::size_t(c.view[next]);
        else
            current_.seen = 0;
        return;
    }
    const NoteOnExit note{this};
    if (editPending()) update();
    KV_OPEN_SYNCED();
    // In a gap pos already names the row after the deleted one, so moving next only leaves the
    // gap.
    if (c_->gap) {
        c_->gap = false;
        return;
    }
    // Moving next at EOF throws NoCurrentRecord; from the last row pos reaches the view's size,
    // which is EOF.
    if (eof()) noCurrent();
    ++c_->pos;
}

void Recordset::movePrevious() {
    const NoteOnExit note{this};
    if (editPending()) update();
    KV_OPEN_SYNCED();
    // In a gap the row before the deleted one is at pos - 1.
    if (c_->gap) {
        c_->gap = false;
        --c_->pos;
        return;
    }
    if (bof()) noCurrent();
    --c_->pos;
}

void Recordset::move(long n) {
    const NoteOnExit note{this};
    if (editPending()) update();
    KV_OPEN_SYNCED();
    if (n == 0) return;
    if (!c_->gap && ((n < 0 && bof()) || (n > 0 && eof()))) noCurrent();
    // In a gap pos is already one step ahead, so a forward move counts one less. The target is
    // clamped to -1 (BOF) or the size (EOF). Example: gap at pos 3, move(2) lands on 4 and
    // move(-1) on 2.
    long target = c_->gap ? (n > 0 ? c_->pos + n - 1 : c_->pos + n) : c_->pos + n;
    const long size = long(c_->view.size());
    if (target < 0) target = -1;
    if (target > size) target = size;
    c_->pos = target;
    c_->gap = false;
}

long Recordset::absolutePosition() const {
    KV_OPEN_SYNCED();
    // A pending addition sits just past the last row of the view.
    if (c_->edit == Cursor::Edit::Add) return long(c_->view.size()) + 1;
    // -1 means there is no current row.
    if (c_->gap || c_->pos < 0 || c_->pos >= long(c_->view.size())) return -1;
    return c_->pos + 1;
}

long Recordset::bookmarkSlow() const {
    KV_OPEN_SYNCED();
    // A bookmark is the row's index in the shared storage, so it names the same row across sorts,
    // filters and clones.
    if (c_->edit == Cursor::Edit::Add || c_->gap || c_->pos < 0 || c_->pos >= long(c_->view.size())) noCurrent();
    // Called here because this const member has no NoteOnExit.
    noteCurrent();
    return long(c_->view[std::size_t(c_->pos)]);
}

void Recordset::setAbsolutePosition(long pos) {
    const NoteOnExit note{this};
    if (editPending()) update();
    KV_OPEN_SYNCED();
    // Positions are 1-based. One out of range throws and leaves the cursor in place, though a
    // pending edit has already been saved.
    if (pos < 1 || pos > long(c_->view.size()))
        throw Error(QStringLiteral("记录位置 %1 超出范围。").arg(pos), rsimpl::ErrInvalidArgument);
    c_->pos = pos - 1;
    c_->gap = false;
}

// --------------------------------------------------------------- values --

Variant Recordset::CurrentRow::readSettled(std::size_t f) const {
    // Reads the noted row from the column noted for field f, with no check of index or state.
    return cols[f][row];
}

Variant Recordset::valueSlow(int index) const {
    // fullValue does every check; noting afterwards lets the next read take the fast path.
    Variant v = fullValue(index);
    noteCurrent();
    return v;
}

Variant Recordset::fullValue(int index) const {
    KV_OPEN_SYNCED();
    if (index < 0 || index >= fieldCount()) field(index);  // throws ItemNotFound
    // During an edit every read comes from the buffer: unsaved changes, or the Nulls of an AddNew.
    if (c_->edit != Cursor::Edit::None) return c_->buffer[std::size_t(index)];
    if (c_->gap || c_->pos < 0 || c_->pos >= long(c_->view.size())) noCurrent();
    return d_->store.valueAt(std::size_t(index), std::size_t(c_->view[std::size_t(c_->pos)]));
}

Variant Recordset::value(const QString& name) const {
    // Names are looked up by their ASCII-folded form; an unknown name throws ItemNotFound.
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("在对应所需名称或序数的集合中，未找到项目：%1").arg(name),
                    err::ItemNotFound);
    return value(i);
}

void Recordset::setValue(int index, const Variant& v) {
    const NoteOnExit note{this};
    KV_OPEN_SYNCED();
    if (index < 0 || index >= fieldCount()) field(index);  // throws ItemNotFound
    // The first setValue on a row copies the whole row into the buffer and starts a Change edit.
    // touched records which fields update will write back.
    if (c_->edit == Cursor::Edit::None) {
        if (c_->gap || c_->pos < 0 || c_->pos >= long(c_->view.size())) noCurrent();
        c_->buffer = d_->rowValues(std::size_t(c_->view[std::size_t(c_->pos)]));
        c_->touched.assign(d_->fields.size(), 0);
        c_->edit = Cursor::Edit::Change;
    }
    c_->buffer[std::size_t(index)] = v;
    c_->touched[std::size_t(index)] = 1;
}

void Recordset::setValue(const QString& name, const Variant& v) {
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("在对应所需名称或序数的集合中，未找到项目：%1").arg(name),
                    err::ItemNotFound);
    setValue(i, v);
}

// ---------------------------------------------------------------- edits --

bool Recordset::editPending() const {
    return c_->edit != Cursor::Edit::None;
}

void Recordset::addNew() {
    const NoteOnExit note{this};
    if (editPending()) update();
    KV_OPEN_SYNCED();
    c_->posBeforeAdd = c_->pos;
    c_->gapBeforeAdd = c_->gap;
    c_->buffer.assign(d_->fields.size(), Variant::null());
    c_->touched.assign(d_->fields.size(), 0);
    c_->edit = Cursor::Edit::Add;
}

void Recordset::update() {
    const NoteOnExit note{this};
    if (!editPending()) return;
    KV_OPEN_SYNCED();
    // Convert every value first, so a failing one leaves nothing half-saved
    // and the edit still pending.
    std::vector<Variant> converted = c_->buffer;
    // Only touched fields are converted to their field's type. Untouched buffer values are copies
    // of stored values or an addition's Nulls, and are kept as they are.
    for (std::size_t i = 0; i < converted.size(); ++i)
        if (c_->touched[i]) converted[i] = rsimpl::convertForField(converted[i], d_->fields[i].type);

    if (c_->edit == Cursor::Edit::Change) {
        // A vanished row drops the edit before throwing, unlike a failed conversion, which leaves
        // the edit pending.
        if (c_->gap || c_->pos < 0 || c_->pos >= long(c_->view.size())) {
            // The row was deleted through a clone while being edited.
            c_->edit = Cursor::Edit::None;
            noCurrent();
        }
        const std::size_t id = std::size_t(c_->view[std::size_t(c_->pos)]);
        for (std::size_t i = 0; i < converted.size(); ++i)
            if (c_->touched[i]) d_->store.set(i, id, std::move(converted[i]));
    } else {
        // The new row's id is the row count before the push. Every field is stored, with Null for
        // any never set.
        const int id = int(d_->rowCount());
        d_->pushRow(std::move(converted));
        // The new row is seen at the end of this cursor whatever its filter
        // and sort, as ADO shows an added record until the next filter.
        c_->base.push_back(id);
        c_->view.push_back(id);
        // Set by hand because base and view already hold the row, so the next sync does not add it
        // a second time.
        c_->knownRows = d_->rowCount();
        c_->pos = long(c_->view.size()) - 1;
        c_->gap = false;
    }
    c_->edit = Cursor::Edit::None;
    c_->buffer.clear();
    c_->touched.clear();
}

void Recordset::cancelUpdate() {
    const NoteOnExit note{this};
    if (!editPending()) return;
    if (c_->edit == Cursor::Edit::Add) {
        // Cancelling an add returns to the position held before AddNew, clamped to the view's end
        // in case the view shrank meanwhile.
        c_->pos = std::min(c_->posBeforeAdd, long(c_->view.size()));
        c_->gap = c_->gapBeforeAdd;
    }
    c_->edit = Cursor::Edit::None;
    c_->buffer.clear();
    c_->touched.clear();
}

void Recordset::deleteCurrent() {
    const NoteOnExit note{this};
    // Deleting a pending addition only cancels it, since nothing was stored.
    if (c_->edit == Cursor::Edit::Add) {
        cancelUpdate();
        return;
    }
    // A pending Change is discarded, not saved.
    c_->edit = Cursor::Edit::None;
    c_->buffer.clear();
    c_->touched.clear();
    KV_OPEN_SYNCED();
    if (c_->gap || c_->pos < 0 || c_->pos >= long(c_->view.size())) noCurrent();
    const int id = c_->view[std::size_t(c_->pos)];
    // The row keeps its slot and is only marked, so other cursors' indices stay valid. The epoch
    // tells their syncs that a row went, and the change count tells any noted snapshot.
    d_->deleted[std::size_t(id)] = 1;
    ++d_->deleteEpoch;
    ++d_->store.changes;
    // This cursor removes the row from its own view and records the epoch, so its next sync skips
    // the compaction. It is left in a gap with pos on the following row.
    c_->view.erase(c_->view.begin() + c_->pos);
    c_->knownEpoch = d_->deleteEpoch;
    c_->gap = true;
}

// ------------------------------------------------------- filter and sort --

void Recordset::setFilter(const QString& filter) {
    const NoteOnExit note{this};
    if (!d_->open) closedError();
    // The filter is compiled first, so a bad filter throws with the old filter, the position and
    // any pending edit untouched.
    auto compiled =
        rsimpl::compileFilter(filter, d_->store, [this](const QString& n) { return fieldIndex(n); });
    if (editPending()) update();
    syncCursor(*d_, *c_);
    c_->filter = std::move(compiled);
    c_->filterText = filter;
    // The view is rebuilt from the existing base, which keeps the current order; rows added by
    // update now face the filter too. The cursor returns to the first row.
    buildView(c_->base, d_->deleted, c_->filter.get(), c_->view);
    c_->pos = 0;
    c_->gap = false;
}

QString Recordset::filter() const {
    return c_->filterText;
}

void Recordset::setSort(const QString& sort) {
    const NoteOnExit note{this};
    if (!d_->open) closedError();
    auto keys = rsimpl::parseSort(sort, [this](const QString& n) { return fieldIndex(n); });
    if (editPending()) update();
    syncCursor(*d_, *c_);
    c_->sortKeys = std::move(keys);
    c_->sortText = sort;
    // base is rebuilt from live rows only, including rows added since the last build. It is then
    // sorted, and the filter is applied to it again.
    c_->base.clear();
    c_->base.reserve(d_->rowCount());
    for (std::size_t id = 0; id < d_->rowCount(); ++id)
        if (!d_->deleted[id]) c_->base.push_back(int(id));
    rsimpl::sortRows(c_->base, c_->sortKeys, d_->store);
    buildView(c_->base, d_->deleted, c_->filter.get(), c_->view);
    c_->pos = 0;
    c_->gap = false;
}

QString Recordset::sort() const {
    return c_->sortText;
}

RecordsetPtr Recordset::clone() const {
    if (!d_->open) closedError();
    // The clone shares the rows, and with them the open flag, but gets a fresh cursor with no
    // filter, sort or position; that cursor is built on first use.
    auto r = std::make_shared<Recordset>();
    r->d_ = d_;
    return r;
}

}  // namespace kv
