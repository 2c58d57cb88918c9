// The file calls of system_file.h on Windows, through the system's own API: a folder opens
// (so that reading it can be refused like a device), errors keep the system's code and
// words, and reads at an offset leave no shared position behind.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "host/system_file.h"

namespace host::system_file::win {
namespace {

thread_local DWORD last_error = ERROR_SUCCESS;

// Keeps the system's error of the call that just failed; returns -1.
int failed(DWORD error = GetLastError()) {
  last_error = error;
  errno = EIO;
  return -1;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

int open(const char* path, Open how) {
  DWORD access = how == Open::kRead     ? GENERIC_READ
                 : how == Open::kCreate ? GENERIC_WRITE
                                        : FILE_APPEND_DATA | SYNCHRONIZE;
  DWORD disposition = how == Open::kRead     ? OPEN_EXISTING
                      : how == Open::kCreate ? CREATE_ALWAYS
                                             : OPEN_ALWAYS;
  // Backup semantics let a folder open, so that its first read is refused as on Linux.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (how == Open::kRead ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h),
                           _O_BINARY | (how == Open::kRead     ? _O_RDONLY
                                        : how == Open::kCreate ? _O_WRONLY
                                                               : _O_WRONLY | _O_APPEND));
  if (fd < 0) {
    CloseHandle(h);
    return failed(ERROR_TOO_MANY_OPEN_FILES);
  }
  return fd;
}

bool is_stream(int fd) {
  HANDLE h = handle_of(fd);
  if (GetFileType(h) != FILE_TYPE_DISK) return true;  // a device, a pipe, a console
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int64_t read_at(int fd, void* dst, size_t n, uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(n > 1u << 30 ? 1u << 30 : n);
  if (!ReadFile(handle_of(fd), dst, want, &got, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return failed();
  }
  return got;
}

int64_t write(int fd, const void* src, size_t n) {
  DWORD wrote = 0;
  DWORD want = static_cast<DWORD>(n > 1u << 30 ? 1u << 30 : n);
  if (!WriteFile(handle_of(fd), src, want, &wrote, nullptr)) return failed();
  return wrote;
}

int close(int fd) {
  // The system's handle closes with the descriptor.
  if (_close(fd) != 0) return failed();
  return 0;
}

std::string words(unsigned long error) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out(text != nullptr ? text : "", n);
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' '))
    out.pop_back();
  if (out.empty()) out = "Windows error " + std::to_string(error);
  return out;
}

std::string failure_text() { return words(last_error); }

}  // namespace host::system_file::win
