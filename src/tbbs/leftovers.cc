#include "tbbs/leftovers.h"

#include <charconv>
#include <string>
#include <vector>

#include "host/dos_path.h"

namespace tbbs {
namespace {

constexpr int64_t kAreas = 1000;

// Returns whether `name` is `prefix`, one or more digits and `suffix`, ignoring ASCII
// case as DOS does; `digits` is then set to the digits.
bool matches(std::string_view name, std::string_view prefix, std::string_view suffix,
             std::string_view& digits) {
  if (name.size() <= prefix.size() + suffix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (host::dos_path::fold(name[i]) != prefix[i]) return false;
  }
  const size_t tail = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (host::dos_path::fold(name[tail + i]) != suffix[i]) return false;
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

// Adds to `found` the path of every name in the folder `folder` that is `prefix`, one or
// more digits and `suffix`, but for the file the run itself opens under that name for the
// area number the digits are written as: any such area, or with `converted` an area the
// run converted.
void find_unopened(host::Disk& disk, std::string_view folder, std::string_view prefix,
                   std::string_view suffix, const std::function<bool(int64_t)>* converted,
                   std::vector<std::string>& found) {
  std::string path;
  std::string_view digits;
  for (const std::string& name : disk.names_in(folder)) {
    if (!matches(name, prefix, suffix, digits)) continue;
    const int64_t an = area_number(digits);
    if (an != 0 && (converted == nullptr || (*converted)(an))) {
      path.assign(folder);
      path += '\\';
      path += prefix;
      path += digits;
      path += suffix;
      if (disk.is_named_by(path, name)) continue;
    }
    path.assign(folder);
    path += '\\';
    path += name;
    found.push_back(path);
  }
}

}  // namespace

Leftovers find_leftovers(host::Disk& disk, std::string_view filebasepath,
                         const std::function<bool(int64_t)>& converted) {
  Leftovers found;
  const std::string headers = std::string(filebasepath) + "\\hdr";
  find_unopened(disk, headers, "fdb", ".hdr", nullptr, found.unread_headers);
  find_unopened(disk, "c:\\tbbs\\files", "", ".dir", &converted, found.stale_listings);
  return found;
}

}  // namespace tbbs
