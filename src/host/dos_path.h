#ifndef FBCONVERT_HOST_DOS_PATH_H_
#define FBCONVERT_HOST_DOS_PATH_H_

// The pieces of a DOS path that the drive mapping reads: separators, ASCII case, the
// drive letter and the components.

#include <string>
#include <string_view>

namespace host::dos_path {

/// Returns whether `c` separates components: a backslash or a slash.
inline bool is_separator(char c) { return c == '\\' || c == '/'; }

/// Returns `c` in lower case when it is an ASCII capital.
inline char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// Returns `name` with its ASCII capitals in lower case.
inline std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = fold(c);
  return out;
}

/// Returns whether `path` begins with a drive letter and a colon.
inline bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

/// Returns the component `rest` begins with, empty between two separators, and moves
/// `rest` past it and the separator after it.
inline std::string_view next_component(std::string_view& rest) {
  size_t end = 0;
  while (end < rest.size() && !is_separator(rest[end])) ++end;
  const std::string_view part = rest.substr(0, end);
  rest.remove_prefix(end < rest.size() ? end + 1 : end);
  return part;
}

}  // namespace host::dos_path

#endif  // FBCONVERT_HOST_DOS_PATH_H_
