#ifndef FBCONVERT_TBBS_WRAP_H_
#define FBCONVERT_TBBS_WRAP_H_

#include <array>
#include <cstddef>
#include <string_view>

namespace tbbs {

/// The wrapped lines of one long description. Meant to be kept and reused from entry
/// to entry: wrap_description overwrites only what it needs.
struct WrappedDescription {
  static constexpr int kMaxLines = 20;       ///< lines 0 to 19
  static constexpr size_t kLineBuffer = 70;  ///< room of one line and its terminator
  static constexpr size_t kWidth = 45;       ///< a line breaks once this column is filled
  static constexpr size_t kMaxText = 512;    ///< characters of a description used

  std::array<std::array<char, kLineBuffer>, kMaxLines> desc{};  ///< terminated lines
  std::array<size_t, kMaxLines> length{};                       ///< characters of each line
  int line = 0;  ///< index of the last line produced, 0 to 19

  /// Returns line `i` (0 to `line`).
  std::string_view operator[](int i) const {
    return std::string_view(desc[static_cast<size_t>(i)].data(), length[static_cast<size_t>(i)]);
  }
};

/// Collapses each pair of adjacent spaces of `description` (at most 512 characters are
/// used; no CR or LF expected) into one, then wraps the text into lines 0 to `out.line`
/// of at most 44 characters, at most 20 lines, into `out`. A line is broken at the last
/// space seen on it, which is dropped; a line without a space after its first column is
/// cut after 44 characters and the text goes on with the next character. Text beyond the
/// twentieth line is not kept.
void wrap_description(std::string_view description, WrappedDescription& out);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_WRAP_H_
