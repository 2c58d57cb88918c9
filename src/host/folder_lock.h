#ifndef FBCONVERT_HOST_FOLDER_LOCK_H_
#define FBCONVERT_HOST_FOLDER_LOCK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/io_error.h"

namespace host {

/// The locks a run holds on the folders it writes into, so that two runs never write the
/// same folder at once. A lock is the system's own on the file ".fbconvert.lock" in the
/// folder (flock; on Windows the lock of its first byte), left in the folder: it
/// ends with the process however the process ends, and a killed run leaves none held.
class FolderLocks {
 public:
  /// The lock file's name in each folder.
  static constexpr std::string_view kLockName = ".fbconvert.lock";

  FolderLocks() = default;
  /// Lets every lock go.
  ~FolderLocks();
  FolderLocks(const FolderLocks&) = delete;
  FolderLocks& operator=(const FolderLocks&) = delete;

  /// What lock() or test() found.
  struct Result {
    enum class Outcome {
      kHeld,       ///< locked (for test: no run holds it)
      kBusy,       ///< another process holds the lock
      kNoLock,     ///< no run can lock the folder: it does not exist, or it has no lock
                   ///< file and may not be written (so a run writes nothing there)
      kFailed,     ///< the lock file could not be opened or locked: `reason` says why
      kTakenOver,  ///< the lock file was replaced while held, and another run has been in
                   ///< the folder meanwhile: the run's staged files there are not all its own
      kMoved,      ///< for recheck: the folder locked is no longer at its path (it was moved
                   ///< or replaced), and the run's staged files went with it
    };
    Outcome outcome = Outcome::kFailed;
    std::string lock_path;  ///< the lock file's host path
    std::string reason;     ///< for kFailed: the system's words, or "Not a regular file"
    std::string folder;     ///< for kMoved: the folder's host path
    /// For recheck's kFailed: the lock is still this run's (a look at the folder or the
    /// lock file failed, an I/O error), so the staged files there are its own.
    bool still_held = false;
  };

  /// Takes the exclusive lock of the host folder `folder`, creating its lock file when
  /// there is none, and holds it until this object goes; a lock file that may not be
  /// written (another user's) is locked through a descriptor for reading. The lock is the
  /// file that is locked: when, once locked, the lock file's name no longer names that
  /// file (it was removed or replaced meanwhile), the lock is taken again. A folder is
  /// known by its identity, not its spelling: one already locked by this object, under
  /// any name (a link, a bind mount), is kHeld at once. Anything but a regular file in
  /// the lock file's place (a folder, a link, a pipe) is kFailed.
  Result lock(const std::string& folder);

  /// Checks that each folder locked is still the folder at its path, and each lock file
  /// this object holds still the file its name names, and takes the lock again by that
  /// name where it is not (the lock file was removed while held, and another run may have
  /// made and locked a new one). Returns the first lock that cannot be had again: kMoved
  /// when another folder is at the locked one's path (or none is), kBusy when another
  /// process holds it now, kFailed with the reason (still_held when the folder or the
  /// lock file could not be looked at, which tells nothing of another run); kHeld when
  /// every lock is held.
  Result recheck();

  /// Returns the lock file's host path of the last lock recheck() had to take again, or
  /// "" when none was: while it was not held, another run may have been in that folder.
  const std::string& retaken() const { return retaken_; }

  /// Tests, without writing anything, whether another process holds the lock of
  /// `folder`: opens an existing lock file for reading, never creating it and never
  /// waiting (a named pipe is kFailed as not a regular file), and lets it go at once. A
  /// folder without a lock file is not locked.
  static Result test(const std::string& folder);

 private:
  /// Returns the lock file's host path in `folder`.
  static std::string lock_path_in(const std::string& folder);

  /// Takes the lock of the lock file `result.lock_path`, again while its name comes to
  /// name another file than the one locked; sets `result` and, when held, `fd`.
  static void take(Result& result, int& fd);

  struct Held {
    uint64_t device;        // the folder's identity: its device (volume serial)
    uint64_t file;          // and its number there (inode, file index)
    std::string folder;     // the folder's host path, as given to lock()
    std::string lock_path;  // the lock file's host path
    int fd;                 // the descriptor that holds the lock
  };
  std::vector<Held> held_;
  std::string retaken_;  // retaken()
};

}  // namespace host

#endif  // FBCONVERT_HOST_FOLDER_LOCK_H_
