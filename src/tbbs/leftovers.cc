#include "tbbs/leftovers.h"

#include <charconv>
#include <string>
#include <vector>

namespace tbbs {
namespace {

constexpr int64_t kAreas = 1000;

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns whether `name` is `prefix`, one or more digits and `suffix`, ignoring ASCII
// case as DOS does; `digits` is then set to the digits.
bool matches(std::string_view name, std::string_view prefix, std::string_view suffix,
             std::string_view& digits) {
  if (name.size() <= prefix.size() + suffix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (fold(name[i]) != prefix[i]) return false;
  }
  const size_t tail = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (fold(name[tail + i]) != suffix[i]) return false;
  }
  digits = name.substr(prefix.size(), tail - prefix.size());
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Returns the area number 1 to 1000 that `digits` is written as in the run's own file
// names (no leading zero), or 0.
int64_t area_number(std::string_view digits) {
  if (digits.size() > 4 || digits[0] == '0') return 0;
  int64_t n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return n <= kAreas ? n : 0;
}

}  // namespace

void report_leftovers(host::Disk& disk, std::string_view filebasepath, Report& report) {
  std::string folder(filebasepath);
  folder += "\\hdr";
  std::string path;
  std::string_view digits;
  for (const std::string& name : disk.names_in(folder)) {
    if (!matches(name, "fdb", ".hdr", digits)) continue;
    const int64_t an = area_number(digits);
    if (an != 0) {
      path.assign(folder);
      path += "\\fdb";
      path += digits;
      path += ".hdr";
      if (disk.is_named_by(path, name)) continue;
    }
    path.assign(folder);
    path += '\\';
    path += name;
    report.header_file_unread(path);
  }

  constexpr std::string_view kListings = "c:\\tbbs\\files";
  for (const std::string& name : disk.names_in(kListings)) {
    if (!matches(name, "", ".dir", digits)) continue;
    const int64_t an = area_number(digits);
    if (an != 0 && report.converted(an)) {
      path.assign(kListings);
      path += '\\';
      path += digits;
      path += ".dir";
      if (disk.is_named_by(path, name)) continue;
    }
    path.assign(kListings);
    path += '\\';
    path += name;
    report.stale_listing(path);
  }
}

}  // namespace tbbs
