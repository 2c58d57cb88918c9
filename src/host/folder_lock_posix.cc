// Folder locks on POSIX systems: flock on the lock file, which the system lets go when
// the last descriptor of it closes, at the latest when the process ends.

#include <fcntl.h>
#include <sys/file.h>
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

}  // namespace

FolderLocks::~FolderLocks() {
  for (const Held& h : held_) ::close(static_cast<int>(h.handle));
}

bool FolderLocks::take(Result& result, intptr_t& handle) {
  const int fd =
      ::open(result.lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    result.error = SystemError::c_library(errno);
    return false;
  }
  if (flock_now(fd, LOCK_EX) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      result.outcome = Result::Outcome::kBusy;
    } else {
      result.error = SystemError::c_library(error);
    }
    return false;
  }
  handle = fd;
  return true;
}

FolderLocks::Result FolderLocks::test(const std::string& folder) {
  Result result;
  result.lock_path = lock_path_in(folder);
  const int fd = ::open(result.lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) {
      result.outcome = Result::Outcome::kHeld;  // no run has locked it yet
    } else {
      result.error = SystemError::c_library(errno);
    }
    return result;
  }
  const int locked = flock_now(fd, LOCK_SH);
  const int error = errno;
  ::close(fd);  // lets the shared lock go at once
  if (locked == 0) {
    result.outcome = Result::Outcome::kHeld;
  } else if (error == EWOULDBLOCK) {
    result.outcome = Result::Outcome::kBusy;
  } else {
    result.error = SystemError::c_library(error);
  }
  return result;
}

}  // namespace host
