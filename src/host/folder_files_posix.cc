/*
 * Lists the names in a folder with opendir and readdir, asking the file system about an entry only
 * when its reported type does not settle whether it is a folder.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/folder_files.h"
#include "host/io_error.h"

namespace host {

FolderListing list_files(const std::string& host_dir, std::vector<std::string>& names,
                         std::string& reason) {
  names.clear();
  DIR* dir = ::opendir(host_dir.c_str());
  if (dir == nullptr) {
    const int error = errno;
    reason = SystemError::c_library(error).text();
    return error == ENOENT ? FolderListing::kMissing : FolderListing::kFailed;
  }
  // A null from readdir means either the end or an error, and only errno tells which, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // The kind comes with the entry on most file systems; only where it does not is the
    // name looked up, never opened.
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      // Flag 0 follows links: one to a folder is left out, a dangling one fails here and stays
      // listed.
      folder = ::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (!folder) names.emplace_back(name, std::strlen(name));
    errno = 0;
  }
  // Saved first, as closedir may change errno.
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    names.clear();
    reason = SystemError::c_library(error).text();
    return FolderListing::kFailed;
  }
  return FolderListing::kListed;
}

}  // namespace host
