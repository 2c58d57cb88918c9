#ifndef FBCONVERT_HOST_SYSTEM_FILE_H_
#define FBCONVERT_HOST_SYSTEM_FILE_H_

// The host's own file calls, on a plain descriptor: no stream object is allocated per
// open file. Each call returns -1 when it fails, and failure_text() then says why.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
/// errno values from kSystemErrors up carry the system's own error code (errno minus
/// kSystemErrors), set by the calls below; error_text() gives the system's words for them.
inline constexpr int kSystemErrors = 0x10000;

enum class Kind;

// The Win32 calls behind the functions below (system_file_win.cc). A descriptor is the C
// runtime's wrapping of the system's file handle.
namespace win {
int open(const char* path, Open how);
bool is_stream(int fd);
int64_t read_at(int fd, void* dst, size_t n, uint64_t offset);
int64_t write(int fd, const void* src, size_t n);
int close(int fd);
int status(const char* path, Kind& kind, unsigned& mode);
int check_writable(const char* path);
int create_new(const char* path);
int set_mode(int fd, unsigned mode);
int remove(const char* path);
int rename_over(const char* from, const char* to);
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

/// Writes all `n` bytes, again after an interrupted call; returns 0, or -1 when a write
/// fails (with ENOSPC when the system takes no byte).
inline int write_all(int fd, const void* src, size_t n) {
  const char* p = static_cast<const char*>(src);
  while (n > 0) {
    const int64_t wrote = write(fd, p, n);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote == 0) errno = ENOSPC;
    if (wrote <= 0) return -1;
    p += wrote;
    n -= static_cast<size_t>(wrote);
  }
  return 0;
}

/// Closes the descriptor; returns 0 or -1.
inline int close(int fd) {
#ifdef _WIN32
  return win::close(fd);
#else
  return ::close(fd);
#endif
}

// The calls below serve the staging of outputs.

/// Starts writing what is kept in memory of the file `fd` to the disk, without waiting
/// for it; a hint only, so a failure is not reported (the commit's wait reports it).
inline void start_writeback(int fd) {
#if defined(__linux__)
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;  // elsewhere the commit's wait writes the whole file
#endif
}

/// The error of writing a file where a folder of that name is.
#ifdef _WIN32
inline constexpr int kIsFolder = kSystemErrors + 5;  // access denied, as a direct open says
#else
inline constexpr int kIsFolder = EISDIR;
#endif

/// What a path names, without following a symbolic link at its end.
enum class Kind { kMissing, kFile, kFolder, kLink, kOther };

/// Sets `kind` and `mode` (the permission bits; on Windows the file attributes) for
/// `path`; a path whose last component does not exist is kMissing. Windows gives no
/// kLink: the system's links are files there. Returns 0 or -1.
inline int status(const char* path, Kind& kind, unsigned& mode) {
#ifdef _WIN32
  return win::status(path, kind, mode);
#else
  struct stat st {};
  if (::lstat(path, &st) != 0) {
    if (errno != ENOENT) return -1;
    kind = Kind::kMissing;
    return 0;
  }
  kind = S_ISREG(st.st_mode) ? Kind::kFile
         : S_ISDIR(st.st_mode) ? Kind::kFolder
         : S_ISLNK(st.st_mode) ? Kind::kLink
                               : Kind::kOther;
  mode = st.st_mode & 0777u;
  return 0;
#endif
}

/// Sets `target` to the text of the symbolic link `path`. Returns 0 or -1.
inline int link_target(const char* path, std::string& target) {
#ifdef _WIN32
  (void)path;
  (void)target;
  errno = ENOSYS;  // status() gives no link to follow
  return -1;
#else
  char text[4096];
  const ssize_t n = ::readlink(path, text, sizeof text);
  if (n < 0) return -1;
  if (static_cast<size_t>(n) == sizeof text) {
    errno = ENAMETOOLONG;
    return -1;
  }
  target.assign(text, static_cast<size_t>(n));
  return 0;
#endif
}

/// Returns 0 when the existing file `path` could be opened for writing, without changing
/// it; -1 otherwise.
inline int check_writable(const char* path) {
#ifdef _WIN32
  return win::check_writable(path);
#else
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  return fd < 0 ? -1 : ::close(fd);
#endif
}

/// Returns a descriptor for the new file `path`, created for writing; fails when any
/// file or link of that name exists.
inline int create_new(const char* path) {
#ifdef _WIN32
  return win::create_new(path);
#else
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#endif
}

/// Sets the permission bits (on Windows the attributes) of the open file `fd` to `mode`.
/// Returns 0 or -1.
inline int set_mode(int fd, unsigned mode) {
#ifdef _WIN32
  return win::set_mode(fd, mode);
#else
  return ::fchmod(fd, static_cast<mode_t>(mode));
#endif
}

/// Removes the name `path`. Returns 0 or -1.
inline int remove(const char* path) {
#ifdef _WIN32
  return win::remove(path);
#else
  return ::unlink(path);
#endif
}

/// Gives the file `from` the name `to` in one step, replacing the file `to` if there is
/// one: at every moment `to` names either the old file or the new one. Returns 0 or -1.
inline int rename_over(const char* from, const char* to) {
#ifdef _WIN32
  return win::rename_over(from, to);  // the system's replacing move, the file written first
#else
  return std::rename(from, to);
#endif
}

#ifndef _WIN32
/// Opens the folder `path`, calls `sync` on it and closes it; returns what `sync` returns,
/// or -1 when the folder cannot be opened.
inline int sync_through_folder(const char* path, int (*sync)(int)) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const int synced = sync(fd);
  ::close(fd);
  return synced;
}
#endif

/// Writes to the disk what is kept in memory of the files of the file system that holds
/// folder `path` (on Linux that file system alone, elsewhere every one). Returns 0 or -1.
inline int sync_files(const char* path) {
#if defined(_WIN32)
  (void)path;  // rename_over writes each file to the disk before it moves it
  return 0;
#elif defined(__linux__)
  return sync_through_folder(path, ::syncfs);
#else
  (void)path;
  ::sync();
  return 0;
#endif
}

/// Writes the entries of folder `path` to the disk, so that renames in it last through a
/// power cut. Returns 0 or -1.
inline int sync_folder(const char* path) {
#ifdef _WIN32
  (void)path;  // rename_over's move is written through to the disk
  return 0;
#else
  return sync_through_folder(path, ::fsync);
#endif
}

/// Returns the system's words for why the last call above failed.
std::string failure_text();

}  // namespace host::system_file

#endif  // FBCONVERT_HOST_SYSTEM_FILE_H_
