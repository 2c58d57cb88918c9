#ifndef FBCONVERT_TBBS_WRAP_FOR_TESTS_H_
#define FBCONVERT_TBBS_WRAP_FOR_TESTS_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "tbbs/limits.h"
#include "tbbs/wrap.h"

// For tests and fuzzers only: the description wrap in its plain form, each line in a
// buffer of its own, against which the converter's own writing of the lines
// (write_wrapped) is checked.

namespace tbbs {

/// The wrapped lines of one long description, each in a buffer of its own. Meant to be
/// kept and reused from entry to entry: wrap_description overwrites only what it needs.
struct WrappedDescription {
  static constexpr size_t kLineBuffer = kLineText + 1;  ///< one line and its terminator

  std::array<std::array<char, kLineBuffer>, kMaxLines> desc{};  ///< terminated lines
  std::array<size_t, kMaxLines> length{};                       ///< characters of each line
  int line = 0;  ///< index of the last line produced, 0 to kMaxLines - 1

  /// Returns line `i` (0 to `line`).
  std::string_view operator[](int i) const {
    return std::string_view(desc[static_cast<size_t>(i)].data(), length[static_cast<size_t>(i)]);
  }
};

/// Collapses each pair of adjacent spaces of `description` (it ends at a NUL, and at
/// most kDescriptionText characters are used; a CR or LF counts as a space) into one,
/// then wraps the text into lines 0 to `out.line` into `out`, as wrap_lines does.
void wrap_description(std::string_view description, WrappedDescription& out);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_WRAP_FOR_TESTS_H_
