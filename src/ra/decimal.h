#ifndef FBCONVERT_RA_DECIMAL_H_
#define FBCONVERT_RA_DECIMAL_H_

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

// Decimal writers for the numbers of the converter's lines and messages: the fixed ones
// write straight into a buffer with room enough and return the position after what they
// wrote; append_decimal adds to a text.

namespace ra {

/// "00" to "99", two characters each.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/// Returns how many decimal digits `v` has (1 for 0).
inline unsigned decimal_digits(uint32_t v) {
  static constexpr uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};
  const unsigned bits = 32 - static_cast<unsigned>(std::countl_zero(v | 1));
  const unsigned guess = (bits * 1233) >> 12;  // bits * log10(2), never above the digits
  return guess + 1 - ((v | 1) < kPowers[guess]);
}

/// Writes `v` in decimal at `p` (at most 10 characters).
inline char* write_decimal(char* p, uint32_t v) {
  char* const end = p + decimal_digits(v);
  char* at = end;
  while (v >= 100) {
    at -= 2;
    std::memcpy(at, kDigitPairs + (v % 100) * 2, 2);
    v /= 100;
  }
  if (v >= 10) {
    std::memcpy(at - 2, kDigitPairs + v * 2, 2);
  } else {
    at[-1] = static_cast<char>('0' + v);
  }
  return end;
}

/// Writes `v` in decimal at `p`, with a minus sign when negative (at most 11 characters).
inline char* write_decimal(char* p, int32_t v) {
  *p = '-';
  const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return write_decimal(p + (v < 0), magnitude);
}

/// Appends `value` in decimal, with a minus sign when negative, to `out`.
inline void append_decimal(std::string& out, int64_t value) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

}  // namespace ra

#endif  // FBCONVERT_RA_DECIMAL_H_
