/*
 * Turns ANSI text into UTF-8 by way of UTF-16, then escapes it; unconvertible text is escaped as
 * it stands.
 */
#include <windows.h>

#include <vector>

#include "host/host_text.h"

namespace host {

void append_host_text_as_utf8(std::string& out, std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // Empty text counts as ASCII, so the calls below never get length 0, which they refuse; their
  // lengths are ints.
  if (ascii || text.size() > 0x7FFFFFFF) {
    append_utf8_escaped(out, text);
    return;
  }
  const int length = static_cast<int>(text.size());
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  std::vector<wchar_t> wide(static_cast<size_t>(wide_length));
  if (wide_length == 0 ||
      MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), wide_length) == 0) {
    append_utf8_escaped(out, text);
    return;
  }
  const int utf8_length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  // Explicit lengths leave out a terminating null, so none is counted here.
  std::string utf8(static_cast<size_t>(utf8_length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), utf8_length, nullptr,
                      nullptr);
  append_utf8_escaped(out, utf8);
}

}  // namespace host
