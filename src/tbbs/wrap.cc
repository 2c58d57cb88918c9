#include "tbbs/wrap.h"

#include <cstring>

namespace tbbs {
namespace {

// Returns the position of the first space followed by a space in `text`, or its size
// when there is none. Looks at 16 positions at a time, a loop the compiler vectorises.
size_t find_space_pair(std::string_view text) {
  const char* const s = text.data();
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 17 <= n; i += 16) {
    unsigned found = 0;
    for (size_t k = 0; k < 16; ++k) found |= (s[i + k] == ' ') & (s[i + k + 1] == ' ');
    if (found != 0) break;
  }
  for (; i + 1 < n; ++i) {
    if (s[i] == ' ' && s[i + 1] == ' ') return i;
  }
  return n;
}

}  // namespace

void wrap_description(std::string_view description, WrappedDescription& out) {
  constexpr size_t kMaxText = WrappedDescription::kMaxText;
  constexpr size_t kWidth = WrappedDescription::kWidth;
  constexpr int kMaxLine = WrappedDescription::kMaxLines - 1;  // maxlines: highest line index
  if (description.size() > kMaxText) description = description.substr(0, kMaxText);

  // Collapse: a space followed by a space keeps one of the two. Most descriptions hold
  // no such pair and are wrapped where they lie.
  const char* temp = description.data();
  size_t tlen = description.size();
  char collapsed[kMaxText];
  const size_t first = find_space_pair(description);
  if (first < tlen) {
    const char* const text = description.data();
    const size_t length = tlen;
    std::memcpy(collapsed, text, first);
    tlen = first;
    for (size_t dcount = first; dcount < length; ++dcount) {
      const char c = text[dcount];
      collapsed[tlen++] = c;
      if (c == ' ' && dcount + 1 < length && text[dcount + 1] == ' ') ++dcount;
    }
    temp = collapsed;
  }

  for (int i = 0; i < WrappedDescription::kMaxLines; ++i) {
    out.desc[static_cast<size_t>(i)][0] = '\0';
    out.length[static_cast<size_t>(i)] = 0;
  }

  // Wrap, a line at a time. `tcount` is where the current line starts in `temp`. A line
  // whose 45 columns would all be filled breaks at its last space (`lastdbrk`, a column
  // after the first), which is dropped, and the text goes on after it; a line without
  // such a space keeps its first 44 characters and the text goes on with the 45th.
  // Whatever is left when the text ends is the last line; text after the twentieth
  // line is dropped.
  size_t tcount = 0;
  int line = 0;
  for (;;) {
    char* const current = out.desc[static_cast<size_t>(line)].data();
    const size_t rest = tlen - tcount;
    if (rest < kWidth) {
      if (rest != 0) std::memcpy(current, temp + tcount, rest);  // an empty text may have no data
      current[rest] = '\0';
      out.length[static_cast<size_t>(line)] = rest;
      out.line = line;
      return;
    }
    size_t lastdbrk = kWidth - 1;
    while (lastdbrk > 0 && temp[tcount + lastdbrk] != ' ') --lastdbrk;
    const size_t kept = lastdbrk > 0 ? lastdbrk : kWidth - 1;
    std::memcpy(current, temp + tcount, kept);
    current[kept] = '\0';
    out.length[static_cast<size_t>(line)] = kept;
    tcount += lastdbrk > 0 ? lastdbrk + 1 : kWidth - 1;
    if (line == kMaxLine) {
      out.line = kMaxLine;
      return;
    }
    ++line;
  }
}

}  // namespace tbbs
