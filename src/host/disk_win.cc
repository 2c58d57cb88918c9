// The drive mapping on Windows: the paths go to the system, which matches names ignoring
// case itself, so only a drive named by FBCONVERT_DRIVE_X moves and no listing is read.

#include <algorithm>

#include "host/disk.h"
#include "host/dos_path.h"
#include "host/system_file.h"

namespace host {

using dos_path::fold;
using dos_path::is_separator;

std::string Disk::unmapped_drive_root(int index) {
  return std::string(1, static_cast<char>('A' + index)) + ':';  // the drive itself
}

void Disk::trim_drive_root(std::string& root) {
  while (root.size() > 1 && is_separator(root.back())) root.pop_back();
}

Disk::Resolved Disk::resolve_path(std::string_view dos_path) {
  // Separators become backslashes and runs of them one, but for the two that begin a
  // network path.
  Resolved out;
  std::string_view rest = dos_path;
  if (dos_path::has_drive(rest)) {
    out.path = drive_root(rest[0]);
    const bool mapped = drive_mapped_[fold(rest[0]) - 'a'];
    rest.remove_prefix(2);
    // An unmapped "c:name" stays relative to the drive's current folder.
    if ((mapped || (!rest.empty() && is_separator(rest[0]))) && !is_separator(out.path.back())) {
      out.path.push_back('\\');
    }
  } else if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    out.path = "\\\\";
  } else if (!rest.empty() && is_separator(rest[0])) {
    out.path = "\\";
  }
  out.name_at = out.path.size();
  bool first = true;
  while (!rest.empty()) {
    const std::string_view part = dos_path::next_component(rest);
    if (part.empty()) continue;
    if (!first) out.path.push_back('\\');
    first = false;
    out.name_at = out.path.size();
    out.path.append(part);
  }
  return out;
}

bool Disk::listed_to_its_end(const Resolved&) { return false; }

bool Disk::exists(std::string_view dos_path) {
  system_file::Kind kind = system_file::Kind::kMissing;
  unsigned mode = 0;
  return !system_file::status(resolve_path(dos_path).path.c_str(), kind, mode) &&
         kind != system_file::Kind::kMissing;
}

std::vector<std::string> Disk::names_in(std::string_view dos_dir) {
  std::vector<std::string> names;
  SystemError ignored;
  system_file::list_folder(
      resolve(dos_dir).c_str(), system_file::EntryKinds::kNone,
      [&](std::string_view name, system_file::Kind) { names.emplace_back(name); }, ignored);
  std::sort(names.begin(), names.end());
  return names;
}

bool Disk::is_named_by(std::string_view dos_path, std::string_view name) {
  const size_t at = dos_path.find_last_of("\\/:");
  std::string_view last = at == std::string_view::npos ? dos_path : dos_path.substr(at + 1);
  if (last.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (fold(last[i]) != fold(name[i])) return false;
  }
  return true;
}

}  // namespace host
