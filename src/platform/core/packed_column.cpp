/*
 * Sorts each value into the lane its type uses and keeps any other value in a side list ordered by
 * row. A read of such a row searches that list, and moveInto walks the tags in order to rebuild
 * every Variant.
 */
#include "packed_column.h"

#include <algorithm>

namespace kv {

void PackedColumn::add(Variant v) {
    switch (v.type()) {
    case VarType::Null: return addNull();
    case VarType::Int: return addInt(v.asInt());
    case VarType::Currency: return addCurrency(v.asCurrency());
    case VarType::Double: return addDouble(v.asDouble());
    case VarType::Text: return addText(v.asText());
    // Only a valid Qt::UTC date goes into the word lane, since that is the form wallClockMSecs
    // gives back; any other date falls to addOther with its spec intact.
    case VarType::Date:
        // A date-time that is not a valid wall-clock value is kept as it is.
        if (v.asDate().isValid() && v.asDate().timeSpec() == Qt::UTC)
            return addDateMSecs(v.asDate().toMSecsSinceEpoch());
        break;
    default: break;
    }
    addOther(std::move(v));
}

void PackedColumn::addOther(Variant v) {
    // The row index is the tag count before the push, so entries stay in ascending row order,
    // which other() relies on.
    others_.emplace_back(tags_.size(), std::move(v));
    tags_.push_back(Tag::Other);
}

Variant PackedColumn::other(std::size_t row) const {
    // Binary search by row; at() calls this only for rows tagged Other, which always have an
    // entry, so the end is not checked.
    const auto it = std::lower_bound(others_.begin(), others_.end(), row,
                                     [](const auto& entry, std::size_t r) { return entry.first < r; });
    return it->second;
}

void PackedColumn::moveInto(std::vector<Variant>& column) {
    column.reserve(column.size() + tags_.size());
    // Other entries appear in row order, so one iterator that steps at each Other tag matches them
    // without a search.
    auto other = others_.begin();
    for (std::size_t r = 0; r < tags_.size(); ++r) {
        switch (tags_[r]) {
        case Tag::Null: column.push_back(Variant::null()); break;
        case Tag::Int: column.emplace_back(static_cast<long long>(words_[r])); break;
        case Tag::Currency: column.emplace_back(Currency::fromRaw(words_[r])); break;
        case Tag::Double: column.emplace_back(std::bit_cast<double>(words_[r])); break;
        case Tag::Text: column.emplace_back(pool_[textIds_[r]]); break;
        case Tag::Date:
            column.push_back(Variant::wallClockMSecs(words_[r]));
            break;
        case Tag::Other: column.push_back(std::move((other++)->second)); break;
        }
    }
    *this = PackedColumn{};
}

}  // namespace kv
