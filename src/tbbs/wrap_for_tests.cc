/*
 * Takes a description through the same wrap_lines as write_wrapped, but gives each line a
 * terminated buffer of its own.
 */
#include "tbbs/wrap_for_tests.h"

#include <cstring>

#include "tbbs/collapse.h"

namespace tbbs {

void wrap_description(std::string_view description, WrappedDescription& out) {
  ra::RawDescription raw;
  raw.size = description.size() < raw.kFetch ? description.size() : raw.kFetch;
  if (raw.size != 0) std::memcpy(raw.bytes, description.data(), raw.size);
  CollapsedText text;
  collapse(raw, text);

  for (size_t i = 0; i < kMaxLines; ++i) {
    out.desc[i][0] = '\0';
    out.length[i] = 0;
  }
  size_t i = 0;
  out.line = wrap_lines(text, [&out, &i](const char* start, size_t length) {
               // Copies the exact length, not kLineCopy bytes: at most 44 characters, and the NUL
               // fills the 45th byte.
               std::memcpy(out.desc[i].data(), start, length);
               out.desc[i][length] = '\0';
               out.length[i] = length;
               ++i;
             }).line;
}

}  // namespace tbbs
