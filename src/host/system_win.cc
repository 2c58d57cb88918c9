// The system calls of system.h on Windows, through the system's own API: a folder opens
// (so that reading it can be refused like a device), errors keep the system's code and
// words, and reads at an offset leave no shared position behind.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/system.h"

namespace host::sys {
namespace {

// Returns the system's error of the call that just failed.
SystemError failed(DWORD error = GetLastError()) { return SystemError::system(error); }

// Sets `fd` to the C runtime's descriptor wrapping the handle `h`.
SystemError wrap(HANDLE h, int flags, int& fd) {
  fd = -1;
  if (h == INVALID_HANDLE_VALUE) return failed();
  fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | flags);
  if (fd < 0) {
    CloseHandle(h);
    return failed(ERROR_TOO_MANY_OPEN_FILES);
  }
  return SystemError();
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

SystemError open(const char* path, Open how, int& fd) {
  DWORD access = how == Open::kRead     ? GENERIC_READ
                 : how == Open::kCreate ? GENERIC_WRITE
                                        : FILE_APPEND_DATA | SYNCHRONIZE;
  // A file made anew is opened as it is and emptied: CREATE_ALWAYS refuses a hidden file
  // (a staged one) unless told its attributes.
  DWORD disposition = how == Open::kRead ? OPEN_EXISTING : OPEN_ALWAYS;
  // Backup semantics let a folder open, so that its first read is refused as on Linux.
  DWORD flags = FILE_ATTRIBUTE_NORMAL | (how == Open::kRead ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  HANDLE h = CreateFileA(path, access, kShareAll, nullptr, disposition, flags, nullptr);
  if (h != INVALID_HANDLE_VALUE && how == Open::kCreate && GetFileType(h) == FILE_TYPE_DISK &&
      !SetEndOfFile(h)) {
    const DWORD error = GetLastError();
    CloseHandle(h);
    fd = -1;
    return failed(error);
  }
  return wrap(h,
              how == Open::kRead     ? _O_RDONLY
              : how == Open::kCreate ? _O_WRONLY
                                     : _O_WRONLY | _O_APPEND,
              fd);
}

SystemError open_existing(const char* path, bool append, int& fd) {
  HANDLE h = CreateFileA(path, append ? FILE_APPEND_DATA | SYNCHRONIZE : GENERIC_WRITE, kShareAll,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return wrap(h, append ? _O_WRONLY | _O_APPEND : _O_WRONLY, fd);
}

SystemError empty_file(int fd) {
  HANDLE h = handle_of(fd);
  LARGE_INTEGER start{};
  if (h == INVALID_HANDLE_VALUE || !SetFilePointerEx(h, start, nullptr, FILE_BEGIN) ||
      !SetEndOfFile(h)) {
    return failed();
  }
  return SystemError();
}

bool is_stream(int fd, uint64_t& size) {
  size = 0;
  HANDLE h = handle_of(fd);
  if (GetFileType(h) != FILE_TYPE_DISK) return true;  // a device, a pipe, a console
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return false;
}

SystemError read_at(int fd, void* dst, size_t n, uint64_t offset, size_t& got) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  DWORD want = static_cast<DWORD>(n > 1u << 30 ? 1u << 30 : n);
  got = 0;
  if (!ReadFile(handle_of(fd), dst, want, &read, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return SystemError();
    return failed();
  }
  got = read;
  return SystemError();
}

SystemError write_all(int fd, const void* src, size_t n) {
  const char* p = static_cast<const char*>(src);
  while (n > 0) {
    DWORD wrote = 0;
    DWORD want = static_cast<DWORD>(n > 1u << 30 ? 1u << 30 : n);
    if (!WriteFile(handle_of(fd), p, want, &wrote, nullptr)) return failed();
    if (wrote == 0) return SystemError::c_library(ENOSPC);
    p += wrote;
    n -= wrote;
  }
  return SystemError();
}

SystemError close(int fd) {
  // The system's handle closes with the descriptor.
  if (_close(fd) != 0) return failed();
  return SystemError();
}

namespace {

// Opens what `path` names for its attributes only, folders included, sharing it fully.
HANDLE open_for_attributes(const char* path) {
  return CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                     nullptr);
}

FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, 0};
}

// Reads what the open `h` (INVALID_HANDLE_VALUE when its open failed) names and closes it.
SystemError info_then_close(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  if (h == INVALID_HANDLE_VALUE) return failed();
  const bool got = GetFileInformationByHandle(h, &info);
  const DWORD error = GetLastError();
  CloseHandle(h);
  return got ? SystemError() : failed(error);
}

}  // namespace

SystemError identify(const char* path, FileId& id, uint64_t& links) {
  BY_HANDLE_FILE_INFORMATION info;
  if (SystemError e = info_then_close(open_for_attributes(path), info)) return e;
  id = id_of(info);
  links = info.nNumberOfLinks;
  return SystemError();
}

SystemError identify(int fd, FileId& id) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return failed(ERROR_INVALID_HANDLE);
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return failed();
  id = id_of(info);
  return SystemError();
}

namespace {

// Sets `real` to the system's final path of the handle `h`, without its long-path prefix.
SystemError final_path(HANDLE h, std::string& real) {
  char text[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(h, text, sizeof text, FILE_NAME_NORMALIZED);
  if (n == 0) return failed();
  if (n >= sizeof text) return failed(ERROR_FILENAME_EXCED_RANGE);
  real.assign(text, n);
  // The system's own prefix for long paths: "\\?\C:\..." or "\\?\UNC\server\...".
  if (real.starts_with("\\\\?\\UNC\\")) {
    real.replace(0, 8, "\\\\");
  } else if (real.starts_with("\\\\?\\")) {
    real.erase(0, 4);
  }
  return SystemError();
}

}  // namespace

SystemError file_path_of(int fd, std::string& path) {
  HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) {
    return failed(ERROR_INVALID_HANDLE);
  }
  return final_path(h, path);
}

bool is_disk_file(int fd) {
  HANDLE h = handle_of(fd);
  return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
}

SystemError real_path(const char* path, std::string& real) {
  HANDLE h = open_for_attributes(path);
  if (h == INVALID_HANDLE_VALUE) return failed();
  const SystemError error = final_path(h, real);
  CloseHandle(h);
  return error;
}

const char kSeparator = '\\';

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_not_found(const SystemError& error) {
  return error == SystemError::system(ERROR_FILE_NOT_FOUND) ||
         error == SystemError::system(ERROR_PATH_NOT_FOUND) ||
         error == SystemError::c_library(ENOENT);
}

std::FILE* text_stream(int fd) {
  std::FILE* file = _setmode(fd, _O_TEXT) == -1 ? nullptr : _fdopen(fd, "w");
  if (file == nullptr) {
    const int error = errno;
    _close(fd);
    errno = error;
  }
  return file;
}

std::FILE* temporary_file() {
  // The C runtime's tmpfile makes its file in the root of the current drive, which a user
  // may not write to: this one goes to the user's temporary folder.
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n > MAX_PATH || GetTempFileNameA(folder, "fbc", 0, name) == 0) {
    errno = EACCES;
    return nullptr;
  }
  std::FILE* file = std::fopen(name, "w+bTD");  // T: kept in memory if it can be, D: removed
  if (file == nullptr) DeleteFileA(name);
  return file;
}

size_t max_name_length(const char*) { return MAX_PATH - 5; }  // 255: NTFS, FAT32's long names

size_t last_separator(std::string_view path) { return path.find_last_of("\\/"); }

std::string file_key(std::string_view path) {
  std::string key(path);
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

void start_writeback(int) {}  // rename_over writes each file to the disk before it moves it

// The blocks are allocated as the file is written.
bool reserve_room(int, uint64_t, uint64_t) { return false; }

void give_back_room(int) {}

void take_room(int, uint64_t) {}  // the blocks are allocated as written

std::string system_words(unsigned long error) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out(text != nullptr ? text : "", n);
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == ' '))
    out.pop_back();
  if (out.empty()) out = "Windows error " + std::to_string(error);
  return out;
}

SystemError status(const char* path, Kind& kind, unsigned& mode) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return failed();
    kind = Kind::kMissing;
    return SystemError();
  }
  mode = attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    kind = Kind::kFolder;
    return SystemError();
  }
  // A device (NUL, CON, a COM port) answers to a name in any folder: it is no file.
  HANDLE h =
      CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  kind = Kind::kFile;
  if (h != INVALID_HANDLE_VALUE) {
    if (GetFileType(h) != FILE_TYPE_DISK) kind = Kind::kOther;
    CloseHandle(h);
  }
  return SystemError();
}

SystemError follow_links(std::string& path, Kind& kind, unsigned& mode) {
  return status(path.c_str(), kind, mode);  // status() gives no link to follow
}

FolderListing list_folder_calling(const char* path, EntryKinds kinds,
                                  void (*each)(void* context, std::string_view name, Kind kind),
                                  void* context, SystemError& error) {
  std::string pattern = path;
  if (!pattern.empty() && !is_separator(pattern.back())) pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesA(path[0] == '\0' ? "." : path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      error = failed(code);
      return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? FolderListing::kMissing
                                                                          : FolderListing::kFailed;
    }
    // The root of a drive without a file in it lists nothing at all.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && code == ERROR_FILE_NOT_FOUND) {
      return FolderListing::kListed;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) code = ERROR_DIRECTORY;
    error = failed(code);
    return FolderListing::kFailed;
  }
  do {
    const char* name = found.cFileName;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    const Kind kind = kinds == EntryKinds::kNone                                 ? Kind::kOther
                      : (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kFolder
                                                                                 : Kind::kFile;
    each(context, name, kind);
  } while (FindNextFileA(find, &found));
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    error = failed(code);
    return FolderListing::kFailed;
  }
  return FolderListing::kListed;
}

// Access denied, as a direct open of a folder for writing says.
SystemError folder_in_the_way() { return SystemError::system(ERROR_ACCESS_DENIED); }

SystemError name_taken() { return SystemError::system(ERROR_FILE_EXISTS); }

SystemError check_can_create_in(const char* folder) {
  // The folder opened for the right to add a file to it, which the system checks as
  // creating one would.
  HANDLE h = CreateFileA(folder, FILE_ADD_FILE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Creating a file in a missing folder says the path is not found.
    return failed(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
  }
  CloseHandle(h);
  return SystemError();
}

SystemError check_may_write(const char* path) { return check_writable(path); }

SystemError check_writable(const char* path) {
  // Refused as Windows refuses to write a read-only file, also where the system would
  // let this user (wine run by root).
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return failed(ERROR_ACCESS_DENIED);
  }
  HANDLE h = CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  CloseHandle(h);
  return SystemError();
}

SystemError check_replaceable(const char*, const char*) { return SystemError(); }

bool is_mount_point(const char*) { return false; }

bool current_folder_removed() {
  return false;
}  // the system keeps a process's folder  // no file is mounted over another here

SystemError create_new(const char* path, int& fd) {
  // Shared for removal, so that an interrupt can remove it while it is written; hidden,
  // as a leading dot hides nothing here, until rename_over puts it in place.
  return wrap(CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_HIDDEN, nullptr),
              _O_WRONLY, fd);
}

SystemError set_mode(int fd, unsigned mode) {
  FILE_BASIC_INFO info{};                              // times left zero: unchanged
  info.FileAttributes = mode | FILE_ATTRIBUTE_HIDDEN;  // a staged file, hidden until renamed
  if (!SetFileInformationByHandle(handle_of(fd), FileBasicInfo, &info, sizeof info)) {
    return failed();
  }
  return SystemError();
}

SystemError link(const char* path, const char* name) {
  return CreateHardLinkA(name, path, nullptr) ? SystemError() : failed();
}

SystemError hold(const char* path, int fd, int& holder) {
  // A handle kept open is the hold: remove_unheld opens a file without sharing, which the
  // system refuses while any handle is open. This one shares removal, so that an
  // interrupt's removal and the replacing move still go.
  holder = -1;
  HANDLE h = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  BY_HANDLE_FILE_INFORMATION by_path;
  BY_HANDLE_FILE_INFORMATION by_fd;
  if (!GetFileInformationByHandle(h, &by_path) ||
      !GetFileInformationByHandle(handle_of(fd), &by_fd) || !(id_of(by_path) == id_of(by_fd))) {
    CloseHandle(h);
    return failed(ERROR_FILE_NOT_FOUND);
  }
  return wrap(h, _O_RDONLY, holder);
}

namespace {

// Removes the file open as `h`: that very file, whatever name its name is given meanwhile.
SystemError remove_opened(HANDLE h) {
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  const bool removed = SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
  const DWORD error = GetLastError();
  CloseHandle(h);
  return removed ? SystemError() : failed(error);
}

}  // namespace

SystemError remove_unheld(const char* path) {
  // Without sharing: refused while any other handle is open on the file.
  HANDLE h =
      CreateFileA(path, DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  return remove_opened(h);
}

SystemError probe_replace(const char* path) {
  // With delete access and no sharing at all: refused while any other program has the file
  // open, as the replacing move is, even one that shares it for removal.
  HANDLE h =
      CreateFileA(path, DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  CloseHandle(h);
  return SystemError();
}

bool may_pass(const SystemError& error) {
  return error == SystemError::system(ERROR_SHARING_VIOLATION) ||
         error == SystemError::system(ERROR_ACCESS_DENIED) ||
         error == SystemError::system(ERROR_LOCK_VIOLATION);
}

bool is_held(const SystemError& error) {
  return error == SystemError::system(ERROR_SHARING_VIOLATION) ||
         error == SystemError::system(ERROR_LOCK_VIOLATION);
}

bool is_out_of_descriptors(const SystemError& error) {
  // The C runtime's table of descriptors full (wrap), or the system's own limit.
  return error == SystemError::system(ERROR_TOO_MANY_OPEN_FILES) ||
         error == SystemError::c_library(EMFILE) || error == SystemError::c_library(ENFILE);
}

SystemError copy_owner(const char*, int) { return SystemError(); }  // the folder's rights apply

SystemError copy_times(const char* from, int fd) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(from, GetFileExInfoStandard, &data)) return failed();
  if (!SetFileTime(handle_of(fd), &data.ftCreationTime, &data.ftLastAccessTime,
                   &data.ftLastWriteTime)) {
    return failed();
  }
  return SystemError();
}

SystemError remove(const char* path) {
  if (DeleteFileA(path)) return SystemError();
  const DWORD error = GetLastError();
  // A read-only file (a killed run's staged file after an `attrib +r`, say) goes as it
  // would on POSIX, where the folder's rights decide: its attribute is cleared first,
  // through a handle that gives it back to any other name of the file (a hard link).
  const DWORD attributes = GetFileAttributesA(path);
  if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0 || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return failed(error);
  }
  HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed(error);
  BY_HANDLE_FILE_INFORMATION was;
  FILE_BASIC_INFO info{};  // times left zero: unchanged
  info.FileAttributes = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!GetFileInformationByHandle(h, &was) ||
      !SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info)) {
    CloseHandle(h);
    return failed(error);
  }
  const bool removed = DeleteFileA(path);
  const DWORD remove_error = GetLastError();
  if (!removed || was.nNumberOfLinks > 1) {
    info.FileAttributes = attributes;
    SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof info);
  }
  CloseHandle(h);
  return removed ? SystemError() : failed(remove_error);
}

SystemError open_folder(const char*, int& fd) {
  // A folder that holds a file a process has open is never moved: its path reaches it.
  fd = -1;
  return SystemError();
}

namespace {

// Opens the name `path` itself (a link too, not what it names) for removal, sharing it
// fully, and sets `id` to the file it names; INVALID_HANDLE_VALUE when it cannot.
HANDLE open_for_removal(const char* path, FileId& id) {
  HANDLE h = CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION info;
  if (h != INVALID_HANDLE_VALUE && !GetFileInformationByHandle(h, &info)) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  if (h != INVALID_HANDLE_VALUE) id = id_of(info);
  return h;
}

}  // namespace

SystemError identify_made(int fd, FileId& id) { return identify(fd, id); }

SystemError identify_made_in(int folder, const char* name, FileId& id) {
  if (folder >= 0) return failed(ERROR_NOT_SUPPORTED);  // no folder is open (open_folder)
  // The name itself, a link too, as remove_own() looks at it.
  BY_HANDLE_FILE_INFORMATION info;
  if (SystemError e = info_then_close(
          CreateFileA(name, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr),
          info)) {
    return e;
  }
  id = id_of(info);
  return SystemError();
}

// The file is opened by its path (the folders a run writes in are never moved while it
// holds their lock files open) and removed through that handle only when it is the file
// made: the test and the removal are on one file, with nothing in between.
SystemError remove_own(int, const char*, const char* path, const FileId& id) {
  FileId named;
  HANDLE h = open_for_removal(path, named);
  if (h == INVALID_HANDLE_VALUE) return failed();
  if (!(named == id)) {
    CloseHandle(h);
    return failed(ERROR_FILE_NOT_FOUND);
  }
  return remove_opened(h);
}

SystemError remove_second_name(int, const char*, const char* path, const char*,
                               const char* twin_path) {
  FileId named;
  HANDLE h = open_for_removal(path, named);
  if (h == INVALID_HANDLE_VALUE) return failed();
  FileId twin;
  uint64_t links = 0;
  if (identify(twin_path, twin, links) || !(named == twin)) {
    CloseHandle(h);
    return failed(ERROR_FILE_NOT_FOUND);
  }
  return remove_opened(h);
}

SystemError folder_path_of(int, std::string&) { return failed(ERROR_NOT_SUPPORTED); }

SystemError rename_over(const char* from, const char* to) {
  // The new content is on the disk before the name points to it.
  HANDLE h = CreateFileA(from, GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  const bool flushed = FlushFileBuffers(h);
  const DWORD error = GetLastError();
  CloseHandle(h);
  if (!flushed) return failed(error);
  // A staged file is hidden until now: in place it is hidden only as the file it
  // replaces was.
  const DWORD from_attributes = GetFileAttributesA(from);
  const DWORD to_attributes = GetFileAttributesA(to);
  if (from_attributes != INVALID_FILE_ATTRIBUTES) {
    DWORD attributes = from_attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
    if (to_attributes != INVALID_FILE_ATTRIBUTES)
      attributes |= to_attributes & FILE_ATTRIBUTE_HIDDEN;
    if (attributes != from_attributes &&
        !SetFileAttributesA(from, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL)) {
      return failed();
    }
  }
  if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return failed();
  return SystemError();
}

SystemError rename_in(int, const char*, const char*, const char* from_path, const char* to_path) {
  return rename_over(from_path, to_path);  // no folder descriptor: by the paths
}

SystemError sync_data(int) { return SystemError(); }  // rename_over writes each file

SystemError duplicate(int fd, int& copy) {
  copy = _dup(fd);
  return copy < 0 ? SystemError::c_library(errno) : SystemError();
}

SystemError sync_folder(const char*) { return SystemError(); }  // the moves are written through

SystemError sync_open_folder(int) { return SystemError(); }  // as sync_folder()

bool syncs_in_rename() { return true; }

namespace {

// A run's lock is the system's lock on the first byte of the lock file, which another run
// finds taken. The handle that holds it lets other programs read and write the file, but
// not remove or rename it. A run never keeps others from reading it: one that does is
// another program, not a run.
constexpr DWORD kLockSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Returns what the lock file `path` is when opening it failed with `code`.
Lock lock_file_refused(const char* path, DWORD code, SystemError& error) {
  if (code == ERROR_PATH_NOT_FOUND) return Lock::kNoLock;  // no such folder
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // No lock file, in a folder that may not be written: none can be made.
    if (code == ERROR_ACCESS_DENIED && GetLastError() == ERROR_FILE_NOT_FOUND) {
      return Lock::kNoLock;
    }
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Lock::kNotAFile;  // a folder opens only with backup semantics
  }
  error = failed(code);  // a sharing violation: another program holds it
  return Lock::kFailed;
}

// Takes the lock on the open lock file `h`, exclusive or shared, without waiting.
Lock lock_first_byte(HANDLE h, bool exclusive, SystemError& error) {
  OVERLAPPED at{};
  const DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(h, how, 0, 1, 0, &at)) return Lock::kTaken;
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION) return Lock::kBusy;
  error = failed(code);
  return Lock::kFailed;
}

}  // namespace

Lock take_lock(const char* path, int& fd, SystemError& error) {
  fd = -1;
  // Reading is all a lock needs, so another user's read-only lock file locks as well.
  // Made hidden: a leading dot hides nothing on Windows.
  HANDLE h = CreateFileA(path, GENERIC_READ, kLockSharing, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lock_file_refused(path, GetLastError(), error);
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return Lock::kNotAFile;
  }
  const Lock lock = lock_first_byte(h, true, error);
  if (lock != Lock::kTaken) {
    CloseHandle(h);
    return lock;
  }
  if ((error = wrap(h, _O_RDONLY, fd))) return Lock::kFailed;
  return Lock::kTaken;
}

Lock test_lock(const char* path, SystemError& error) {
  HANDLE h = CreateFileA(path, GENERIC_READ, kLockSharing, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Lock::kTaken;
    return lock_file_refused(path, code, error);
  }
  Lock lock = Lock::kNotAFile;
  if (GetFileType(h) == FILE_TYPE_DISK) {
    lock = lock_first_byte(h, false, error);
    OVERLAPPED at{};
    if (lock == Lock::kTaken) UnlockFileEx(h, 0, 1, 0, &at);
  }
  CloseHandle(h);
  return lock;
}

bool fill_when_closed(int fd) {
  // The C runtime's descriptors 0, 1 and 2 have no system handle when the process was
  // started without them.
  if (_get_osfhandle(fd) != -1 && _get_osfhandle(fd) != -2) return false;
  const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
  if (null >= 0 && null != fd) {
    _dup2(null, fd);
    _close(null);
  }
  return true;
}

// Standard output may be a file, a pipe or NUL (for which the C runtime's isatty is
// true): only a handle the console API accepts is a console.
Screen screen_of(std::FILE* out) {
  HANDLE screen = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  DWORD mode;
  CONSOLE_SCREEN_BUFFER_INFO info;
  return GetConsoleMode(screen, &mode) && GetConsoleScreenBufferInfo(screen, &info)
             ? Screen::kConsole
             : Screen::kNone;
}

void clear_console(std::FILE* out) {
  HANDLE screen = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) return;
  const COORD home = {0, 0};
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done;
  FillConsoleOutputCharacterA(screen, ' ', cells, home, &done);
  FillConsoleOutputAttribute(screen, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(screen, home);
}

namespace {

bool (*g_handler)(int) = nullptr;

CRITICAL_SECTION& interrupts_lock() {
  static CRITICAL_SECTION* lock = [] {
    static CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    return &section;
  }();
  return *lock;
}

BOOL WINAPI on_console_event(DWORD event) {
  int signal;
  switch (event) {
    case CTRL_C_EVENT:
      signal = SIGINT;
      break;
    case CTRL_BREAK_EVENT:
      signal = SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
      signal = 1;  // as a hang-up ends a POSIX run
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&interrupts_lock());  // waits for a list change or the renames
  const bool handled = g_handler != nullptr && g_handler(signal);
  LeaveCriticalSection(&interrupts_lock());
  return handled ? TRUE : FALSE;
}

}  // namespace

void handle_interrupts(bool (*handler)(int signal)) {
  hold_interrupts();
  g_handler = handler;
  release_interrupts();
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The lock may be taken again on the same thread.
void hold_interrupts() { EnterCriticalSection(&interrupts_lock()); }
void release_interrupts() { LeaveCriticalSection(&interrupts_lock()); }

const bool kInterruptsOnTheirOwnThread = true;

void write_error_line_now(std::string_view text) {
  char line[256];  // one write: the line is not broken by another's
  const size_t n = std::min(text.size(), sizeof line - 2);
  std::memcpy(line, text.data(), n);
  line[n] = '\r';
  line[n + 1] = '\n';
  DWORD wrote;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(n + 2), &wrote, nullptr);
}

void end_now(int status) {
  // At once: the main thread may hold a lock of the C runtime that an orderly exit takes.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);  // not reached: the process is gone
}

void ignore_write_signals() {}

bool host_text_to_utf8(std::string_view text, std::string& utf8) {
  if (text.size() > 0x7FFFFFFF) return false;
  const int length = static_cast<int>(text.size());
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (wide_length == 0) return false;
  std::vector<wchar_t> wide(static_cast<size_t>(wide_length));
  if (MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), wide_length) == 0) {
    return false;
  }
  const int utf8_length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
  utf8.assign(static_cast<size_t>(utf8_length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), utf8_length, nullptr,
                      nullptr);
  return true;
}

size_t processor_count() {
  const DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return n > 0 ? static_cast<size_t>(n) : 1;
}

const bool kWindows = true;

SystemError last_stream_error() {
  // The C runtime keeps the system's error of its failed write beside errno.
  if (_doserrno != 0) return SystemError::system(static_cast<unsigned long>(_doserrno));
  return SystemError::c_library(errno != 0 ? errno : EIO);
}

}  // namespace host::sys
