#include "host/folder_lock.h"

#include <cerrno>

#include "host/system.h"

namespace host {
namespace {

// How often the lock is taken again when its file is replaced as it is taken: each time
// needs another process to remove or replace the lock file at that very moment.
constexpr int kTakes = 8;

// Sets `result` to what the system's `lock` found, with `error` for kFailed.
void set_outcome(FolderLocks::Result& result, sys::Lock lock, const SystemError& error) {
  using Outcome = FolderLocks::Result::Outcome;
  switch (lock) {
    case sys::Lock::kTaken:
      result.outcome = Outcome::kHeld;
      return;
    case sys::Lock::kBusy:
      result.outcome = Outcome::kBusy;
      return;
    case sys::Lock::kNoLock:
      result.outcome = Outcome::kNoLock;
      return;
    case sys::Lock::kNotAFile:
      result.outcome = Outcome::kFailed;
      result.reason = "Not a regular file";
      return;
    case sys::Lock::kFailed:
      result.outcome = Outcome::kFailed;
      result.reason = error.text();
      return;
  }
}

// Returns whether the lock file `path` is the file `fd` holds the lock of.
bool names_locked_file(const std::string& path, int fd) {
  sys::FileId locked, named;
  uint64_t links = 0;
  return !sys::identify(fd, locked) && !sys::identify(path.c_str(), named, links) &&
         locked == named;
}

}  // namespace

FolderLocks::~FolderLocks() {
  for (const Held& h : held_) sys::close(h.fd);
}

std::string FolderLocks::lock_path_in(const std::string& folder) {
  std::string path = folder;
  if (!path.empty() && !sys::is_separator(path.back())) {
    path += sys::kSeparator;
  }
  return path.append(kLockName);
}

void FolderLocks::take(Result& result, int& fd) {
  for (int take = 1;; ++take) {
    SystemError error;
    const sys::Lock lock = sys::take_lock(result.lock_path.c_str(), fd, error);
    set_outcome(result, lock, error);
    if (lock != sys::Lock::kTaken) return;
    // Locked through an old name: the file was removed or replaced between the open and
    // the lock, and whoever locks the file now named there would not see this lock.
    if (names_locked_file(result.lock_path, fd)) return;
    sys::close(fd);
    fd = -1;
    if (take == kTakes) {
      result.outcome = Result::Outcome::kBusy;  // another process keeps replacing it
      return;
    }
  }
}

FolderLocks::Result FolderLocks::lock(const std::string& folder) {
  Result result;
  result.lock_path = lock_path_in(folder);
  sys::FileId id;
  uint64_t links = 0;
  if (sys::identify(folder.empty() ? "." : folder.c_str(), id, links)) {
    // No such folder: the run's first output there says so.
    result.outcome = Result::Outcome::kNoLock;
    return result;
  }
  for (const Held& h : held_) {
    if (h.device == id.device && h.file == id.file) {
      result.outcome = Result::Outcome::kHeld;
      return result;
    }
  }
  int fd = -1;
  take(result, fd);
  if (result.outcome == Result::Outcome::kHeld) {
    // The folder's identity from its own descriptor, where it opens: the folder locked,
    // not one put at its path since it was looked at.
    int folder_fd = -1;
    const std::string& path = folder.empty() ? std::string(".") : folder;
    if (!sys::open_folder(path.c_str(), folder_fd) && folder_fd >= 0) {
      sys::identify(folder_fd, id);
      sys::close(folder_fd);
    }
    held_.push_back({id.device, id.file, path, result.lock_path, fd});
  }
  return result;
}

FolderLocks::Result FolderLocks::recheck() {
  Result result;
  result.outcome = Result::Outcome::kHeld;
  for (Held& h : held_) {
    // Another folder at the path (the one locked renamed, a new one made or mounted in its
    // place): a lock taken there would be no lock of the folder the run wrote in.
    sys::FileId now;
    uint64_t links = 0;
    const SystemError looked = sys::identify(h.folder.c_str(), now, links);
    // A look that fails for another reason than a missing name tells of no other folder.
    if (looked && !sys::is_not_found(looked)) {
      result.outcome = Result::Outcome::kFailed;
      result.lock_path = h.lock_path;
      result.reason = looked.text();
      result.still_held = true;
      return result;
    }
    if (looked || now.device != h.device || now.file != h.file) {
      result.outcome = Result::Outcome::kMoved;
      result.lock_path = h.lock_path;
      result.folder = h.folder;
      return result;
    }
    sys::FileId locked, named;
    SystemError error = sys::identify(h.fd, locked);
    if (!error) error = sys::identify(h.lock_path.c_str(), named, links);
    if (!error && locked == named) continue;
    result.lock_path = h.lock_path;
    if (error && !sys::is_not_found(error)) {
      // The lock file could not be looked at: it may still be the file locked.
      result.outcome = Result::Outcome::kFailed;
      result.reason = error.text();
      result.still_held = true;
      return result;
    }
    int fd = -1;
    take(result, fd);
    if (result.outcome == Result::Outcome::kNoLock) {
      // The lock file is gone and none can be made now.
      result.outcome = Result::Outcome::kFailed;
      result.reason = SystemError::c_library(ENOENT).text();
    }
    if (result.outcome != Result::Outcome::kHeld) return result;
    sys::close(h.fd);
    h.fd = fd;
    if (retaken_.empty()) retaken_ = h.lock_path;
  }
  return result;
}

FolderLocks::Result FolderLocks::test(const std::string& folder) {
  Result result;
  result.lock_path = lock_path_in(folder);
  SystemError error;
  set_outcome(result, sys::test_lock(result.lock_path.c_str(), error), error);
  return result;
}

}  // namespace host
