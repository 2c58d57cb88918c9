#ifndef FBCONVERT_HOST_DISK_H_
#define FBCONVERT_HOST_DISK_H_

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/folder_lock.h"
#include "host/input_file.h"
#include "host/io_error.h"
#include "host/staging.h"
#include "host/text_output.h"

namespace host {

/// Looks up an environment variable: its value, or nullopt when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

/// Returns a lookup into the process environment.
EnvLookup process_environment();

/// Maps the program's DOS paths onto the host file system and opens files there.
///
/// A path `X:rest` lives under the directory named by FBCONVERT_DRIVE_X (the drive letter
/// in upper case), or under /mnt/x (lower case) when that variable is unset. A path
/// without a drive letter is a host path: absolute when it starts with `\` or `/`,
/// relative to the current directory otherwise. Backslashes separate components as `/`
/// does; empty components are skipped. Names are case-insensitive as on DOS: a component
/// is taken as written when the directory holds exactly that name, else the first entry
/// in byte order that matches ignoring ASCII case, else as written. Each directory is
/// listed once and the listing kept for the run.
///
/// On Windows the paths go to the system, which matches names ignoring case itself: a
/// drive X: named by FBCONVERT_DRIVE_X (a Windows folder) lives there, any other drive is
/// the drive itself; separators become backslashes and no listing is read.
///
class Disk {
 public:
  explicit Disk(EnvLookup env);

  /// Returns the host path for `dos_path`, with every component resolved.
  std::string resolve(std::string_view dos_path);

  /// A drive that the paths resolved so far named.
  struct DriveUse {
    char letter;       ///< A to Z
    std::string root;  ///< its host folder
    bool mapped;       ///< named by FBCONVERT_DRIVE_X; else the default
  };
  /// Returns the drives the paths resolved so far named, in the order of their letters.
  std::vector<DriveUse> drives_used() const;

  /// Returns the drive of `dos_path` when that drive is not on this host: no variable
  /// names its folder and its default folder is not there; nullopt for a path without a
  /// drive and for a drive on this host.
  std::optional<DriveUse> absent_drive(std::string_view dos_path);

  /// Returns the current folder's host path, links resolved, or "" when it has none
  /// (it was removed).
  static std::string current_folder();

  /// Opens `dos_path` for binary reading into `file`. A name that its folder's listing
  /// lacks fails as missing (ENOENT, `missing` set) without a try; where the folder
  /// could not be listed (or, on Windows, is never listed), an open that finds no such
  /// file sets `missing` too, and any other failure gives the system's reason. A file
  /// another program holds so that it cannot be read is waited for first, within the
  /// outputs' few seconds (Staging::wait_while_held).
  OpenResult open_input(std::string_view dos_path, InputFile& file);

  /// Opens `dos_path` as open_input() does, into `result`, whose texts keep their room:
  /// for the files every area number is tried with.
  void open_input(std::string_view dos_path, InputFile& file, OpenResult& result);

  /// Opens the output `dos_path` for binary reading what it holds before the run, as
  /// open_input does, but its folder does not become an input's: outputs are still written
  /// there. Call it before the output is first opened.
  OpenResult open_old_output(std::string_view dos_path, InputFile& file);

  /// Opens the output `dos_path` as `file`, staged (see Staging): from its start
  /// (kCreate), or after what it holds (kAppend); later lookups find it as an existing
  /// file. A device or pipe is written in place. Directories are never created. Fails
  /// when it is a link that leads into a folder an input was opened in (or below it), and
  /// when it and another output are one file, one reached from the other through a link.
  /// Throws IoError (kWrite), as the commit does for an output another program holds,
  /// when one appended to is held so that it cannot be read, after the wait.
  OpenResult open_output(std::string_view dos_path, TextOutput::Mode mode, TextOutput& file);

  /// Returns whether `dos_path` names an existing file or folder: one that was in its
  /// folder when the folder was first listed, or that was created through this object.
  bool exists(std::string_view dos_path);

  /// Returns the names in the folder `dos_dir`, sorted in byte order, as exists() sees
  /// them; none when it cannot be listed.
  std::vector<std::string> names_in(std::string_view dos_dir);

  /// Returns why the folder `dos_dir`, which is there, could not be listed to its end
  /// (names_in() then gives only some of its names, or none); none when it was, or is not
  /// there.
  SystemError listing_error(std::string_view dos_dir);

  /// Returns whether `name`, an entry of the folder of `dos_path`, is the file that
  /// `dos_path` opens.
  bool is_named_by(std::string_view dos_path, std::string_view name);

  /// Takes the lock of the folder `dos_folder`, which messages call `name`, until the
  /// object goes (FolderLocks::lock), or for `test_only` tests whether another run holds
  /// it (FolderLocks::test).
  FolderLocks::Result lock_folder(std::string_view dos_folder, bool test_only,
                                  std::string_view name) {
    const std::string folder = resolve(dos_folder);
    if (test_only) return FolderLocks::test(folder);
    FolderLocks::Result result = locks_.lock(folder);
    if (result.outcome == FolderLocks::Result::Outcome::kHeld) {
      lock_names_.emplace_back(result.lock_path, name);
    }
    return result;
  }

  /// Checks that every lock taken is still held, taking it again where its lock file was
  /// removed (FolderLocks::recheck); returns the name given to lock_folder() of the first
  /// that cannot be had again, with what was found, or nullopt when every one is held.
  /// A lock taken again is kTakenOver when a staged file is no longer the one the run
  /// made: another run was in the folder while the lock was not held.
  std::optional<std::pair<std::string, FolderLocks::Result>> lost_lock() {
    FolderLocks::Result result = locks_.recheck();
    if (result.outcome == FolderLocks::Result::Outcome::kHeld) {
      // Taken again, a lock was another run's for a while: the staged files must be as
      // this run made them.
      if (locks_.retaken().empty() || staging_.staged_files_are_own()) return std::nullopt;
      result.outcome = FolderLocks::Result::Outcome::kTakenOver;
      result.lock_path = locks_.retaken();
    }
    std::string name;
    for (const auto& [lock_path, folder_name] : lock_names_) {
      if (lock_path == result.lock_path) name = folder_name;
    }
    return std::pair{std::move(name), std::move(result)};
  }

  /// Removes what killed runs left staged in the folder `dos_folder`, which this object
  /// holds the lock of (Staging::remove_stale); returns how many files it removed.
  size_t remove_stale(std::string_view dos_folder) {
    return Staging::remove_stale(resolve(dos_folder));
  }

  /// Removes the file `dos_path` at the commit (Staging::remove), setting `noted` when it
  /// will go; returns why it cannot be, or nullopt.
  std::optional<std::string> remove_at_commit(std::string_view dos_path, bool& noted) {
    if (SystemError error = staging_.remove(resolve(dos_path), dos_path, noted)) {
      return error.text();
    }
    return std::nullopt;
  }

  /// Sets what the staging does with the outputs (Staging::set_mode), before the first.
  void set_outputs(Staging::Mode mode) { staging_.set_mode(mode); }

  /// Returns what the run does to each output (Staging::fates).
  std::vector<Staging::Fate> output_fates() { return staging_.fates(); }

  /// Puts the staged outputs in place, and then the staged files of `last` (the report's)
  /// (Staging::commit). Throws IoError.
  void commit(Staging* last) { staging_.commit(last); }

  /// Makes the commit's first test and changes nothing (Staging::check_replaceable).
  /// Throws IoError.
  void check_commit() { staging_.check_replaceable(); }

  /// Removes the staged outputs: every file stays as it was before the run. Each goes
  /// from the folder it was made in, wherever that is now, and only while it is the file
  /// the run made (Staging::discard).
  void discard() { staging_.discard(); }

  /// Returns the staged files discard() could not remove (Staging::not_removed).
  const std::vector<Staging::NotRemoved>& not_removed() const { return staging_.not_removed(); }

  /// Forgets the staged outputs without removing them (Staging::abandon).
  void abandon() { staging_.abandon(); }

 private:
  struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using NameSet = std::unordered_set<std::string, StringHash, std::equal_to<>>;
  using NameMap = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;
  struct Listing {
    NameSet names;          // every entry as stored
    NameMap folded;         // lower-cased name -> first entry in byte order with that folding
    bool complete = false;  // the folder was read to its end
    SystemError failed;     // why a folder that is there could not be read to its end
  };

  /// A DOS path resolved onto the host.
  struct ResolvedFolder;
  struct Resolved {
    std::string path;      // the host path
    size_t name_at = 0;    // where its last component begins
    bool missing = false;  // a folder's complete listing lacks a name of it (not on Windows)
    ResolvedFolder* kept = nullptr;  // the kept folder it was resolved in, if any
  };

  /// Opens `dos_path` for binary reading into `file`, noting its folder as an input's
  /// when `input`; says how in `result`, reusing its texts' room.
  void open_for_reading(std::string_view dos_path, InputFile& file, bool input, OpenResult& result);

  /// Returns the cached listing of host directory `dir`, reading it the first time.
  Listing& listing(const std::string& dir);

  /// Returns `dos_path` resolved onto the host: by resolve_given() on Windows, else by
  /// resolve_listed().
  Resolved resolve_path(std::string_view dos_path);

  /// Puts `dos_path` resolved onto the host into `out`, reusing its path's room.
  void resolve_path(std::string_view dos_path, Resolved& out);

  /// Puts into `out`, empty, `dos_path` resolved by the folders' listings, each name
  /// matched in its folder ignoring case.
  void resolve_listed(std::string_view dos_path, Resolved& out);

  /// Resolves the components of the DOS path `rest` onto the end of `out`, for
  /// resolve_listed().
  void resolve_components(std::string_view rest, Resolved& out);

  /// Appends the component `part` (neither "." nor "..") to `out`, as `listed`, the
  /// listing of the folder `out` names, has it.
  void append_name(std::string_view part, Listing& listed, Resolved& out);

  /// The folder part of a path resolve_listed() resolved (up to its last separator),
  /// what it resolved to and that folder's listing.
  struct ResolvedFolder {
    std::string dos;
    Resolved resolved;
    Listing* listing = nullptr;
    bool read_noted = false;  // noted as an input's folder (note_read_folder)
  };

  /// Puts into `out`, empty, `dos_path` resolved as the system matches names itself:
  /// separators made backslashes and runs of them one, but for the two that begin a
  /// network path.
  void resolve_given(std::string_view dos_path, Resolved& out);

  /// Returns whether the folder of `resolved`'s last component was listed to its end
  /// while it was resolved; never on Windows, which lists no folder.
  bool listed_to_its_end(const Resolved& resolved);

  /// A folder an input was opened in: as resolve_path gave it, and with its links
  /// resolved (empty when that failed).
  struct ReadFolder {
    std::string given;
    std::string real;
  };

  /// Records the folder of the input `host_path` (whose name starts at `name_at`).
  void note_read_folder(std::string_view host_path, size_t name_at);

  /// Returns why the output at `path`, a symbolic link, may not be written, or nullopt
  /// when it may: its target, links followed, is in or below a folder an input was opened
  /// in.
  std::optional<std::string> linked_to_input(const std::string& path);

  /// Says in `result` that the folder of the output `dos_path`, resolved as `resolved`,
  /// failed, when it cannot take a file (there is no such folder, or it may not be
  /// written), naming the folder rather than the output, which may be writable itself.
  /// Returns whether it did.
  static bool folder_failed(std::string_view dos_path, const Resolved& resolved,
                            OpenResult& result);

  /// Records in the cache that `host_path` (whose name starts at `name_at`) now exists.
  void note_created(const std::string& host_path, size_t name_at);

  /// Returns the host directory of drive `letter` (a to z, either case).
  const std::string& drive_root(char letter);

  /// Returns the host directory of the drive `index` (0 for A:) that no variable names.
  static std::string unmapped_drive_root(int index);

  /// Removes the separators that end the drive folder `root`, but for a root's own.
  static void trim_drive_root(std::string& root);

  std::vector<ReadFolder> read_folders_;
  FolderLocks locks_;  // let go after the staging's last file is removed
  std::vector<std::pair<std::string, std::string>> lock_names_;  // lock file, folder's name
  Staging staging_;
  EnvLookup env_;
  std::string drive_roots_[26];  // filled on first use
  bool drive_mapped_[26] = {};   // named by FBCONVERT_DRIVE_X
  std::unordered_map<std::string, Listing, StringHash, std::equal_to<>> listings_;
  std::array<ResolvedFolder, 4> recent_folders_;  // the folder parts resolved last
  size_t next_recent_ = 0;                        // the one replaced next
  std::string fold_buffer_;                       // a name folded to lower case, for a lookup
};

}  // namespace host

#endif  // FBCONVERT_HOST_DISK_H_
