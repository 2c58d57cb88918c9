// Folder locks on POSIX systems: flock on the lock file, which the system lets go when
// the last descriptor of it closes, at the latest when the process ends.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/folder_lock.h"

namespace host {
namespace {

// Takes the lock `operation` (LOCK_EX or LOCK_SH) of `fd` without waiting, again when a
// signal interrupts it; returns 0, or -1 with errno set (EWOULDBLOCK: another holds it).
int flock_now(int fd, int operation) {
  int locked;
  do {
    locked = ::flock(fd, operation | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked;
}

constexpr char kNotAFile[] = "Not a regular file";
// Never followed, never waited on: a link, a named pipe or a device is no lock file.
constexpr int kLockOpen = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Sets `result` to the failure of opening its lock file with errno `error`: a folder or a
// link in its place (EISDIR, ELOOP under O_NOFOLLOW) is not a regular file.
void open_failed(FolderLocks::Result& result, int error) {
  result.outcome = FolderLocks::Result::Outcome::kFailed;
  result.reason =
      error == EISDIR || error == ELOOP ? kNotAFile : SystemError::c_library(error).text();
}

// Returns whether `fd` is open on a regular file; otherwise closes it and sets `result`.
bool regular_file(int fd, FolderLocks::Result& result) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result.reason = SystemError::c_library(errno).text();
  } else if (!S_ISREG(st.st_mode)) {
    result.reason = kNotAFile;
  } else {
    return true;
  }
  ::close(fd);
  result.outcome = FolderLocks::Result::Outcome::kFailed;
  return false;
}

// Takes the lock `operation` of the open lock file `fd`, or closes it and sets `result`
// (kBusy when another process holds it); returns whether it did.
bool take_lock(int fd, int operation, FolderLocks::Result& result) {
  if (flock_now(fd, operation) == 0) return true;
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) {
    result.outcome = FolderLocks::Result::Outcome::kBusy;
  } else {
    result.outcome = FolderLocks::Result::Outcome::kFailed;
    result.reason = SystemError::c_library(error).text();
  }
  return false;
}

}  // namespace

FolderLocks::~FolderLocks() {
  for (const Held& h : held_) ::close(static_cast<int>(h.handle));
}

bool FolderLocks::take(Result& result, intptr_t& handle) {
  const char* path = result.lock_path.c_str();
  int fd = ::open(path, O_RDWR | O_CREAT | kLockOpen, 0666);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // Another user's lock file, or a folder that may not be written: flock works as well
    // through a descriptor for reading.
    fd = ::open(path, O_RDONLY | kLockOpen);
    if (fd < 0 && errno == ENOENT) {
      // No lock file, and none can be made: no run can lock the folder, nor write in it.
      result.outcome = Result::Outcome::kNoLock;
      return false;
    }
  }
  if (fd < 0 && errno == ENOTDIR) {
    result.outcome = Result::Outcome::kNoLock;  // the "folder" is a file
    return false;
  }
  if (fd < 0) {
    open_failed(result, errno);
    return false;
  }
  if (!regular_file(fd, result) || !take_lock(fd, LOCK_EX, result)) return false;
  handle = fd;
  return true;
}

FolderLocks::Result FolderLocks::test(const std::string& folder) {
  Result result;
  result.lock_path = lock_path_in(folder);
  const int fd = ::open(result.lock_path.c_str(), O_RDONLY | kLockOpen);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      result.outcome = Result::Outcome::kHeld;  // no run has locked it yet, nor can
    } else {
      open_failed(result, errno);
    }
    return result;
  }
  if (!regular_file(fd, result) || !take_lock(fd, LOCK_SH, result)) return result;
  ::close(fd);  // lets the shared lock go at once
  result.outcome = Result::Outcome::kHeld;
  return result;
}

}  // namespace host
