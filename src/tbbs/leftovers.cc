#include "tbbs/leftovers.h"

#include <string>
#include <vector>

#include "tbbs/file_names.h"

namespace tbbs {
namespace {

// Adds to `found` the path of every name in the folder `folder` that `parse` takes for a
// name of the run's numbered files, but for the file the run itself opens for that area
// number (`path_of` names it): any such area, or with `converted` an area the run
// converted.
void find_unopened(host::Disk& disk, std::string_view folder, int64_t (*parse)(std::string_view),
                   const std::function<void(std::string&, int64_t)>& path_of,
                   const std::function<bool(int64_t)>* converted, std::vector<std::string>& found) {
  std::string path;
  for (const std::string& name : disk.names_in(folder)) {
    const int64_t an = parse(name);
    if (an < 0) continue;
    if (an != 0 && (converted == nullptr || (*converted)(an))) {
      path_of(path, an);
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
  find_unopened(
      disk, header_folder(filebasepath), parse_header_name,
      [&](std::string& path, int64_t an) { header_path(path, filebasepath, an); }, nullptr,
      found.unread_headers);
  find_unopened(disk, kOutputFolder, parse_listing_name, listing_path, &converted,
                found.stale_listings);
  return found;
}

}  // namespace tbbs
