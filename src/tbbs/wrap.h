#ifndef FBCONVERT_TBBS_WRAP_H_
#define FBCONVERT_TBBS_WRAP_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#include "tbbs/collapse.h"
#include "tbbs/limits.h"

namespace tbbs {

/// What the wrap of one description came to, besides its lines.
struct WrapFacts {
  int line = 0;            ///< index of the last line produced, 0 to kMaxLines - 1
  bool lines_cut = false;  ///< it stopped at the last line with text left over
  int words_cut = 0;       ///< words cut after kLineText characters for want of a space
};

/// Wraps the collapsed text `text` into lines of at most kLineText (44) characters, at
/// most kMaxLines (20) lines, and calls `emit(start, length)` for each line in order;
/// `start` points into `text.text`, with at least kTextSlack bytes of the buffer from
/// there on. A line whose kWrapWidth (45) columns would all be filled breaks at its last
/// space after the first column, which is dropped; a line without one keeps its first 44
/// characters and the text goes on with the 45th. Whatever is left when the text ends is
/// the last line (line 0 may be empty); text beyond the twentieth line is not kept.
template <class Emit>
WrapFacts wrap_lines(const CollapsedText& text, Emit&& emit) {
  constexpr size_t kWidth = kWrapWidth;
  constexpr int kMaxLine = kMaxLines - 1;  // the highest line index
  static_assert(kWidth < 64, "a line's spaces are one 64-bit word");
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

/// Writes the wrapped lines of `text` at `out`: line 0, then "!>" and each further line,
/// every line followed by CR LF. Needs kWrappedRoom (tbbs/limits.h) bytes at `out`;
/// returns the position after the last line end, and the facts of the wrap in `facts`.
char* write_wrapped(const CollapsedText& text, char* out, WrapFacts& facts);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_WRAP_H_
