// Folder locks on Windows: the lock file opened without sharing, which the system lets go
// when the handle closes, at the latest when the process ends.

#include <windows.h>

#include "host/folder_lock.h"

namespace host {

FolderLocks::~FolderLocks() {
  for (const Held& h : held_) CloseHandle(reinterpret_cast<HANDLE>(h.handle));
}

bool FolderLocks::take(Result& result, intptr_t& handle) {
  // Hidden: a leading dot hides nothing on Windows.
  HANDLE h = CreateFileA(result.lock_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (error == ERROR_ACCESS_DENIED) {
    // A read-only lock file, another user's, or a folder that may not be written: a
    // handle for reading without sharing locks the folder as well.
    h = CreateFileA(result.lock_path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_FILE_NOT_FOUND) {
      // No lock file, and none can be made: no run can lock the folder, nor write in it.
      result.outcome = Result::Outcome::kNoLock;
      return false;
    }
  }
  if (error == ERROR_SHARING_VIOLATION) {
    result.outcome = Result::Outcome::kBusy;
    return false;
  }
  if (error == ERROR_PATH_NOT_FOUND) {
    result.outcome = Result::Outcome::kNoLock;  // no such folder
    return false;
  }
  if (error != ERROR_SUCCESS) {
    result.reason = SystemError::system(error).text();
    return false;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    result.reason = "Not a regular file";
    return false;
  }
  handle = reinterpret_cast<intptr_t>(h);
  return true;
}

FolderLocks::Result FolderLocks::test(const std::string& folder) {
  Result result;
  result.lock_path = lock_path_in(folder);
  HANDLE h = CreateFileA(result.lock_path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      result.outcome = Result::Outcome::kHeld;  // no run has locked it yet, nor can
    } else if (error == ERROR_SHARING_VIOLATION) {
      result.outcome = Result::Outcome::kBusy;
    } else {
      result.reason = SystemError::system(error).text();
    }
    return result;
  }
  const bool file = GetFileType(h) == FILE_TYPE_DISK;
  CloseHandle(h);
  if (!file) {
    result.reason = "Not a regular file";
    return result;
  }
  result.outcome = Result::Outcome::kHeld;
  return result;
}

}  // namespace host
