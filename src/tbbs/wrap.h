#ifndef FBCONVERT_TBBS_WRAP_H_
#define FBCONVERT_TBBS_WRAP_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace tbbs {

/// The wrapped lines of one long description.
struct WrappedDescription {
  static constexpr int kMaxLines = 20;
  static constexpr size_t kLineBuffer = 70;

  std::array<std::array<char, kLineBuffer>, kMaxLines> desc{};  ///< terminated lines
  std::array<size_t, kMaxLines> length{};                       ///< characters of each line
  int line = 0;  ///< index of the last line produced, 0 to 19

  /// Returns line `i` (0 to `line`).
  std::string_view operator[](int i) const { return std::string_view(desc[i].data(), length[i]); }
};

/// Collapses each pair of adjacent spaces of `description` (at most 512 characters, no
/// CR or LF) into one, then wraps the text at spaces into at most 20 lines of at most 44
/// characters into `out`.
void wrap_description(std::string_view description, WrappedDescription& out);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_WRAP_H_
