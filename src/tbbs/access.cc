#include "tbbs/access.h"

#include <charconv>

namespace tbbs {

AccessText access_text(const ra::FILES& files) {
  char usrflg[8] = {'-', '-', '-', '-', '-', '-', '-', '-'};
  for (const CarriedFlag& flag : kCarriedFlags) {
    if (files.flags[flag.byte] & flag.bit) usrflg[flag.column] = 'X';
  }
  // The level is unsigned; levels past 255 are kept just below the top level.
  const unsigned usrprv = files.security > 255 ? 254u : files.security;

  AccessText text;
  char* p = text.chars.data();
  for (char c : std::string_view("'A1=")) *p++ = c;
  for (char c : usrflg) *p++ = c;
  for (char c : std::string_view(" P>=")) *p++ = c;
  p = std::to_chars(p, text.chars.data() + text.chars.size(), usrprv).ptr;
  *p++ = '\'';
  text.length = static_cast<size_t>(p - text.chars.data());
  return text;
}

}  // namespace tbbs
