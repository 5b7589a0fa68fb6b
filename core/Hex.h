// Hexadecimal digits: the form digests and identifiers are written in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellumor::Hex {

enum class Case { lower, upper, either };

// The value of a hexadecimal digit of the case given, -1 for any other character.
constexpr int value(char digit, Case accepted = Case::either) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f' && accepted != Case::upper) return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F' && accepted != Case::lower) return digit - 'A' + 10;
    return -1;
}

// Writes the two digits of each byte, high first, at `out`.
inline char* write(std::span<const std::uint8_t> bytes, char* out, Case written = Case::lower) {
    const char* const digits = written == Case::upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (const std::uint8_t byte : bytes) {
        *out++ = digits[byte >> 4];
        *out++ = digits[byte & 0x0F];
    }
    return out;
}

}  // namespace vellumor::Hex
