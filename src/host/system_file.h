#ifndef FBCONVERT_HOST_SYSTEM_FILE_H_
#define FBCONVERT_HOST_SYSTEM_FILE_H_

// The host's own file calls, on a plain descriptor: no stream object is allocated per
// open file. Each call returns -1 with errno set when it fails.

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host::system_file {

enum class Open { kRead, kCreate, kAppend };

/// Returns a descriptor for `path`, opened in binary mode as `how` asks.
inline int open(const char* path, Open how) {
#ifdef _WIN32
  int flags = _O_BINARY | (how == Open::kRead     ? _O_RDONLY
                           : how == Open::kCreate ? _O_WRONLY | _O_CREAT | _O_TRUNC
                                                  : _O_WRONLY | _O_CREAT | _O_APPEND);
  return ::_open(path, flags, _S_IREAD | _S_IWRITE);
#else
  // Reading never waits at the open: a named pipe in the file base is found out below.
  int flags = O_CLOEXEC | (how == Open::kRead     ? O_RDONLY | O_NONBLOCK
                           : how == Open::kCreate ? O_WRONLY | O_CREAT | O_TRUNC
                                                  : O_WRONLY | O_CREAT | O_APPEND);
  return ::open(path, flags, 0666);
#endif
}

/// Returns whether `fd` is a pipe, socket or device: a stream that may never end, not a
/// file of a file base.
inline bool is_stream(int fd) {
#ifdef _WIN32
  (void)fd;
  return false;
#else
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode);
#endif
}

/// Reads up to `n` bytes at byte `offset`; returns the count, 0 at the end of the file.
inline int64_t read_at(int fd, void* dst, size_t n, uint64_t offset) {
#ifdef _WIN32
  if (::_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return ::_read(fd, dst, static_cast<unsigned>(n > 1u << 30 ? 1u << 30 : n));
#else
  return ::pread(fd, dst, n, static_cast<off_t>(offset));
#endif
}

/// Writes up to `n` bytes; returns the count written.
inline int64_t write(int fd, const void* src, size_t n) {
#ifdef _WIN32
  return ::_write(fd, src, static_cast<unsigned>(n > 1u << 30 ? 1u << 30 : n));
#else
  return ::write(fd, src, n);
#endif
}

/// Closes the descriptor; returns 0 or -1.
inline int close(int fd) {
#ifdef _WIN32
  return ::_close(fd);
#else
  return ::close(fd);
#endif
}

}  // namespace host::system_file

#endif  // FBCONVERT_HOST_SYSTEM_FILE_H_
