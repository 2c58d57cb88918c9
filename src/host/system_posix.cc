// The system calls of system.h on POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#endif
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/system.h"

namespace host::sys {
namespace {

// Returns errno, the error of the call that just failed.
SystemError failed() { return SystemError::c_library(errno); }

// Sets `id` (and `links`, when given) for the file `name` in the folder `folder` as
// fstatat with `flags` finds it (AT_EMPTY_PATH with "": the open file `folder`). On Linux
// the time the file was made is taken with its number, where the file system keeps it.
SystemError identify_at(int folder, const char* name, int flags, FileId& id, uint64_t* links) {
#if defined(__linux__)
  struct statx st {};
  if (::statx(folder, name, flags, STATX_INO | STATX_NLINK | STATX_BTIME, &st) != 0) {
    return failed();
  }
  id = {static_cast<uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor)), st.stx_ino, 0};
  if ((st.stx_mask & STATX_BTIME) != 0) {
    id.born = static_cast<uint64_t>(st.stx_btime.tv_sec) * 1000000000u + st.stx_btime.tv_nsec;
  }
  if (links != nullptr) *links = st.stx_nlink;
#else
  struct stat st {};
  if (::fstatat(folder, name, &st, flags) != 0) return failed();
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 0};
  if (links != nullptr) *links = static_cast<uint64_t>(st.st_nlink);
#endif
  return SystemError();
}

// Sets `id` as identify_made() gives it for the file `name` in the folder `folder` (flags
// as for identify_at, AT_SYMLINK_NOFOLLOW left out): from the handle the file system knows
// the file by where it gives one, else as identify_at finds it. No lock and no allocation,
// so that an interrupt handler may call it.
SystemError identify_made_at(int folder, const char* name, int flags, FileId& id) {
#if defined(__linux__)
  alignas(struct file_handle) unsigned char room[sizeof(struct file_handle) + MAX_HANDLE_SZ];
  struct file_handle* handle = new (room) file_handle;
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  // A link's own handle: name_to_handle_at follows a link only when asked to.
  if (::name_to_handle_at(folder, name, handle, &mount, flags & AT_EMPTY_PATH) == 0) {
    uint64_t digest = 14695981039346656037u;  // FNV-1a over the handle's kind and bytes
    const auto mix = [&digest](unsigned char byte) { digest = (digest ^ byte) * 1099511628211u; };
    for (int shift = 0; shift < 32; shift += 8)
      mix(static_cast<unsigned char>(handle->handle_type >> shift));
    // The handle's bytes follow its header in `room`: read from there, not through the
    // zero-length array, which an optimising build takes for an access out of bounds.
    const unsigned char* const bytes = room + offsetof(struct file_handle, f_handle);
    for (unsigned i = 0; i < handle->handle_bytes; ++i) mix(bytes[i]);
    id = {static_cast<uint64_t>(static_cast<unsigned>(mount)), 0, 0, digest | 1};
    return SystemError();
  }
  // A file system that gives no handles, a kernel without the call, and a system call
  // filter that refuses it (a container's: EPERM, or EACCES, which a path out of reach
  // gives there too) leave the number and the time the file was made. Each refuses every
  // file alike, so that no file is known one way at its making and the other later.
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EOVERFLOW && errno != EPERM &&
      errno != EACCES) {
    return failed();
  }
#endif
  return identify_at(folder, name, flags | AT_SYMLINK_NOFOLLOW, id, nullptr);
}

// Opens the folder `path`, calls `sync` on it and closes it.
SystemError sync_through_folder(const char* path, int (*sync)(int)) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed();
  const int synced = sync(fd);
  const SystemError error = synced != 0 ? failed() : SystemError();
  ::close(fd);
  return error;
}

constexpr int kMaxLinks = 40;  // as Linux follows them on one path

Kind kind_of(mode_t mode) {
  return S_ISREG(mode)   ? Kind::kFile
         : S_ISDIR(mode) ? Kind::kFolder
         : S_ISLNK(mode) ? Kind::kLink
                         : Kind::kOther;
}

}  // namespace

SystemError open(const char* path, Open how, int& fd) {
  // Reading never waits at the open: a named pipe in the file base is found out later.
  const int flags = O_CLOEXEC | (how == Open::kRead     ? O_RDONLY | O_NONBLOCK
                                 : how == Open::kCreate ? O_WRONLY | O_CREAT | O_TRUNC
                                                        : O_WRONLY | O_CREAT | O_APPEND);
  // Writing does not wait at the open either: a named pipe without a reader fails at once
  // (ENXIO) instead of holding the run. Once open, writes wait as ever.
  fd = ::open(path, how == Open::kRead ? flags : flags | O_NONBLOCK, 0666);
  if (fd < 0) return failed();
  if (how != Open::kRead) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return SystemError();
}

SystemError open_existing(const char* path, bool append, int& fd) {
  // As open() writes: no wait at the open of a named pipe.
  fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (append ? O_APPEND : 0));
  if (fd < 0) return failed();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return SystemError();
}

SystemError empty_file(int fd) {
  int result;
  do {
    result = ::ftruncate(fd, 0);
  } while (result != 0 && errno == EINTR);
  return result != 0 ? failed() : SystemError();
}

bool is_stream(int fd, uint64_t& size) {
  size = 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode)) {
    return true;
  }
  size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return false;
}

SystemError read_at(int fd, void* dst, size_t n, uint64_t offset, size_t& got) {
  ssize_t read;
  do {
    read = ::pread(fd, dst, n, static_cast<off_t>(offset));
  } while (read < 0 && errno == EINTR);
  if (read < 0) return failed();
  got = static_cast<size_t>(read);
  return SystemError();
}

SystemError write_all(int fd, const void* src, size_t n) {
  const char* p = static_cast<const char*>(src);
  while (n > 0) {
    const ssize_t wrote = ::write(fd, p, n);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote == 0) return SystemError::c_library(ENOSPC);
    if (wrote < 0) return failed();
    p += wrote;
    n -= static_cast<size_t>(wrote);
  }
  return SystemError();
}

SystemError close(int fd) { return ::close(fd) != 0 ? failed() : SystemError(); }

SystemError identify(const char* path, FileId& id, uint64_t& links) {
  return identify_at(AT_FDCWD, path, 0, id, &links);
}

SystemError identify(int fd, FileId& id) { return identify_at(fd, "", AT_EMPTY_PATH, id, nullptr); }

SystemError identify_made(int fd, FileId& id) {
  return identify_made_at(fd, "", AT_EMPTY_PATH, id);
}

SystemError identify_made_in(int folder, const char* name, FileId& id) {
  return identify_made_at(folder >= 0 ? folder : AT_FDCWD, name, 0, id);
}

#if defined(__linux__)
// Sets `path` to the path the system names the open `fd` by (its link in /proc), every
// link of the path it was opened by resolved: one call, where realpath() reads each
// component of the path in turn. Returns false where that name is no path to the file as
// it is now (removed, or out of this process's reach), and when /proc is not there.
bool descriptor_path(int fd, std::string& path) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char text[4096];
  const ssize_t n = ::readlink(link, text, sizeof text);
  if (n <= 0 || static_cast<size_t>(n) == sizeof text || text[0] != '/') return false;
  const std::string_view name(text, static_cast<size_t>(n));
  if (name.ends_with(" (deleted)")) return false;
  path.assign(name);
  return true;
}
#endif

SystemError file_path_of(int fd, std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed();
  if (!S_ISREG(st.st_mode)) return SystemError::c_library(EINVAL);
#if defined(__linux__)
  if (descriptor_path(fd, path)) return SystemError();
  return real_path(("/proc/self/fd/" + std::to_string(fd)).c_str(), path);
#else
  (void)path;
  return SystemError::c_library(ENOSYS);
#endif
}

bool is_disk_file(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

SystemError real_path(const char* path, std::string& real) {
#if defined(__linux__)
  // The path opened (for its name alone: no device or pipe is opened for reading) and
  // named by its descriptor; realpath() where that gives no answer.
  const int fd = ::open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return failed();
  const bool named = descriptor_path(fd, real);
  ::close(fd);
  if (named) return SystemError();
#endif
  char* resolved = ::realpath(path, nullptr);
  if (resolved == nullptr) return failed();
  real = resolved;
  std::free(resolved);
  return SystemError();
}

const char kSeparator = '/';

bool is_separator(char c) { return c == '/'; }

bool is_not_found(const SystemError& error) {
  return error == SystemError::c_library(ENOENT) || error == SystemError::c_library(ENOTDIR);
}

std::FILE* text_stream(int fd) {
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

std::FILE* temporary_file() { return std::tmpfile(); }

size_t max_name_length(const char* folder) {
  const long n = ::pathconf(folder, _PC_NAME_MAX);
  return n > 0 ? static_cast<size_t>(n) : 255;  // the common limit when the system says none
}

size_t last_separator(std::string_view path) { return path.rfind('/'); }

std::string file_key(std::string_view path) { return std::string(path); }

void start_writeback(int fd) {
#if defined(__linux__)
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;                            // elsewhere the commit's wait writes the whole file
#endif
}

bool reserve_room(int fd, uint64_t n, uint64_t keep_free) {
#if defined(__linux__)
  struct statfs fs {};
  struct stat st {};
  if (::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0) return false;
  const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize);
  if (free < keep_free || free - keep_free < n) return false;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, static_cast<off_t>(n)) == 0) return true;
  // A refusal may have set part of the room aside (no space for the rest).
  give_back_room(fd);
  return false;
#else
  (void)fd, (void)n, (void)keep_free;  // elsewhere the blocks are allocated as written
  return false;
#endif
}

void take_room(int fd, uint64_t n) {
#if defined(__linux__)
  // The file is new and empty: its end is at 0. Room the system refuses is no failure:
  // the write allocates it, or meets the same refusal itself.
  ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(n));
#else
  (void)fd, (void)n;
#endif
}

void give_back_room(int fd) {
#if defined(__linux__)
  // Cutting a file at its own size frees the blocks past its end (ext4, tmpfs);
  // where a file system keeps them, they are room, never bytes of the file.
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  int result;
  do {
    result = ::ftruncate(fd, st.st_size);
  } while (result != 0 && errno == EINTR);
#else
  (void)fd;
#endif
}

SystemError status(const char* path, Kind& kind, unsigned& mode) {
  struct stat st {};
  if (::lstat(path, &st) != 0) {
    if (errno != ENOENT) return failed();
    kind = Kind::kMissing;
    return SystemError();
  }
  kind = kind_of(st.st_mode);
  mode = st.st_mode & 0777u;
  return SystemError();
}

SystemError follow_links(std::string& path, Kind& kind, unsigned& mode) {
  char text[4096];
  for (int hops = 0;; ++hops) {
    if (SystemError error = status(path.c_str(), kind, mode)) return error;
    if (kind != Kind::kLink) return SystemError();
    if (hops == kMaxLinks) return SystemError::c_library(ELOOP);
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    if (n < 0) return failed();
    if (static_cast<size_t>(n) == sizeof text) return SystemError::c_library(ENAMETOOLONG);
    const std::string_view link(text, static_cast<size_t>(n));
    if (link.starts_with('/')) {
      path.assign(link);
    } else {
      // A relative link is read from the folder that holds it.
      const size_t slash = path.rfind('/');
      path.erase(slash == std::string::npos ? 0 : slash + 1);
      path.append(link);
    }
  }
}

FolderListing list_folder_calling(const char* path, EntryKinds kinds,
                                  void (*each)(void* context, std::string_view name, Kind kind),
                                  void* context, SystemError& error) {
  DIR* dir = ::opendir(path[0] == '\0' ? "." : path);
  if (dir == nullptr) {
    error = failed();
    return errno == ENOENT ? FolderListing::kMissing : FolderListing::kFailed;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
      errno = 0;
      continue;
    }
    // The kind comes with the entry on most file systems; only where it does not (or
    // where a link's target is asked for) is the name looked up, never opened.
    Kind kind = Kind::kOther;
    if (kinds != EntryKinds::kNone) {
      const unsigned char type = entry->d_type;
      const bool follow = kinds == EntryKinds::kFollowed && type == DT_LNK;
      if (type == DT_UNKNOWN || follow) {
        struct stat st {};
        const int flags = kinds == EntryKinds::kFollowed ? 0 : AT_SYMLINK_NOFOLLOW;
        kind = ::fstatat(::dirfd(dir), name, &st, flags) == 0 ? kind_of(st.st_mode)
               : follow                                       ? Kind::kLink
                                                              : Kind::kOther;
      } else {
        kind = type == DT_REG   ? Kind::kFile
               : type == DT_DIR ? Kind::kFolder
               : type == DT_LNK ? Kind::kLink
                                : Kind::kOther;
      }
    }
    each(context, std::string_view(name, std::strlen(name)), kind);
    errno = 0;
  }
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) {
    error = SystemError::c_library(read_error);
    return FolderListing::kFailed;
  }
  return FolderListing::kListed;
}

SystemError folder_in_the_way() { return SystemError::c_library(EISDIR); }

SystemError name_taken() { return SystemError::c_library(EEXIST); }

SystemError check_can_create_in(const char* folder) {
  // The rights of the effective user, as the system checks them when a file is created.
  return ::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0 ? failed() : SystemError();
}

SystemError check_writable(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed();
  return close(fd);
}

SystemError check_may_write(const char* path) {
  if (::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0) return failed();
  unsigned mode = 0;
#if defined(__linux__) && defined(STATX_ATTR_APPEND) && defined(STATX_ATTR_IMMUTABLE)
  // A file that may only be added to, or not changed at all, refuses the write that
  // starts it anew as the rights do (chattr +a, +i), whoever the user.
  struct statx x {};
  constexpr uint64_t kFixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS, &x) == 0) {
    if ((x.stx_attributes_mask & x.stx_attributes & kFixed) != 0) {
      return SystemError::c_library(EPERM);
    }
    mode = x.stx_mode;
  }
#else
  struct stat st {};
  if (::stat(path, &st) == 0) mode = static_cast<unsigned>(st.st_mode);
#endif
  // A program running from the file keeps every writer out of it ("Text file busy"), as
  // the run finds when it opens the file for writing; only such an open tells it. So a
  // file that can be run (an execute bit set) is opened for writing as the run opens it,
  // which writes nothing and changes nothing, and no other file is.
  if ((mode & 0111u) != 0) return check_writable(path);
  return SystemError();
}

bool current_folder_removed() {
  // The folder stays the process's while it runs, but without a name once removed.
  struct stat st {};
  return ::stat(".", &st) == 0 && st.st_nlink == 0;
}

bool is_mount_point(const char* path) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
  struct statx x {};
  return ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &x) == 0 &&
         (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (x.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  (void)path;
  return false;  // elsewhere a file mounted from another device differs in its device
#endif
}

SystemError check_replaceable(const char* path, const char* folder) {
  struct stat file {};
  struct stat dir {};
  if (::lstat(path, &file) != 0) return failed();
  if (::stat(folder, &dir) != 0) return failed();
  // A mount point (a file mounted over another) cannot be renamed over.
  if (file.st_dev != dir.st_dev || is_mount_point(path)) return SystemError::c_library(EBUSY);
  // In a sticky folder only the file's owner, the folder's owner or a privileged user
  // may replace a file.
  const uid_t me = ::geteuid();
  if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me && dir.st_uid != me) {
    return SystemError::c_library(EPERM);
  }
  return SystemError();
}

SystemError create_new(const char* path, int& fd) {
  fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  return fd < 0 ? failed() : SystemError();
}

SystemError set_mode(int fd, unsigned mode) {
  return ::fchmod(fd, static_cast<mode_t>(mode)) != 0 ? failed() : SystemError();
}

SystemError link(const char* path, const char* name) {
  return ::link(path, name) != 0 ? failed() : SystemError();
}

namespace {

// Returns whether the open file `fd` is the one `path` names (not following a link).
bool names(const char* path, int fd) {
  struct stat by_fd {};
  struct stat by_path {};
  return ::fstat(fd, &by_fd) == 0 && ::lstat(path, &by_path) == 0 &&
         by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

// Takes the lock `operation` (LOCK_EX or LOCK_SH) of the open file `fd` without waiting,
// again when a signal interrupts it; errno says why it did not.
bool lock_now(int fd, int operation) {
  int locked;
  do {
    locked = ::flock(fd, operation | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

// Takes the lock of the open file `fd` without waiting and checks that `path` still names
// it: EBUSY when another holds the lock, ENOENT when the name went or names another file.
SystemError lock_named(const char* path, int fd) {
  if (!lock_now(fd, LOCK_EX)) return SystemError::c_library(errno == EWOULDBLOCK ? EBUSY : errno);
  if (!names(path, fd)) return SystemError::c_library(ENOENT);
  return SystemError();
}

}  // namespace

SystemError hold(const char* path, int fd, int& holder) {
  // The lock belongs to the open file, so it lasts while either descriptor is open.
  holder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (holder < 0) return failed();
  // A remover that took the lock first removes the file; one that took it and let go
  // before has removed it already.
  SystemError error = lock_named(path, holder);
  if (error) {
    ::close(holder);
    holder = -1;
  }
  return error;
}

SystemError remove_unheld(const char* path) {
  int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES)
    fd = ::open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed();
  // Holding the lock, the name is removed only while it still names the file locked.
  SystemError error = lock_named(path, fd);
  if (!error && ::unlink(path) != 0) error = failed();
  ::close(fd);
  return error;
}

SystemError probe_replace(const char*) { return SystemError(); }  // nothing holds a file here

bool may_pass(const SystemError& error) { return error == SystemError::c_library(EBUSY); }

// No sharing refuses an open here, but a program running from a file keeps every writer
// out of it while it runs ("Text file busy").
bool is_held(const SystemError& error) { return error == SystemError::c_library(ETXTBSY); }

bool is_out_of_descriptors(const SystemError& error) {
  return error == SystemError::c_library(EMFILE) || error == SystemError::c_library(ENFILE);
}

SystemError copy_owner(const char* from, int fd) {
  if (::geteuid() != 0) return SystemError();  // a new file is this user's, as it must be
  struct stat st {};
  if (::stat(from, &st) != 0) return failed();
  return ::fchown(fd, st.st_uid, st.st_gid) != 0 ? failed() : SystemError();
}

SystemError copy_times(const char* from, int fd) {
  struct stat st {};
  if (::stat(from, &st) != 0) return failed();
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  return ::futimens(fd, times) != 0 ? failed() : SystemError();
}

SystemError remove(const char* path) { return ::unlink(path) != 0 ? failed() : SystemError(); }

SystemError open_folder(const char* path, int& fd) {
  fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? failed() : SystemError();
}

// Only calls that an interrupt handler may make (name_to_handle_at, statx or fstatat,
// unlinkat): the name is looked at and removed in two steps, so a file put under it in
// between by another process would go, but only one put there within that instant. A file
// is known as identify_made() knows it, so that a new file given a removed one's number
// (and time) is not taken for it.
SystemError remove_own(int folder, const char* name, const char* path, const FileId& id) {
  FileId named;
  if (folder >= 0 && !identify_made_at(folder, name, 0, named) && named == id) {
    return ::unlinkat(folder, name, 0) != 0 ? failed() : SystemError();
  }
  if (!identify_made_at(AT_FDCWD, path, 0, named) && named == id) {
    return ::unlink(path) != 0 ? failed() : SystemError();
  }
  return SystemError::c_library(ENOENT);
}

SystemError remove_second_name(int folder, const char* name, const char* path, const char* twin,
                               const char* twin_path) {
  FileId named, other;
  if (folder >= 0 && !identify_at(folder, name, AT_SYMLINK_NOFOLLOW, named, nullptr) &&
      !identify_at(folder, twin, AT_SYMLINK_NOFOLLOW, other, nullptr) && named == other) {
    return ::unlinkat(folder, name, 0) != 0 ? failed() : SystemError();
  }
  if (!identify_at(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, named, nullptr) &&
      !identify_at(AT_FDCWD, twin_path, AT_SYMLINK_NOFOLLOW, other, nullptr) && named == other) {
    return ::unlink(path) != 0 ? failed() : SystemError();
  }
  return SystemError::c_library(ENOENT);
}

SystemError folder_path_of(int folder, std::string& path) {
#if defined(__linux__)
  char text[4096];
  const ssize_t n =
      ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), text, sizeof text);
  if (n < 0) return failed();
  if (static_cast<size_t>(n) == sizeof text) return SystemError::c_library(ENAMETOOLONG);
  const std::string_view named(text, static_cast<size_t>(n));
  // A folder removed since is named so, and has no path.
  if (!named.starts_with('/') || named.ends_with(" (deleted)")) {
    return SystemError::c_library(ENOENT);
  }
  path.assign(named);
  return SystemError();
#else
  (void)folder;
  (void)path;
  return SystemError::c_library(ENOSYS);
#endif
}

SystemError rename_over(const char* from, const char* to) {
  return std::rename(from, to) != 0 ? failed() : SystemError();
}

SystemError rename_in(int folder, const char* from, const char* to, const char* from_path,
                      const char* to_path) {
  if (folder < 0) return rename_over(from_path, to_path);
  return ::renameat(folder, from, folder, to) != 0 ? failed() : SystemError();
}

SystemError sync_data(int fd) {
#if defined(__linux__)
  return ::fdatasync(fd) != 0 ? failed() : SystemError();
#else
  return ::fsync(fd) != 0 ? failed() : SystemError();
#endif
}

SystemError duplicate(int fd, int& copy) {
  copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return copy < 0 ? failed() : SystemError();
}

SystemError sync_folder(const char* path) { return sync_through_folder(path, ::fsync); }

SystemError sync_open_folder(int fd) { return ::fsync(fd) != 0 ? failed() : SystemError(); }

bool syncs_in_rename() { return false; }

namespace {

// Never followed, never waited on: a link, a named pipe or a device is no lock file.
constexpr int kLockOpen = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Returns what the failed open of a lock file, with errno `error`, found: a folder or a
// link in its place (EISDIR, ELOOP under O_NOFOLLOW) is not a regular file.
Lock open_failed(int error, SystemError& why) {
  if (error == EISDIR || error == ELOOP) return Lock::kNotAFile;
  why = SystemError::c_library(error);
  return Lock::kFailed;
}

// Takes the lock `operation` (LOCK_EX or LOCK_SH) of the open lock file `fd` without
// waiting, again when a signal interrupts it; closes `fd` unless it did.
Lock lock_open_file(int fd, int operation, SystemError& error) {
  struct stat st {};
  Lock lock = Lock::kTaken;
  if (::fstat(fd, &st) != 0) {
    error = failed();
    lock = Lock::kFailed;
  } else if (!S_ISREG(st.st_mode)) {
    lock = Lock::kNotAFile;
  } else {
    if (lock_now(fd, operation)) return Lock::kTaken;
    error = failed();
    lock = errno == EWOULDBLOCK ? Lock::kBusy : Lock::kFailed;
  }
  ::close(fd);
  return lock;
}

}  // namespace

Lock take_lock(const char* path, int& fd, SystemError& error) {
  fd = ::open(path, O_RDWR | O_CREAT | kLockOpen, 0666);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // Another user's lock file, or a folder that may not be written: flock works as well
    // through a descriptor for reading.
    fd = ::open(path, O_RDONLY | kLockOpen);
    if (fd < 0 && errno == ENOENT) return Lock::kNoLock;  // and none can be made
  }
  if (fd < 0 && errno == ENOTDIR) return Lock::kNoLock;  // the "folder" is a file
  if (fd < 0) return open_failed(errno, error);
  const Lock lock = lock_open_file(fd, LOCK_EX, error);
  if (lock != Lock::kTaken) fd = -1;
  return lock;
}

Lock test_lock(const char* path, SystemError& error) {
  const int fd = ::open(path, O_RDONLY | kLockOpen);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Lock::kTaken;  // no run has locked it
    return open_failed(errno, error);
  }
  const Lock lock = lock_open_file(fd, LOCK_SH, error);
  if (lock == Lock::kTaken) ::close(fd);  // lets the shared lock go at once
  return lock;
}

bool fill_when_closed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free descriptor: this one, as those below it are open by now.
  const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (null >= 0 && null != fd) {
    ::dup2(null, fd);
    ::close(null);
  }
  return true;
}

Screen screen_of(std::FILE* out) {
  return ::isatty(::fileno(out)) ? Screen::kTerminal : Screen::kNone;
}

void clear_console(std::FILE*) {}  // a terminal is cleared by its escape sequence

namespace {

// Every signal that would end the process without a core dump, and SIGQUIT: an alarm, a
// user's signal or a CPU limit ends a run as an interrupt does, with nothing changed.
constexpr int kInterrupts[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                               SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

bool (*g_handler)(int) = nullptr;
int g_holds = 0;    // hold_interrupts() not yet released
sigset_t g_unheld;  // the signal mask before the first of them

extern "C" void on_interrupt(int signal) { g_handler(signal); }

sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kInterrupts) sigaddset(&set, signal);
  return set;
}

}  // namespace

void handle_interrupts(bool (*handler)(int signal)) {
  g_handler = handler;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  action.sa_mask = interrupt_set();  // one at a time
  // An interrupt only noted (during the commit's renames and after) lets a write it came
  // in go on: a console waiting for its reader must not fail for it.
  action.sa_flags = SA_RESTART;
  for (int signal : kInterrupts) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);  // as nohup left it
  }
}

void hold_interrupts() {
  if (g_holds++ > 0) return;
  const sigset_t set = interrupt_set();
  sigprocmask(SIG_BLOCK, &set, &g_unheld);
}

void release_interrupts() {
  if (--g_holds == 0) sigprocmask(SIG_SETMASK, &g_unheld, nullptr);
}

const bool kInterruptsOnTheirOwnThread = false;

void write_error_line_now(std::string_view text) {
  struct iovec parts[] = {{const_cast<char*>(text.data()), text.size()},
                          {const_cast<char*>("\n"), 1}};
  ssize_t ignored = ::writev(STDERR_FILENO, parts, 2);
  (void)ignored;
}

void end_now(int status) { ::_exit(status); }

void ignore_write_signals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);  // a write past the file size limit fails with EFBIG
}

bool host_text_to_utf8(std::string_view, std::string&) { return false; }

size_t processor_count() {
#if defined(__linux__)
  // The processors of this process's affinity, in one call: the C library's count of the
  // processors online reads a file of the system's, which costs a run as much as dozens
  // of calls, and counts those a restricted process may not use.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<size_t>(CPU_COUNT(&set));
  }
#endif
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);  // more than the set holds, or elsewhere
  return n > 0 ? static_cast<size_t>(n) : 1;
}

const bool kWindows = false;

SystemError last_stream_error() { return SystemError::c_library(errno != 0 ? errno : EIO); }

std::string system_words(unsigned long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace host::sys
