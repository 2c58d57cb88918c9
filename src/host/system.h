#ifndef FBCONVERT_HOST_SYSTEM_FILE_H_
#define FBCONVERT_HOST_SYSTEM_FILE_H_

// Every call the program makes to the system: files on a plain descriptor (no stream
// object is allocated per open file), links and folder listings, lock files, the
// standard streams and the console, interrupts, the host's text. The rest of the host
// layer is portable code over these. Each call that can fail returns a SystemError,
// empty when it did not fail. The bodies are the system's: system_posix.cc,
// system_win.cc.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/io_error.h"

namespace host::sys {

enum class Open { kRead, kCreate, kAppend };

/// Sets `fd` to a descriptor for `path`, opened in binary mode as `how` asks. Reading
/// never waits at the open (a named pipe is found out by is_stream).
SystemError open(const char* path, Open how, int& fd);

/// Sets `fd` to a descriptor for writing the existing file `path` (binary mode), at its end
/// when `append`, without emptying it (empty_file) or making one where there is none.
SystemError open_existing(const char* path, bool append, int& fd);

/// Empties the file `fd`, open for writing at its start.
SystemError empty_file(int fd);

/// Returns whether `error`, of an open, says there is no such file or folder.
bool is_not_found(const SystemError& error);

/// Returns whether `fd` is a pipe, socket or device (on Windows also a folder): a stream
/// that may never end, not a file of a file base. Otherwise sets `size` to the file's size
/// (0 when it cannot be had).
bool is_stream(int fd, uint64_t& size);

/// Reads up to `n` bytes at byte `offset` into `dst`, again after an interrupted call;
/// sets `got` to the count, 0 at the end of the file.
SystemError read_at(int fd, void* dst, size_t n, uint64_t offset, size_t& got);

/// Writes all `n` bytes, again after an interrupted call; fails with "no space" when the
/// system takes no byte.
SystemError write_all(int fd, const void* src, size_t n);

/// Closes the descriptor.
SystemError close(int fd);

/// Returns a stream writing text to `fd`, with the host's own line ends (on Windows each
/// "\n" becomes CR LF); it owns the descriptor from then on. Null, with errno set, when
/// it cannot be made: the descriptor is closed then too.
std::FILE* text_stream(int fd);

/// Returns a new temporary file, opened for binary update and removed when closed, in
/// the user's temporary folder; null with errno set when it cannot be made.
std::FILE* temporary_file();

/// What tells one file from another: the device (on Windows the volume's serial number)
/// and the file's number on it (inode, file index), and where the system keeps it the
/// time the file was made (Linux), as a number freed by a removal is soon given to the
/// next file made (on ext4 often to one made under the same name).
struct FileId {
  uint64_t device = 0;
  uint64_t file = 0;
  uint64_t born = 0;  ///< nanoseconds since the epoch; 0 where the system keeps no such time
  /// For a file known by its handle (identify_made): a digest of that handle, not 0; then
  /// `device` is the number of the mount it is on, and `file` and `born` are 0.
  uint64_t handle = 0;
  bool operator==(const FileId&) const = default;
};

/// Sets `id` for the file or folder `path` names, following links, and `links` to its
/// count of names (hard links).
SystemError identify(const char* path, FileId& id, uint64_t& links);

/// Returns whether the file `path` is mounted over another (a bind mount of a file), so
/// that it may be a file of another folder under a name of its own; never on Windows.
bool is_mount_point(const char* path);

/// Returns whether the current folder was removed since the process was started in it
/// (and maybe another made under its name): no file can be made in it. Never on Windows,
/// which removes no folder a process is in.
bool current_folder_removed();

/// Sets `id` for what the open descriptor `fd` is; fails when it is closed.
SystemError identify(int fd, FileId& id);

/// Sets `id` for a file the run made, open as `fd`, so that no file made later is taken
/// for it: the time a file was made is kept to a tick of the system's clock, so a file
/// removed and made again at once (ext4 gives it the same number) has the same FileId.
/// Where the file system gives a handle for a file (Linux: ext4, XFS, Btrfs, tmpfs), which
/// holds a number it draws anew at each making (the generation), `id` is made of that
/// handle; elsewhere it is what identify() gives (on Windows the file index, which on
/// NTFS holds a count of the reuses of its number). Compare it only with another
/// identify_made() or identify_made_in() gives.
SystemError identify_made(int fd, FileId& id);

/// Sets `id` as identify_made() does for the file `name` in the folder `folder`
/// (open_folder; -1: `name` is a path), a link itself rather than what it names.
SystemError identify_made_in(int folder, const char* name, FileId& id);

/// Sets `path` to the absolute host path of the regular file the open descriptor `fd`
/// writes to; fails for anything else (a terminal, a pipe), and where the system names
/// no path for a descriptor.
SystemError file_path_of(int fd, std::string& path);

/// Returns whether the open descriptor `fd` is a file on a disk (a regular file), not a
/// terminal, a console, a pipe or a device: such a file may be one of the run's own even
/// where file_path_of() names no path for it.
bool is_disk_file(int fd);

/// Sets `real` to the absolute form of the existing `path`, every link resolved.
SystemError real_path(const char* path, std::string& real);

/// Returns whether `c` separates the components of a host path.
bool is_separator(char c);

/// The separator the system puts between the components of a host path.
extern const char kSeparator;

// The calls below serve the staging of outputs.

/// Returns the longest name a file in the folder `folder` may have, in bytes.
size_t max_name_length(const char* folder);

/// Returns where the last separator of the host path `path` is, or npos.
size_t last_separator(std::string_view path);

/// Returns the key under which the host path `path` names one file: the path itself, or
/// on Windows, where the system takes names in any case for the same file, in lower case.
std::string file_key(std::string_view path);

/// Starts writing what is kept in memory of the file `fd` to the disk, without waiting
/// for it; a hint only, so a failure is not reported (the commit's wait reports it).
void start_writeback(int fd);

/// Sets room aside on the disk for the next `n` bytes of the file `fd`, past its end,
/// without changing its size, so that writing them allocates no block page by page (on
/// Linux); only while the file system keeps `keep_free` bytes free besides. Returns
/// false, having set nothing aside, where that is not done (Windows, a file system that
/// cannot, too little room): a hint, like start_writeback.
bool reserve_room(int fd, uint64_t n, uint64_t keep_free);

/// Gives back the room that reserve_room() set aside past the end of the file `fd`.
void give_back_room(int fd);

/// Allocates on the disk, before they are written, the room that the first `n` bytes of
/// the new, empty file `fd` take, without changing its size, so that writing them
/// allocates no block page by page (on Linux; elsewhere nothing): a hint, like
/// start_writeback, for bytes about to be written, which take that room anyway.
void take_room(int fd, uint64_t n);

/// What a path names, without following a symbolic link at its end.
enum class Kind { kMissing, kFile, kFolder, kLink, kOther };

/// Sets `kind` and `mode` (the permission bits; on Windows the file attributes) for
/// `path`; a path whose last component does not exist is kMissing. Windows gives no
/// kLink: the system's links are files there.
SystemError status(const char* path, Kind& kind, unsigned& mode);

/// Follows the symbolic links at the end of the host path `path`, link after link as the
/// system follows them (a relative link is read from the folder that holds it), and sets
/// `kind` and `mode` (as status() does) for what it names; `path` is left at the last
/// path reached. Fails when a status or a link cannot be read, and after more links than
/// the system would follow. Windows gives no link to follow (see status()).
SystemError follow_links(std::string& path, Kind& kind, unsigned& mode);

/// What list_folder tells of each entry's kind.
enum class EntryKinds {
  kNone,      ///< nothing: each entry is given as kOther and none is looked up
  kOwn,       ///< the entry's own: a link is kLink
  kFollowed,  ///< what the entry names, links followed; kLink for a link that leads nowhere
};

/// Calls `each(name, kind)` for every entry of the folder `path` ("" for the current
/// folder) but "." and "..", in the order the system gives them, with `kind` as `kinds`
/// asks: as the folder gives it where the file system keeps it there, else looked up by
/// name (no entry is opened). Returns kListed when the folder was read to its end;
/// otherwise kMissing (no such folder) or kFailed, with `error` set, after the entries
/// read before the failure.
template <typename Each>
FolderListing list_folder(const char* path, EntryKinds kinds, Each each, SystemError& error);

/// list_folder through a plain function: calls `each(context, name, kind)`.
FolderListing list_folder_calling(const char* path, EntryKinds kinds,
                                  void (*each)(void* context, std::string_view name, Kind kind),
                                  void* context, SystemError& error);

template <typename Each>
FolderListing list_folder(const char* path, EntryKinds kinds, Each each, SystemError& error) {
  return list_folder_calling(
      path, kinds,
      [](void* context, std::string_view name, Kind kind) {
        (*static_cast<Each*>(context))(name, kind);
      },
      &each, error);
}

/// Returns the error of writing a file where a folder of that name is, as a direct open
/// gives it.
SystemError folder_in_the_way();

/// Returns the error of creating a new file whose name is taken, as create_new gives it.
SystemError name_taken();

/// Fails as create_new would for lack of the folder `folder` or of the right to add a file
/// to it (a folder that cannot be written, a read-only file system); creates nothing.
SystemError check_can_create_in(const char* folder);

/// Fails when the existing file `path` could not be opened for writing; changes nothing.
SystemError check_writable(const char* path);

/// Fails as check_writable would, for a check, which opens no file for writing: on POSIX
/// the rights of the effective user (and a read-only file system) are asked for; Windows,
/// where another program's sharing can refuse the write too, opens the file as
/// check_writable does, which changes nothing either.
SystemError check_may_write(const char* path);

/// Fails, with the error a rename would give, when the existing file `path` could be
/// written in place but not replaced by a rename: in a sticky folder (`folder`), a file
/// of another user's there; a mount point. Windows finds such a file at the commit.
SystemError check_replaceable(const char* path, const char* folder);

/// Sets `fd` to a descriptor for the new file `path`, created for writing (on Windows
/// hidden, until rename_over puts it in place); fails when any file or link of that name
/// exists.
SystemError create_new(const char* path, int& fd);

/// Sets the permission bits (on Windows the attributes, with the file kept hidden until
/// rename_over puts it in place) of the open file `fd` to `mode`.
SystemError set_mode(int fd, unsigned mode);

/// Gives the open file `fd` the owner and group of the file `from` when this process may
/// (runs as root); otherwise, and on Windows, does nothing.
SystemError copy_owner(const char* from, int fd);

/// Gives the open file `fd` the access and modification times (on Windows the creation
/// time too) of the file `from`; call it once the content is written.
SystemError copy_times(const char* from, int fd);

/// Gives the file `path` the second name `name` (a hard link).
SystemError link(const char* path, const char* name);

/// Fails when the existing file `path` could not be replaced now because another program
/// holds it (on Windows: has it open at all); elsewhere never.
SystemError probe_replace(const char* path);

/// Holds the file `path`, just made and open as `fd`, for this process until `holder` is
/// closed (after `fd` too), so that no other process's remove_unheld() removes it. Fails
/// when another process is removing it, or `path` no longer names the file of `fd`: the
/// caller makes its file again under another name then.
SystemError hold(const char* path, int fd, int& holder);

/// Removes the file `path` unless a process holds it (hold(), or on Windows has it open
/// at all); fails, changing nothing, when one does or the file cannot be opened to tell.
SystemError remove_unheld(const char* path);

/// Returns whether `error` is one that may pass when tried again a little later: a file
/// another program holds.
bool may_pass(const SystemError& error);

/// Returns whether `error` says that another program has the file open and keeps this
/// access out: on Windows its sharing, or its lock on a part of the file; on POSIX, where
/// a program that has a file open keeps no other from it, a program running from the
/// file, which keeps writers out (ETXTBSY).
bool is_held(const SystemError& error);

/// Returns whether `error`, of an open or a create, says that the process (or the system)
/// has no descriptor left for another file: once files open elsewhere are closed, the
/// same open may succeed.
bool is_out_of_descriptors(const SystemError& error);

/// Removes the name `path`; on Windows also a read-only file's, as the folder's rights
/// allow it on POSIX.
SystemError remove(const char* path);

/// Opens the folder `path` as `fd`, to reach its files by name wherever the folder is
/// moved to later (identify_made_in, remove_own). On Windows, which moves no folder that holds
/// a file a process has open, `fd` is -1 and the folder is reached by its path.
SystemError open_folder(const char* path, int& fd);

/// Gives the file `from` the name `to` in one step, replacing the file `to` if there is
/// one: at every moment `to` names either the old file or the new one. On Windows the
/// file is written to the disk first.
SystemError rename_over(const char* from, const char* to);

/// Gives the file `from` in the folder `folder` (open_folder) the name `to` there, as
/// rename_over does, through the folder wherever it is now: one path component each, not
/// two whole paths to walk. With `folder` -1 (no descriptor; Windows) it renames
/// `from_path` to `to_path`, the same names by their paths.
SystemError rename_in(int folder, const char* from, const char* to, const char* from_path,
                      const char* to_path);

/// Writes to the disk what is kept in memory of the open file `fd`, its bytes and what it
/// takes to read them back (its size), so that they last through a power cut (on Windows
/// nothing: rename_over writes each file first).
SystemError sync_data(int fd);

/// Sets `copy` to a second descriptor for what `fd` is open on, closed apart from it.
SystemError duplicate(int fd, int& copy);

/// Writes the entries of folder `path` to the disk, so that renames in it last through a
/// power cut (on Windows nothing: rename_over's move is written through).
SystemError sync_folder(const char* path);

/// Writes the entries of the folder open as `fd` (open_folder) to the disk, as
/// sync_folder() does, wherever the folder is now.
SystemError sync_open_folder(int fd);

/// Whether sync_data() and sync_folder() are left nothing to do (Windows: rename_over
/// writes each file and its move to the disk), so that no thread need wait on them.
bool syncs_in_rename();

// Folder locks: the system's own lock on a lock file, let go when its descriptor
// closes, at the latest when the process ends however it ends.

/// What taking or testing the lock of a lock file found.
enum class Lock {
  kTaken,     ///< locked (for test_lock: no other process holds it)
  kBusy,      ///< another process holds it
  kNoLock,    ///< there is no lock file and none can be made: no such folder, a "folder"
              ///< that is a file, a folder that may not be written
  kNotAFile,  ///< a folder, a link, a pipe or a device is in the lock file's place
  kFailed,    ///< `error` says why
};

/// Opens the lock file `path`, creating it when there is none, and takes its exclusive
/// lock without waiting (flock; on Windows the system's lock on its first byte, through a
/// handle that keeps the file from being removed or renamed); sets `fd` to the descriptor
/// that holds it until closed. A lock file that may not be written (another user's) is
/// locked through a descriptor for reading. A link is never followed and a pipe never
/// waited on. A lock file another program holds so that it cannot be read (Windows) is
/// kFailed, with the error is_held() tells: a run never holds one so.
Lock take_lock(const char* path, int& fd, SystemError& error);

/// Tests, without writing anything, whether another process holds the lock of the lock
/// file `path`: opens it for reading, never creating it and never waiting, takes its
/// shared lock and lets it go at once. kTaken also when there is no lock file (nor a
/// folder for it); otherwise what take_lock() would find.
Lock test_lock(const char* path, SystemError& error);

// The standard streams and the console.

/// Opens the null device onto the standard stream `fd` (0, 1 or 2) when it is closed, so
/// that no file opened later takes its place; returns whether it was closed. Called for
/// 0, 1 and 2 in turn, as the null device takes the lowest free descriptor.
bool fill_when_closed(int fd);

/// What a stream shows on, for clearing its screen.
enum class Screen {
  kNone,      ///< a file, a pipe, the null device
  kTerminal,  ///< a terminal that takes escape sequences (POSIX)
  kConsole,   ///< a console that the system's calls clear (Windows)
};

/// Returns what the stream `out` shows on.
Screen screen_of(std::FILE* out);

/// Clears the console `out` shows on (screen_of() gives kConsole) through the system's
/// calls, so that no byte goes to the output.
void clear_console(std::FILE* out);

// Interrupts: the signals (on Windows the console's events) that end a run.

/// Makes `handler` handle every interrupt from now on: SIGINT, SIGTERM, SIGHUP, SIGQUIT,
/// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM and SIGPROF (on Windows the console's
/// Ctrl-C, Ctrl-Break and close), but one that the process was
/// started ignoring, which stays ignored. `handler` is given the signal's number (for
/// Ctrl-Break SIGBREAK, for a close 1, as a hang-up) with interrupts held, and returns
/// whether it handled the interrupt; when not, the system ends the process as it would.
void handle_interrupts(bool (*handler)(int signal));

/// Holds interrupts back until as many release_interrupts() (POSIX: the signal mask;
/// Windows: a lock that the console's handler, on a thread of its own, takes too).
void hold_interrupts();

/// Lets go of one hold_interrupts(); the last lets the interrupts held back come.
void release_interrupts();

/// Whether an interrupt comes on a thread of its own (Windows), and so can come between
/// any two steps of this thread, not only between two calls.
extern const bool kInterruptsOnTheirOwnThread;

/// Removes the file the run made as `id` (identify_made), `name` in the folder `folder`
/// (open_folder; -1 for none): through the folder, wherever it is now, while that name
/// there names the file made; else at `path` while that names it. Fails as for no such file when
/// neither does: what is there is not the caller's to remove (another run's, or the sysop's). No
/// lock and no allocation, so that an interrupt handler may call it.
SystemError remove_own(int folder, const char* name, const char* path, const FileId& id);

/// Removes the second name `name` in the folder `folder` (open_folder; -1 for none), or
/// else at `path`, only while it names the same file as the name `twin` beside it
/// (`twin_path`): then it holds nothing the other does not. Fails as for no such file
/// otherwise. No lock and no allocation, so that an interrupt handler may call it.
SystemError remove_second_name(int folder, const char* name, const char* path, const char* twin,
                               const char* twin_path);

/// Sets `path` to the host path of the folder `folder` (open_folder) where it is now, which
/// is not its path when it was moved; fails where the system does not tell it.
SystemError folder_path_of(int folder, std::string& path);

/// Writes `text` and the system's line end to standard error at once, from an interrupt
/// handler: no lock, no allocation.
void write_error_line_now(std::string_view text);

/// Ends the process at once with the exit status `status`, from an interrupt handler:
/// nothing of the process runs on, no lock is waited for.
[[noreturn]] void end_now(int status);

/// Makes a write to a pipe whose reader has gone, and one past the file size limit, fail
/// with an error instead of ending the process (Windows has no such signals: the write
/// fails there).
void ignore_write_signals();

/// Sets `utf8` to `text`, text as the system gives it (a name, an environment value, the
/// system's words), in UTF-8; returns false, leaving `utf8` as it was, where the system's
/// text is UTF-8 already (POSIX, by convention) or cannot be converted. On Windows the
/// text is in the ANSI code page that the system's ...A calls use.
bool host_text_to_utf8(std::string_view text, std::string& utf8);

/// Returns how many processors this process may run on (at least 1).
size_t processor_count();

/// Whether this is Windows, for the words of the help and messages that differ.
extern const bool kWindows;

/// Returns the error of the C library's stream call that just failed (a write to the
/// console, say): errno, or on Windows the system's code that the C runtime kept.
SystemError last_stream_error();

/// Returns the system's words for its own error code `code` (errno on POSIX).
std::string system_words(unsigned long code);

}  // namespace host::sys

#endif  // FBCONVERT_HOST_SYSTEM_FILE_H_
