#include "host/folder_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace host {

FolderListing list_files(const std::string& host_dir, std::vector<std::string>& names,
                         std::string& reason) {
  names.clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(host_dir, ec);
  for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
    // The kind of entry comes with the listing on most systems: no file is looked at.
    std::error_code kind_ec;
    if (it->is_directory(kind_ec)) continue;
    names.push_back(it->path().filename().string());
  }
  if (ec) {
    names.clear();
    reason = ec.message();
    return ec == std::errc::no_such_file_or_directory ? FolderListing::kMissing
                                                      : FolderListing::kFailed;
  }
  std::sort(names.begin(), names.end());
  return FolderListing::kListed;
}

}  // namespace host
