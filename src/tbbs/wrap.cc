#include "tbbs/wrap.h"

namespace tbbs {

void wrap_description(std::string_view description, WrappedDescription& out) {
  constexpr size_t kMaxText = WrappedDescription::kMaxText;
  constexpr size_t kWidth = WrappedDescription::kWidth;
  constexpr int kMaxLine = WrappedDescription::kMaxLines - 1;  // maxlines: highest line index
  if (description.size() > kMaxText) description = description.substr(0, kMaxText);

  // Collapse: a space followed by a space keeps one of the two.
  char temp[kMaxText];
  size_t tlen = 0;
  const size_t length = description.size();
  for (size_t dcount = 0; dcount < length; ++dcount) {
    const char c = description[dcount];
    temp[tlen++] = c;
    if (c == ' ' && dcount + 1 < length && description[dcount + 1] == ' ') ++dcount;
  }

  // Wrap: fill the current line column by column; once its last column is filled, end
  // it at its last space (and go on after that space), or, without one, after its first
  // 44 characters (and go on with the character that filled the last column).
  for (int i = 0; i < WrappedDescription::kMaxLines; ++i) {
    out.desc[static_cast<size_t>(i)][0] = '\0';
    out.length[static_cast<size_t>(i)] = 0;
  }
  size_t tcount = 0;
  size_t dcount = 0;
  size_t lasttbrk = 0;
  size_t lastdbrk = 0;
  int line = 0;
  while (tcount < tlen) {
    char* const current = out.desc[static_cast<size_t>(line)].data();
    if (temp[tcount] == ' ') {
      lastdbrk = dcount;
      lasttbrk = tcount;
    }
    current[dcount++] = temp[tcount++];
    if (dcount == kWidth) {
      size_t kept;
      if (lastdbrk > 0) {
        kept = lastdbrk;
        tcount = lasttbrk + 1;
      } else {
        kept = kWidth - 1;
        --tcount;
      }
      current[kept] = '\0';
      out.length[static_cast<size_t>(line)] = kept;
      dcount = 0;
      lastdbrk = 0;
      ++line;
      if (line > kMaxLine) {
        out.line = kMaxLine;
        return;
      }
    }
  }
  out.desc[static_cast<size_t>(line)][dcount] = '\0';
  out.length[static_cast<size_t>(line)] = dcount;
  out.line = line;
}

}  // namespace tbbs
