#pragma once
// Currency: the COM fixed-point amount.  A 64-bit integer counting
// ten-thousandths, so every sum and difference of amounts is exact.
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

namespace kv {

class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }
    static constexpr Currency fromInt(std::int64_t units) { return fromRaw(units * Scale); }
    // Double to currency as VB's CCur does it: rounded to four places,
    // halves to the even neighbour.  Throws kv::Error (overflow) when out of range.
    static Currency fromDouble(double v);
    // Decimal text ("12", "-0.5", " 80.50 ", "1e2") to currency; digits past
    // the fourth place are rounded half to even as CCur does.  nullopt when the
    // text is not a number.
    static std::optional<Currency> parse(const QString& text);

    constexpr std::int64_t raw() const { return raw_; }
    double toDouble() const { return double(raw_) / double(Scale); }

    // Rounded to `places` (0..4) decimals, halves away from zero ("0.00" formats).
    Currency roundedAwayFromZero(int places) const;
    // Rounded to `places` (0..4) decimals, halves to the even neighbour.
    Currency roundedBankers(int places) const;

    // Fixed decimals, halves away from zero: format(2) of 100.005 is "100.01".
    QString format(int places = 2) const;
    // Shortest decimal text: 96 -> "96", 80.50 -> "80.5", -0.03 -> "-0.03".
    QString toShortString() const;

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr Currency operator-() const { return fromRaw(-raw_); }
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    // Product and quotient are rounded to four places, halves to even.
    Currency operator*(std::int64_t n) const;
    Currency mul(Currency o) const;
    Currency div(Currency o) const;
    bool isZero() const { return raw_ == 0; }

private:
    std::int64_t raw_ = 0;
};

}  // namespace kv
