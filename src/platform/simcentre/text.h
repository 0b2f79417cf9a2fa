#pragma once
// Small text helpers of the simulated centre (UTF-8 inside, GBK at the
// library's boundary).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvsim {

std::vector<std::string> split(const std::string& text, char sep);
std::string join(const std::vector<std::string>& parts, const std::string& sep);
std::string trim(const std::string& text);

// Amounts are counted in ten-thousandths of a yuan.
using Amount = std::int64_t;
inline constexpr Amount Yuan = 10000;
inline constexpr Amount Cent = 100;

// A decimal text ("12", "-0.5", " 80.50 ", "1E-2") as an amount; digits past
// the fourth place are rounded half away from zero.  nullopt when not a number.
std::optional<Amount> parseAmount(const std::string& text);
// Shortest plain decimal: 96 -> "96", 80.5 -> "80.5", -0.03 -> "-0.03".
std::string formatAmount(Amount a);
// Rounded to whole cents, halves away from zero.
Amount roundCents(Amount a);
// a * percent / 100, exact in ten-thousandths, halves away from zero.
Amount percentOf(Amount a, int percent);

// "yyyymmdd" naming a real calendar day.
bool isDate(const std::string& text);

std::string utf8ToGbk(const std::string& text);
std::string gbkToUtf8(const std::string& text);

}  // namespace kvsim
