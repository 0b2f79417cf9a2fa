/*
 * Computes CRC-32C over a byte range, continuing from an earlier result. crc32c inverts the
 * incoming value, runs the bytes through either the SSE4.2 CRC instruction or a compile-time
 * table, and inverts the result. The instruction path is taken only on x86-64 with GCC or Clang,
 * and only when the processor reports SSE4.2.
 */
#include "crc32c.h"

#include <array>
#include <cstring>

namespace kv {

namespace {

constexpr std::uint32_t kPolynomial = 0x82F63B78u;  // reflected

// Entry i is byte i put through eight reflected shift-and-xor steps, so one lookup stands for
// eight bit steps.
constexpr std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<std::uint32_t, 256> kTable = makeTable();

std::uint32_t bytewise(std::uint32_t c, const unsigned char* p, std::size_t n) {
    while (n--) c = kTable[(c ^ *p++) & 0xFFu] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("sse4.2"))) std::uint32_t hardware(std::uint32_t c, const unsigned char* p, std::size_t n) {
    std::uint64_t c64 = c;
    for (; n >= 8; n -= 8, p += 8) {
        std::uint64_t word;
        // memcpy reads eight bytes whatever their alignment; the 0 to 7 bytes left over go one at
        // a time.
        std::memcpy(&word, p, 8);
        c64 = __builtin_ia32_crc32di(c64, word);
    }
    c = std::uint32_t(c64);
    for (; n; --n) c = __builtin_ia32_crc32qi(c, *p++);
    return c;
}

bool hasHardware() {
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}
#endif

}  // namespace

std::uint32_t crc32c(std::uint32_t crc, const char* bytes, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    std::uint32_t c = ~crc;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (hasHardware()) return ~hardware(c, p, size);
#endif
    return ~bytewise(c, p, size);
}

}  // namespace kv
