#include "host/folder_lock.h"

#include "host/system_file.h"

namespace host {

std::string FolderLocks::lock_path_in(const std::string& folder) {
  std::string path = folder;
  if (!path.empty() && !system_file::is_separator(path.back())) {
    path += system_file::kSeparator;
  }
  return path + ".fbconvert.lock";
}

}  // namespace host
