#include "tbbs/wrap.h"

#include <cstring>

namespace tbbs {

char* write_wrapped(const CollapsedText& text, char* out, WrapFacts& facts) {
  // Each line is copied with one fixed-size copy and followed by CR LF and the "!>" of a
  // next line; the copy's surplus is overwritten, and the last "!>" is not kept.
  facts = wrap_lines(text, [&out](const char* start, size_t length) {
    std::memcpy(out, start, 48);
    out += length;
    std::memcpy(out, "\r\n!>", 4);
    out += 4;
  });
  return out - 2;
}

void wrap_description(std::string_view description, WrappedDescription& out) {
  ra::RawDescription raw;
  raw.size = description.size() < raw.kFetch ? description.size() : raw.kFetch;
  if (raw.size != 0) std::memcpy(raw.bytes, description.data(), raw.size);
  CollapsedText text;
  collapse(raw, text);

  for (int i = 0; i < WrappedDescription::kMaxLines; ++i) {
    out.desc[static_cast<size_t>(i)][0] = '\0';
    out.length[static_cast<size_t>(i)] = 0;
  }
  size_t i = 0;
  out.line = wrap_lines(text, [&out, &i](const char* start, size_t length) {
               std::memcpy(out.desc[i].data(), start, length);
               out.desc[i][length] = '\0';
               out.length[i] = length;
               ++i;
             }).line;
}

}  // namespace tbbs
