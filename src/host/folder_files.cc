/*
 * Collects the names of a folder's entries through the shared system_file listing, skipping those
 * reported as folders.
 */
#include "host/folder_files.h"

#include "host/system_file.h"

namespace host {

FolderListing list_files(const std::string& host_dir, std::vector<std::string>& names,
                         std::string& reason) {
  names.clear();
  SystemError error;
  const FolderListing listed = system_file::list_folder(
      host_dir.c_str(), system_file::EntryKinds::kFollowed,
      [&](std::string_view name, system_file::Kind kind) {
        if (kind != system_file::Kind::kFolder) names.emplace_back(name);
      },
      error);
  if (listed != FolderListing::kListed) {
    // The callback may have added names before the failure, and a partial list must not reach the
    // caller.
    names.clear();
    reason = error.text();
  }
  return listed;
}

}  // namespace host
