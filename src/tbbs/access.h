#ifndef FBCONVERT_TBBS_ACCESS_H_
#define FBCONVERT_TBBS_ACCESS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ra/records.h"

namespace tbbs {

/// One area flag the access clause carries: its bit in the area's `flags` (byte index 0
/// to 3 for the sets A to D, and bit mask), and the character of the clause's flag
/// pattern that is an X when it is set.
struct CarriedFlag {
  size_t byte;
  uint8_t bit;
  size_t column;
};

/// The flags the access clause carries, C1, A4, B6 and A8, in the order of their
/// characters; every other flag is left out of it.
inline constexpr std::array<CarriedFlag, 4> kCarriedFlags{{
    {2, 0x01, 2},  // C1
    {0, 0x08, 3},  // A4
    {1, 0x20, 4},  // B6
    {0, 0x80, 5},  // A8
}};

/// Returns whether bit `bit` of flags byte `byte` is one of kCarriedFlags.
constexpr bool carried(size_t byte, uint8_t bit) {
  for (const CarriedFlag& flag : kCarriedFlags) {
    if (flag.byte == byte && flag.bit == bit) return true;
  }
  return false;
}

/// The access clause of an area line, e.g. 'A1=---X---- P>=10', apostrophes included.
struct AccessText {
  std::array<char, 24> chars{};
  size_t length = 0;
  std::string_view view() const { return std::string_view(chars.data(), length); }
};

/// Returns the access clause of the area `files`: "A1=" and eight flag characters, each
/// a hyphen except for an X at the character of each of kCarriedFlags that is set; then
/// " P>=" and the area's level, `security` with values above 255 lowered to 254.
AccessText access_text(const ra::FILES& files);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_ACCESS_H_
