#ifndef FBCONVERT_HOST_SYSTEM_FILE_H_
#define FBCONVERT_HOST_SYSTEM_FILE_H_

// The host's own file calls, on a plain descriptor: no stream object is allocated per
// open file. Each call returns -1 when it fails, and failure_text() then says why.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host::system_file {

enum class Open { kRead, kCreate, kAppend };

#ifdef _WIN32
// The Win32 calls behind the functions below (system_file_win.cc). A descriptor is the C
// runtime's wrapping of the system's file handle. A failed call keeps the system's error
// for failure_text() and sets errno to EIO.
namespace win {
int open(const char* path, Open how);
bool is_stream(int fd);
int64_t read_at(int fd, void* dst, size_t n, uint64_t offset);
int64_t write(int fd, const void* src, size_t n);
int close(int fd);
std::string failure_text();
/// Returns the system's words for its error code `error`.
std::string words(unsigned long error);
}  // namespace win
#endif

/// Returns a descriptor for `path`, opened in binary mode as `how` asks.
inline int open(const char* path, Open how) {
#ifdef _WIN32
  return win::open(path, how);
#else
  // Reading never waits at the open: a named pipe in the file base is found out below.
  int flags = O_CLOEXEC | (how == Open::kRead     ? O_RDONLY | O_NONBLOCK
                           : how == Open::kCreate ? O_WRONLY | O_CREAT | O_TRUNC
                                                  : O_WRONLY | O_CREAT | O_APPEND);
  return ::open(path, flags, 0666);
#endif
}

/// Returns whether `fd` is a pipe, socket or device (on Windows also a folder): a stream
/// that may never end, not a file of a file base.
inline bool is_stream(int fd) {
#ifdef _WIN32
  return win::is_stream(fd);
#else
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode);
#endif
}

/// Reads up to `n` bytes at byte `offset`; returns the count, 0 at the end of the file.
inline int64_t read_at(int fd, void* dst, size_t n, uint64_t offset) {
#ifdef _WIN32
  return win::read_at(fd, dst, n, offset);
#else
  return ::pread(fd, dst, n, static_cast<off_t>(offset));
#endif
}

/// Writes up to `n` bytes; returns the count written.
inline int64_t write(int fd, const void* src, size_t n) {
#ifdef _WIN32
  return win::write(fd, src, n);
#else
  return ::write(fd, src, n);
#endif
}

/// Closes the descriptor; returns 0 or -1.
inline int close(int fd) {
#ifdef _WIN32
  return win::close(fd);
#else
  return ::close(fd);
#endif
}

/// Returns the system's words for why the last call above failed.
inline std::string failure_text() {
#ifdef _WIN32
  return win::failure_text();
#else
  return std::strerror(errno);
#endif
}

}  // namespace host::system_file

#endif  // FBCONVERT_HOST_SYSTEM_FILE_H_
