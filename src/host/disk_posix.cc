// The drive mapping on POSIX systems: a drive is a host folder, and each name is matched
// ignoring case in its folder's listing, read once for the run.

#include <algorithm>

#include "host/disk.h"
#include "host/dos_path.h"

namespace host {
namespace {

using dos_path::folded;
using dos_path::is_separator;

// Returns the host folder `dir` as the key its listing is kept under: without the
// separator resolve_path puts after a folder, but for the root.
std::string listing_key(std::string dir) {
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

std::string Disk::unmapped_drive_root(int index) {
  return std::string("/mnt/") + static_cast<char>('a' + index);
}

void Disk::trim_drive_root(std::string& root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
}

Disk::Resolved Disk::resolve_path(std::string_view dos_path) {
  Resolved out;
  std::string_view rest = dos_path;
  if (dos_path::has_drive(rest)) {
    out.path = drive_root(rest[0]);
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_separator(rest[0])) {
    out.path.assign(1, '/');
  }
  out.name_at = out.path.size();
  std::string dir;
  while (!rest.empty()) {
    const std::string_view part = dos_path::next_component(rest);
    if (part.empty()) continue;
    dir = out.path;
    if (!out.path.empty() && out.path.back() != '/') out.path.push_back('/');
    out.name_at = out.path.size();
    if (part == "." || part == "..") {
      out.path.append(part);
      continue;
    }
    Listing& listed = listing(dir);
    if (listed.names.find(part) != listed.names.end()) {
      out.path.append(part);
      continue;
    }
    auto match = listed.folded.find(folded(part));
    out.path.append(match != listed.folded.end() ? std::string_view(match->second) : part);
    if (match == listed.folded.end() && listed.complete) out.missing = true;
  }
  return out;
}

bool Disk::listed_to_its_end(const Resolved& resolved) {
  std::string_view name = std::string_view(resolved.path).substr(resolved.name_at);
  if (name.empty() || name == "." || name == "..") return false;
  return listing(listing_key(resolved.path.substr(0, resolved.name_at))).complete;
}

bool Disk::exists(std::string_view dos_path) {
  const Resolved resolved = resolve_path(dos_path);
  std::string_view name = std::string_view(resolved.path).substr(resolved.name_at);
  if (name.empty() || name == "." || name == "..") return false;
  // The folder was listed while the path was resolved, under the key resolve_path uses.
  const NameSet& names = listing(listing_key(resolved.path.substr(0, resolved.name_at))).names;
  return names.find(name) != names.end();
}

std::vector<std::string> Disk::names_in(std::string_view dos_dir) {
  const NameSet& listed = listing(listing_key(resolve_path(dos_dir).path)).names;
  std::vector<std::string> names(listed.begin(), listed.end());
  std::sort(names.begin(), names.end());
  return names;
}

bool Disk::is_named_by(std::string_view dos_path, std::string_view name) {
  const Resolved resolved = resolve_path(dos_path);
  return std::string_view(resolved.path).substr(resolved.name_at) == name;
}

}  // namespace host
