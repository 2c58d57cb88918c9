#ifndef FBCONVERT_TBBS_WRAP_H_
#define FBCONVERT_TBBS_WRAP_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tbbs/collapse.h"

namespace tbbs {

/// What the wrap of one description came to, besides its lines.
struct WrapFacts {
  int line = 0;            ///< index of the last line produced, 0 to 19
  bool lines_cut = false;  ///< it stopped at the twentieth line with text left over
  int words_cut = 0;       ///< words cut after 44 characters for want of a space
};

/// Wraps the collapsed text `text` into lines of at most 44 characters, at most 20 lines,
/// and calls `emit(start, length)` for each line in order; `start` points into
/// `text.text`, with at least 48 bytes of the buffer from there on. A line whose 45
/// columns would all be filled breaks at its last space after the first column, which
/// is dropped; a line without one keeps its first 44 characters and the text goes on
/// with the 45th. Whatever is left when the text ends is the last line (line 0 may be
/// empty); text beyond the twentieth line is not kept.
template <class Emit>
WrapFacts wrap_lines(const CollapsedText& text, Emit&& emit) {
  constexpr size_t kWidth = 45;  // a line breaks once this column is filled
  constexpr int kMaxLine = 19;   // the highest line index
  constexpr uint64_t kBreakColumns = ((uint64_t{1} << kWidth) - 1) & ~uint64_t{1};  // 1 to 44
  WrapFacts facts;
  size_t start = 0;  // where the current line starts in the text
  int cut_before = 0;
  for (int line = 0;; ++line) {
    const size_t rest = text.size - start;
    if (rest < kWidth) {
      emit(text.text + start, rest);
      facts.line = line;
      return facts;
    }
    // The spaces on columns 1 to 44 of this line, as bits.
    const size_t w = start >> 6;
    const size_t r = start & 63;
    const uint64_t breaks =
        ((text.spaces[w] >> r) | ((text.spaces[w + 1] << 1) << (63 - r))) & kBreakColumns;
    const int cut = breaks == 0;
    const size_t kept = cut ? kWidth - 1 : static_cast<size_t>(63 - std::countl_zero(breaks));
    emit(text.text + start, kept);
    start += kept + 1 - static_cast<size_t>(cut);
    facts.words_cut += cut & ~cut_before;  // a word cut on several lines counts once
    cut_before = cut;
    if (line == kMaxLine) {
      facts.line = kMaxLine;
      facts.lines_cut = start < text.size;
      return facts;
    }
  }
}

/// Bytes write_wrapped may touch.
constexpr size_t kWrappedRoom = 20 * 48 + 64;

/// Writes the wrapped lines of `text` at `out`: line 0, then "!>" and each further line,
/// every line followed by CR LF. Needs kWrappedRoom bytes at `out`; returns the position
/// after the last line end, and the facts of the wrap in `facts`.
char* write_wrapped(const CollapsedText& text, char* out, WrapFacts& facts);

/// The wrapped lines of one long description, each in a buffer of its own. Meant to be
/// kept and reused from entry to entry: wrap_description overwrites only what it needs.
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

/// Collapses each pair of adjacent spaces of `description` (it ends at a NUL, and at
/// most 512 characters are used; a CR or LF counts as a space) into one, then wraps the
/// text into lines 0 to `out.line` into `out`, as wrap_lines does.
void wrap_description(std::string_view description, WrappedDescription& out);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_WRAP_H_
