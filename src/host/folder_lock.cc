#include "host/folder_lock.h"

#include "host/system_file.h"

namespace host {
namespace {

// Sets `result` to what the system's `lock` found, with `error` for kFailed.
void set_outcome(FolderLocks::Result& result, system_file::Lock lock, const SystemError& error) {
  using Outcome = FolderLocks::Result::Outcome;
  switch (lock) {
    case system_file::Lock::kTaken:
      result.outcome = Outcome::kHeld;
      return;
    case system_file::Lock::kBusy:
      result.outcome = Outcome::kBusy;
      return;
    case system_file::Lock::kNoLock:
      result.outcome = Outcome::kNoLock;
      return;
    case system_file::Lock::kNotAFile:
      result.outcome = Outcome::kFailed;
      result.reason = "Not a regular file";
      return;
    case system_file::Lock::kFailed:
      result.outcome = Outcome::kFailed;
      result.reason = error.text();
      return;
  }
}

}  // namespace

FolderLocks::~FolderLocks() {
  for (const Held& h : held_) system_file::close(h.fd);
}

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
  int fd = -1;
  SystemError error;
  const system_file::Lock lock = system_file::take_lock(result.lock_path.c_str(), fd, error);
  set_outcome(result, lock, error);
  if (lock == system_file::Lock::kTaken) held_.push_back({key, fd});
  return result;
}

FolderLocks::Result FolderLocks::test(const std::string& folder) {
  Result result;
  result.lock_path = lock_path_in(folder);
  SystemError error;
  set_outcome(result, system_file::test_lock(result.lock_path.c_str(), error), error);
  return result;
}

}  // namespace host
