/*
 * Supplies the text a test expects in an error message, taken from the running system instead of
 * being written into the test. On Windows a failure is mapped to a system error code and looked up
 * with FormatMessageA; elsewhere it is mapped to an errno value for strerror. The root path helper
 * differs between the two only in its separator.
 */
#include "testing/system_words.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace testing_support {

#ifdef _WIN32

namespace {

std::string words_of(DWORD error) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // When the lookup fails, text stays null and n is 0, which gives an empty string. Otherwise the
  // system allocated the buffer, and LocalFree must release it after the copy.
  std::string words(text != nullptr ? text : "", n);
  if (text != nullptr) LocalFree(text);
  // System messages end in a line break, which would not match words quoted inside a longer line.
  while (!words.empty() && (words.back() == '\r' || words.back() == '\n' || words.back() == ' '))
    words.pop_back();
  return words;
}

}  // namespace

std::string system_words(Failure failure) {
  switch (failure) {
    case Failure::kNoFile:
      return words_of(ERROR_FILE_NOT_FOUND);
    case Failure::kNoFolder:
      return words_of(ERROR_PATH_NOT_FOUND);
    case Failure::kDiskFull:
      return words_of(ERROR_DISK_FULL);
    case Failure::kFolderWrite:
      return words_of(ERROR_ACCESS_DENIED);
    case Failure::kFolderRead:
      return "Not a regular file";  // a folder is refused as a device is
    case Failure::kNoReader:
      return words_of(ERROR_NO_DATA);
    case Failure::kReadOnly:
      return words_of(ERROR_ACCESS_DENIED);
  }
  return {};
}

std::string root_path(const std::string& name) { return "\\" + name; }

#else

std::string system_words(Failure failure) {
  switch (failure) {
    case Failure::kNoFile:
    case Failure::kNoFolder:
      // POSIX reports ENOENT for both, where Windows has separate codes for a missing file and a
      // missing folder.
      return std::strerror(ENOENT);
    case Failure::kDiskFull:
      return std::strerror(ENOSPC);
    case Failure::kFolderWrite:
    case Failure::kFolderRead:
      return std::strerror(EISDIR);
    case Failure::kNoReader:
      return std::strerror(EPIPE);
    case Failure::kReadOnly:
      return std::strerror(EACCES);
  }
  return {};
}

std::string root_path(const std::string& name) { return "/" + name; }

#endif

}  // namespace testing_support
