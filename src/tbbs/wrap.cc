#include "tbbs/wrap.h"

#include <cstring>

namespace tbbs {

char* write_wrapped(const CollapsedText& text, char* out, WrapFacts& facts) {
  // Each line is copied with one fixed-size copy and followed by CR LF and the "!>" of a
  // next line; the copy's surplus is overwritten, and the last "!>" is not kept.
  static constexpr char kBreak[] = "\r\n!>";
  static_assert(sizeof kBreak - 1 == kLineBreak);
  facts = wrap_lines(text, [&out](const char* start, size_t length) {
    std::memcpy(out, start, kLineCopy);
    out += length;
    std::memcpy(out, kBreak, kLineBreak);
    out += kLineBreak;
  });
  return out - 2;
}

}  // namespace tbbs
