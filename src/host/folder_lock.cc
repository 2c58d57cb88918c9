#include "host/folder_lock.h"

#include "host/system_file.h"

namespace host {

std::string FolderLocks::lock_path_in(const std::string& folder) {
  std::string path = folder;
  if (!path.empty() && !system_file::is_separator(path.back())) {
    path += system_file::kSeparator;
  }
  return path.append(kLockName);
}

FolderLocks::Result FolderLocks::lock(const std::string& folder) {
  Result result;
  result.lock_path = lock_path_in(folder);
  std::string real;
  if (system_file::real_path(folder.empty() ? "." : folder.c_str(), real)) {
    // No such folder: the run's first output there says so.
    result.outcome = Result::Outcome::kNoLock;
    return result;
  }
  const std::string key = system_file::file_key(real);
  for (const Held& h : held_) {
    if (h.folder_key == key) {
      result.outcome = Result::Outcome::kHeld;
      return result;
    }
  }
  intptr_t handle;
  if (!take(result, handle)) return result;
  held_.push_back({key, handle});
  result.outcome = Result::Outcome::kHeld;
  return result;
}

}  // namespace host
