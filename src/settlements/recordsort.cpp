/*
 * Sorts a recordset's rows by a comma-separated field list by copying the rows out, sorting the
 * copies and building a fresh recordset from them. SortedRecords reads every row into a vector and
 * parses each sort part into a Key. For each key it decides from the data whether to compare
 * values as amounts or as text. It then runs a stable sort and appends the rows to a new recordset
 * with the same field definitions. The helpers classify each amount cell as empty, overflow mask
 * or shown amount.
 */
#include "recordsort.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/core/error.h"

namespace kv::settlements {

bool IsDecimalText(const QString& text) {
    // Accepts "100.00", "-15" and "3". It rejects "+5", ".5", "1.", "1,000" and any surrounding
    // spaces, so callers trim first.
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return re.match(text).hasMatch();
}

namespace {

// An amount too wide for its format shows the mask's overflow text: '#'
// only. Its value is larger than any amount the column shows.
bool IsOverflowMask(const QString& text) {
    // An empty text is not a mask, so it falls to the empty-cell case instead.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c == u'#'; });
}

bool IsEmptyCell(const Variant& v) {
    return v.isNothing() || v.toText().trimmed().isEmpty();
}

// The order of an amount cell: empty, a shown amount by its value, the mask.
struct AmountOrder {
    int rank = 0;
    double value = 0;
};

AmountOrder amountOrder(const Variant& v) {
    // Ranks compare before values: 0 for empty, 1 for an amount, 2 for the mask. So an empty cell
    // sorts before "-15.00", which sorts before "100.00", which sorts before "####".
    if (IsEmptyCell(v)) return {};
    const QString t = v.toText().trimmed();
    if (IsOverflowMask(t)) return {2, 0};
    return {1, t.toDouble()};
}

struct Key {
    int field = -1;
    bool numeric = false;
    bool descending = false;
};

}  // namespace

RecordsetPtr SortedRecords(const RecordsetPtr& rs, const QString& sortText) {
    const int nFields = rs->fieldCount();
    std::vector<std::vector<Variant>> rows;
    // A negative count is treated as zero so the size_t cast cannot wrap to a huge reservation.
    rows.reserve(std::size_t(std::max(rs->recordCount(), 0L)));
    // Rows are copied only when the count is positive. The source cursor is left on its first row.
    if (rs->recordCount() > 0) {
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            std::vector<Variant> row(static_cast<std::size_t>(nFields));
            for (int i = 0; i < nFields; ++i) row[std::size_t(i)] = rs->value(i);
            rows.push_back(std::move(row));
        }
        rs->moveFirst();
    }

    std::vector<Key> keys;
    const QStringList parts = sortText.split(u',', Qt::SkipEmptyParts);
    for (QString part : parts) {
        part = part.trimmed();
        Key k;
        // Each part may carry its own case-insensitive suffix. "发生费用 desc" gives field 发生费用,
        // descending; " ASC" is just removed.
        if (part.endsWith(QStringLiteral(" DESC"), Qt::CaseInsensitive)) {
            k.descending = true;
            part = part.left(part.size() - 5).trimmed();
        } else if (part.endsWith(QStringLiteral(" ASC"), Qt::CaseInsensitive)) {
            part = part.left(part.size() - 4).trimmed();
        }
        k.field = rs->fieldIndex(part);
        // An unknown field throws before any sorting, so no partial result is built.
        if (k.field < 0) throw kv::Error(QStringLiteral("项目[%1]不存在。").arg(part), kv::err::ItemNotFound);
        // A key is numeric only when at least one cell holds a shown amount and every such cell is
        // decimal text. Empty cells and masks are skipped. A column of only empties and masks is
        // therefore sorted as text.
        bool any = false;
        bool all = true;
        for (const auto& row : rows) {
            const Variant& v = row[std::size_t(k.field)];
            if (IsEmptyCell(v)) continue;
            const QString t = v.toText().trimmed();
            if (IsOverflowMask(t)) continue;
            any = true;
            if (!IsDecimalText(t)) {
                all = false;
                break;
            }
        }
        k.numeric = any && all;
        keys.push_back(k);
    }

    auto compare = [&keys](const std::vector<Variant>& a, const std::vector<Variant>& b) {
        for (const Key& k : keys) {
            const Variant& x = a[std::size_t(k.field)];
            const Variant& y = b[std::size_t(k.field)];
            int c = 0;
            if (k.numeric) {
                const AmountOrder ox = amountOrder(x), oy = amountOrder(y);
                c = ox.rank != oy.rank ? (ox.rank < oy.rank ? -1 : 1)
                                       : ox.value < oy.value ? -1 : ox.value > oy.value ? 1 : 0;
            } else if (x.isNothing() || y.isNothing()) {
                // For text keys a Nothing value sorts before any present value, and two Nothings
                // are equal.
                c = int(!x.isNothing()) - int(!y.isNothing());
            } else {
                c = QString::compare(x.toText(), y.toText());
                c = c < 0 ? -1 : c > 0 ? 1 : 0;
            }
            // Descending flips only the result of a key that differs. Ties move on to the next
            // key.
            if (c != 0) return k.descending ? c > 0 : c < 0;
        }
        // Rows equal on all keys compare false, so stable_sort keeps them in their source order.
        return false;
    };
    std::stable_sort(rows.begin(), rows.end(), compare);

    // The field definitions are copied one by one, so the result has the source's names, types,
    // sizes and attributes.
    auto out = Recordset::create();
    for (int i = 0; i < nFields; ++i) {
        const FieldDef& f = rs->field(i);
        out->appendField(f.name, f.type, f.definedSize, f.attributes);
    }
    out->open();
    out->reserveRows(rows.size());
    for (auto& row : rows) out->appendRow(std::move(row));
    if (out->recordCount() > 0) out->moveFirst();
    return out;
}

}  // namespace kv::settlements
