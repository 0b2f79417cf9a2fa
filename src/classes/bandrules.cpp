/*
 * Holds the two band policies and the rules that the band editors apply to the grid's cells. Cell
 * text becomes an amount through cellAmount, and an amount too large to hold counts as no amount.
 * ChangeCount and CommitUpper keep each band's lower bound tied to the upper bound above it.
 * CheckBands checks the bands before a save and builds the band string that the stored procedures
 * take.
 */
#include "bandrules.h"

#include <optional>

#include "platform/core/error.h"
#include "platform/core/gbk.h"
#include "platform/core/variant.h"
#include "platform/core/vb.h"

namespace kv::classes {

const BandPolicy& BandPolicy::age() {
    // Age bands are whole years: the next lower bound is the upper bound plus 1, and a band may
    // start and end on the same age.
    static const BandPolicy p{Currency::fromInt(1),
                              QStringLiteral("###;-###; ; "),
                              Currency::fromInt(200),
                              true,
                              QStringLiteral("年龄的上下限不能超过200，请检查！"),
                              QStringLiteral("1")};
    return p;
}

const BandPolicy& BandPolicy::fee() {
    // Fee bands meet edge to edge: the gap is zero, so the next lower bound equals the upper bound
    // above it, and an upper bound must be strictly above its lower bound.
    static const BandPolicy p{Currency(),
                              QStringLiteral("########0.00;-########0.00; ; "),
                              Currency::fromInt(1000000),
                              false,
                              QStringLiteral("费用档的上下限不能超过100万，请检查！"),
                              QStringLiteral("3")};
    return p;
}

namespace {
std::optional<Currency> cellAmount(const QString& text) {
    try {
        // Takes the leading number of the text, so "12abc" gives 12. An amount too large for
        // Currency throws a kv::Error, and that is reported as no value.
        return Currency::fromDouble(vb::Val(text));
    } catch (const kv::Error&) {
        return std::nullopt;  // beyond any amount: no number the grid can hold
    }
}
}  // namespace

Currency CellValue(const QString& text) {
    return cellAmount(text).value_or(Currency());
}

bool CellOverflows(const QString& text) {
    return !cellAmount(text).has_value();
}

QString ShowBound(const BandPolicy& policy, Currency value) {
    return vb::Format(value, policy.format);
}

QString ShowBound(const BandPolicy& policy, const Variant& value) {
    return vb::Format(value, policy.format);
}

QString BandNumber(Currency value) {
    return value.toShortString();
}

void ChangeCount(BandCells& cells, const BandPolicy& policy, int count) {
    cells.setBands(count);
    // Starts at band 2 because band 1 has no band above it. A blank upper bound above leaves the
    // lower bound as it was.
    for (int r = 2; r <= cells.bands(); ++r) {
        cells.setCell(r, 0, QString::number(r));
        const QString above = cells.cell(r - 1, 3);
        if (!above.trimmed().isEmpty())
            cells.setCell(r, 2, ShowBound(policy, CellValue(above) + policy.gap));
    }
    // The last band is left open-ended, so its upper bound is cleared on every count change.
    if (cells.bands() > 0) cells.setCell(cells.bands(), 3, QString());
}

UpperCommit CommitUpper(BandCells& cells, const BandPolicy& policy, int row, const QString& typed) {
    const std::optional<Currency> value = cellAmount(typed);
    if (!value) return UpperCommit::OutOfRange;
    if (value->isZero()) return UpperCommit::Zero;
    cells.setCell(row, 3, ShowBound(policy, *value));
    // The next band's lower bound is read back from the cell as it is shown, so it follows the
    // displayed value (age: upper 17 gives next lower 18).
    if (row + 1 <= cells.bands())
        cells.setCell(row + 1, 2, ShowBound(policy, CellValue(cells.cell(row, 3)) + policy.gap));
    return UpperCommit::Taken;
}

BandCheck CheckBands(BandCells& cells, const BandPolicy& policy, const QStringList& storedNames) {
    BandCheck out;
    const int last = cells.bands();
    // A name as stored (its ";" already blanked by an earlier attempt counts
    // as the same name).
    const auto asStored = [&](int band) {
        // A band added after the load has no stored name, so its name is always measured.
        if (band > storedNames.size()) return false;
        QString stored = storedNames[band - 1];
        return cells.cell(band, 1) == stored.replace(u';', u' ') || cells.cell(band, 1) == storedNames[band - 1];
    };
    for (int i = 1; i <= last; ++i) {
        const QString name = cells.cell(i, 1).trimmed();
        if (name.isEmpty()) return {i, QStringLiteral("第%1段名称未设置。").arg(i), {}};
        if (gbkLength(name) > policy.nameBytes && !asStored(i)) return {i, {}, {}, true};
        const Currency lower = CellValue(cells.cell(i, 2));
        const Currency upper = CellValue(cells.cell(i, 3));
        // The last band is open, so only the bands before it need an upper bound above the lower
        // one.
        if (i < last && (policy.equalBoundsPass ? upper < lower : upper <= lower))
            return {i, QStringLiteral("第%1段上限值应大于下限。").arg(i), {}};
        const Currency above = i > 1 ? CellValue(cells.cell(i - 1, 3)) : Currency();
        if (i > 1 && above + policy.gap != lower)
            return {i, QStringLiteral("第%1段下限与上一段上限不连续。").arg(i), {}};
        // Band 1 has no bound above it (above is 0), so the limit check only applies where two
        // bands meet.
        if (!lower.isZero() && !above.isZero() && (lower > policy.limit || above > policy.limit))
            return {i, policy.limitMessage, {}};
        // The ';' is removed in the cell too, before the band is appended, because the band string
        // uses ';' as its separator. A band that fails later keeps the names already cleaned.
        QString cleaned = cells.cell(i, 1);
        cleaned.replace(u';', u' ');
        cells.setCell(i, 1, cleaned);
        // Example: age band 1 named 儿童 from 0 to 17 adds "1;儿童;0;17;".
        out.bandString += QString::number(i) + u';' + cleaned.trimmed() + u';' + BandNumber(lower) + u';' +
                          BandNumber(upper) + u';';
    }
    return out;
}

// Doubles each apostrophe so that the text can stand inside '...' in a call text: O'Neil becomes
// O''Neil.
QString Quoted(const QString& text) {
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return t;
}

}  // namespace kv::classes
