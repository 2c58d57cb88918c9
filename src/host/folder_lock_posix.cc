// Folder locks on POSIX systems: flock on the lock file, which the system lets go when
// the last descriptor of it closes, at the latest when the process ends.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "host/folder_lock.h"

namespace host {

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
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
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
  int locked;
  do {
    locked = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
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
