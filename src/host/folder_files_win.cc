/*
 * Lists the names in a folder by searching it for every entry with the ANSI find calls. When the
 * search cannot start, the folder's attributes decide between missing, empty and failed.
 */
#include <windows.h>

#include "host/folder_files.h"
#include "host/io_error.h"

namespace host {

FolderListing list_files(const std::string& host_dir, std::vector<std::string>& names,
                         std::string& reason) {
  names.clear();
  std::string pattern = host_dir;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    // Saved before GetFileAttributesA can overwrite it.
    DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesA(host_dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      reason = SystemError::system(error).text();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                 ? FolderListing::kMissing
                 : FolderListing::kFailed;
    }
    // The root of a drive without a file in it lists nothing at all.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && error == ERROR_FILE_NOT_FOUND) {
      return FolderListing::kListed;
    }
    // The path names a file, so the reason is made to say that it is no directory.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) error = ERROR_DIRECTORY;
    reason = SystemError::system(error).text();
    return FolderListing::kFailed;
  }
  do {
    // This also drops the "." and ".." entries.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      names.emplace_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) {
    names.clear();
    reason = SystemError::system(error).text();
    return FolderListing::kFailed;
  }
  return FolderListing::kListed;
}

}  // namespace host
