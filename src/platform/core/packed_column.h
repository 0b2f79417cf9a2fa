#pragma once
// PackedColumn: one column of a recordset kept by its values' types rather
// than as a Variant per row, the way the database layer loads it.  Each row
// has a tag byte; a number adds an 8-byte word, a date its milliseconds
// since the epoch (the wall-clock value Variant keeps) as a word, a text
// the 4-byte index of its string in the column's pool (a text repeated
// down the column is pooled once); Null only its tag.  Reading a value
// makes its Variant (at); a column that is written to, filtered, or sorted
// by anything but text becomes Variants once for all (moveInto), and reads
// from those after.  A text sort reads the texts where they are (textAt).
//
// Any value may go into any column: the lanes (words, text indices) are
// made as the values need them.  A lane is never longer than the column;
// a row's entry in it is there exactly when the row's tag uses that lane.
#include "variant.h"

#include <QDateTime>
#include <QString>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace kv {

class PackedColumn {
public:
    void reserve(std::size_t rows) { tags_.reserve(rows); }
    // The lane that the column's values will mostly use, sized up front.
    void reserveWords(std::size_t rows) { words_.reserve(rows); }
    void reserveTexts(std::size_t rows) { textIds_.reserve(rows); }

    // The adders and at() run once a value (a large fetch, a full read):
    // they are kept inline in their callers.
    [[gnu::always_inline]] void addNull() { tags_.push_back(Tag::Null); }
    [[gnu::always_inline]] void addInt(std::int64_t v) { word(Tag::Int, v); }
    [[gnu::always_inline]] void addCurrency(Currency c) { word(Tag::Currency, c.raw()); }
    [[gnu::always_inline]] void addDouble(double d) { word(Tag::Double, std::bit_cast<std::int64_t>(d)); }
    void addText(QString s) { addPooled(pool(std::move(s))); }
    // A text put in the pool without adding a row; its index, for
    // addPooled, as often as the text comes.
    std::uint32_t pool(QString s) {
        pool_.push_back(std::move(s));
        return std::uint32_t(pool_.size() - 1);
    }
    [[gnu::always_inline]] void addPooled(std::uint32_t text) {
        fit(textIds_);
        textIds_.push_back(text);
        tags_.push_back(Tag::Text);
    }
    // A date-time as Variant keeps it (wall-clock, in Qt::UTC), given as
    // milliseconds since the epoch.
    [[gnu::always_inline]] void addDateMSecs(std::int64_t msecs) { word(Tag::Date, msecs); }
    void add(Variant v);  // any value, by its type

    std::size_t size() const { return tags_.size(); }
    [[gnu::always_inline]] Variant at(std::size_t row) const {
        switch (tags_[row]) {
        case Tag::Null: return Variant::null();
        case Tag::Int: return Variant(static_cast<long long>(words_[row]));
        case Tag::Currency: return Variant(Currency::fromRaw(words_[row]));
        case Tag::Double: return Variant(std::bit_cast<double>(words_[row]));
        case Tag::Text: return Variant(pool_[textIds_[row]]);
        case Tag::Date: return Variant::wallClockMSecs(words_[row]);
        case Tag::Other: break;
        }
        return other(row);
    }
    // The row's text where it is stored, when the row holds a text; else
    // null (read the value with at()).
    const QString* textAt(std::size_t row) const {
        return tags_[row] == Tag::Text ? &pool_[textIds_[row]] : nullptr;
    }
    // Appends every value to `column` as a Variant, in order, and leaves
    // this column empty.
    void moveInto(std::vector<Variant>& column);

private:
    enum class Tag : std::uint8_t { Null, Int, Currency, Double, Text, Date, Other };

    // Brings a lane up to the row about to be added (its gap rows hold
    // defaults that no tag points at).
    template <class T>
    void fit(std::vector<T>& lane) {
        if (lane.size() != tags_.size()) [[unlikely]]
            widen(lane);
    }
    template <class T>
    [[gnu::noinline]] void widen(std::vector<T>& lane) {
        lane.resize(tags_.size());
    }
    [[gnu::always_inline]] void word(Tag tag, std::int64_t w) {
        fit(words_);
        words_.push_back(w);
        tags_.push_back(tag);
    }
    void addOther(Variant v);  // a value no lane takes
    Variant other(std::size_t row) const;

    std::vector<Tag> tags_;
    std::vector<std::int64_t> words_;
    std::vector<std::uint32_t> textIds_;
    std::vector<QString> pool_;
    std::vector<std::pair<std::size_t, Variant>> others_;  // by row, ascending
};

}  // namespace kv
