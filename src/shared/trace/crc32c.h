#pragma once
// CRC-32C (Castagnoli) of bytes, continued from an earlier value: the value
// of a text read in pieces is the value of the whole, wherever it is cut.
// Uses the processor's CRC instruction where there is one.
#include <cstddef>
#include <cstdint>

namespace kv {

// The value after `bytes` follow what gave `crc` (0 for no bytes yet).
std::uint32_t crc32c(std::uint32_t crc, const char* bytes, std::size_t size);

}  // namespace kv
