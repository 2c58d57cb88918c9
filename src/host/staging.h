#ifndef FBCONVERT_HOST_STAGING_H_
#define FBCONVERT_HOST_STAGING_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/interrupts.h"
#include "host/io_error.h"
#include "host/output_comparison.h"
#include "host/system.h"

namespace host {

/// The outputs of a run, staged: each is written to a temporary file beside the file it
/// is to replace, named "." + that file's name + ".fbconvert-tmp", and only commit() puts
/// the staged files in place. Until then every existing file keeps its content, and
/// discard(), the destructor or an interrupt (see remove_tracked_files_on_interrupt)
/// removes the temporaries: each is a TrackedFile from before it is made until it is
/// renamed or removed.
///
/// Each output can also be compared, as it is written, with the file it replaces, to tell
/// what the run does to it (fates()); and for a check the staging writes nothing at all:
/// it makes no staged file, it only foresees each failure that making one would meet,
/// and the bytes of the outputs are compared and dropped.
class Staging {
 public:
  Staging() = default;
  /// Removes every staged file not committed.
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  /// What the staging does with the outputs.
  enum class Mode {
    kWrite,            ///< stages them (the default)
    kWriteAndCompare,  ///< stages them and compares each with the file it replaces
    kCheck,            ///< makes no file: compares each with the file it would replace
  };
  /// Sets the mode, before the first open().
  void set_mode(Mode mode) { mode_ = mode; }

  /// Stages in a folder no lock of the run covers (the report's), before the first open():
  /// each staged file gets a name no other run can pick ("." + name + "." + 16 random hex
  /// digits + ".fbconvert-tmp"), is held by this process until the commit is done, and
  /// needs no second name, as it is put in place after every other output. Put in place
  /// alone, it is no commit of the run: an interrupt during its rename is held until the
  /// rename is done and then ends the run as interrupted (remove_tracked_files_on_interrupt).
  /// With
  /// `remove_left`, the first open of an output removes the staged files of that output
  /// that no process holds any more: those killed runs left.
  void set_private(bool remove_left) {
    private_ = true;
    remove_left_ = remove_left;
  }

  /// Makes the staging ask `lock_lost` whether another run has taken a folder's lock from
  /// this one when a staged file's name is found taken, or a staged file not the one it
  /// made: then that file may be the other run's, and the open fails, leaving it be,
  /// instead of removing it as a killed run's.
  void set_lock_lost(std::function<bool()> lock_lost) { lock_lost_ = std::move(lock_lost); }

  /// Returns whether every staged file made so far is still the file the staging made
  /// under its name (by identity): none was removed or replaced by another run.
  bool staged_files_are_own() const;

  /// What sys::status() says of a path.
  struct PathStatus {
    SystemError error;
    sys::Kind kind = sys::Kind::kMissing;
    unsigned mode = 0;
  };

  /// What open() did.
  struct Opened {
    enum class Outcome {
      kStaged,  ///< `fd` is open on the staged file; for a check it is -1: write nowhere
      kDirect,  ///< the output is no file (a device, a pipe): it is written in place
      kFailed,  ///< `error` says why
    };
    Outcome outcome = Outcome::kFailed;
    int fd = -1;
    SystemError error;
    std::string failed_path;   ///< for kFailed: the file that failed, when not the output
    std::string same_file_as;  ///< for kFailed: the other output that leads to the same file
    std::string reason;        ///< for kFailed: the words for it, when not `error`'s
    /// For kFailed: another program keeps the old file from being read, to be appended to,
    /// after the wait (sys::is_held); the run ends as the commit does for it.
    bool held = false;
    OutputComparison* compare = nullptr;  ///< kStaged, when comparing: give it every byte
  };
  using Outcome = Opened::Outcome;

  /// Opens the staged file of the output `path` (a host path), for writing from its
  /// start, or at its end when `append`. The first open of an output creates the staged
  /// file, empty or (for `append`) a copy of the existing file, replacing a temporary a
  /// killed run left; later opens continue the same staged file. An output that is a
  /// symbolic link stands for the file it points to. Fails, setting `same_file_as`, when
  /// that file is another output's (one reaches the other through a link), since the last
  /// written would silently take the place of the other. Fails, as writing `path` directly
  /// would, for a folder or an existing file that cannot be written, and when the folder
  /// cannot take the staged file. An existing file another program holds is staged all the
  /// same, whatever its sharing lets this process do now: the commit waits for it and
  /// checks then that it may be written; the old content of one appended to is waited for
  /// here, as long. For a check, opens nothing for writing and makes no file:
  /// fails where making the staged file would (a missing folder or one that cannot be
  /// written, a folder in the staged file's place, an old file that cannot be read to be
  /// appended to), and a device or pipe is not written at all.
  /// `status`, when given, is what sys::status() just said of `path`.
  Opened open(const std::string& path, std::string_view dos_name, bool append,
              const PathStatus* status = nullptr);

  /// Removes the file `path` (a host path; a link goes, not what it names) at the commit,
  /// as one of the commit's changes: until then it stays, and a commit that fails or is
  /// interrupted before its first rename leaves it, or puts it back. `dos_name` names it
  /// in messages and among the fates (kRemoved). Sets `noted` when it will go; a folder,
  /// pipe or device stays, and is no failure. Fails when it is missing, when it is an output of the
  /// run, or when the commit could not rename it in its folder. For a check, removes nothing and
  /// fails as the commit would.
  SystemError remove(const std::string& path, std::string_view dos_name, bool& noted);

  /// What the run does to one output.
  struct Fate {
    std::string dos_name;  ///< the output as the program names it
    OutputFate fate = OutputFate::kNew;
    int64_t lines_added = 0;  ///< for kAppended
  };

  /// Returns, once every output is closed, what the run does (for a check: would do) to
  /// each, in the order first opened; empty in kWrite mode.
  std::vector<Fate> fates();

  /// Writes the staged files to the disk (those alone, several at once) and puts each in
  /// place of the file it replaces, in the order first opened, and then those of `last`
  /// (the report), keeping each file's permission bits: whatever undoes the outputs
  /// undoes `last`'s files too. An interrupt before the first rename (during the wait for
  /// the disk too) removes the staged files as ever; from the first rename on it is only
  /// noted (interrupted_while_finishing), and
  /// the renames and the run finish.
  /// An existing output that another program holds is waited for, up to 5 seconds in
  /// all (with the opens' waits for such files), and a refused rename is tried again
  /// for up to 5 seconds. Throws IoError (kWrite), naming the output, when one is still
  /// held or a rename still refused: the outputs already renamed are put back, the staged
  /// files removed, and every output holds what it held before, but for those the undo
  /// itself could not put back (IoError::not_put_back), each named with where what it
  /// held is. For that, before the first rename each existing output
  /// keeps a second name, "." + name + ".fbconvert-old", until the commit is done: a hard
  /// link, or where the system makes none (too many links; FAT, exFAT, many SMB shares)
  /// a copy; when neither can be made, the commit stops there, with the copy's reason.
  void commit(Staging* last = nullptr);

  /// Makes the commit's first test without changing anything: throws IoError (kWrite),
  /// naming the output, when an existing output another program holds could not be
  /// replaced (on Windows), after waiting for it as the commit does.
  void check_replaceable();

  /// Removes every staged file: each output keeps what it held before the run. A staged
  /// file goes only while it is the file the staging made (by identity), from the folder
  /// it was made in, wherever that folder is now, or else from its path: after a folder
  /// was moved or replaced, or its lock taken by another run, a file under its name at its
  /// path may be another's, and stays. One that cannot be removed (its folder remounted
  /// read-only, say) is kept in not_removed().
  void discard();

  /// A staged file discard() could not remove, or a second name the commit could not
  /// remove once it was done or undone, and why.
  struct NotRemoved {
    std::string path;          ///< its host path (where it is now when its folder was moved)
    std::string reason;        ///< the system's words
    std::string moved_from;    ///< when its folder was moved: the folder's path the run wrote in
    bool where_known = false;  ///< for a folder moved: `path` is where it is now
    /// For the second name an existing output kept during the commit, not a staged
    /// file: that output's host path.
    std::string second_name_of;
  };
  /// Returns the staged files discard() could not remove, in the order first opened, and
  /// the second names the commit could not remove.
  const std::vector<NotRemoved>& not_removed() const { return not_removed_; }

  /// Forgets every staged file without removing it: for a run that lost a folder's lock,
  /// whose staged files' names another run may be writing now. A later run's
  /// remove_stale() removes what is left.
  void abandon();

  /// Removes every staged file that a killed run left in the host folder `folder`, the
  /// files named "." + a name + ".fbconvert-tmp"; returns how many it removed. Call it only
  /// while holding the folder's lock (FolderLocks), so that no run is writing them; a
  /// staged file of a name no other run can pick (set_private) goes only when no process
  /// holds it, as a run whose report is in this folder may be writing it.
  static size_t remove_stale(const std::string& folder);

  /// Returns whether `name` (a name in a folder) is one a run gives a staged file or an
  /// old file's second name: "." + a name + ".fbconvert-tmp" or ".fbconvert-old".
  static bool is_staged_name(std::string_view name);

  /// Calls `attempt` again while it fails for a file another program holds
  /// (sys::is_held), as long as the waits for held files may take (HeldWait): an input's
  /// open waits within the same few seconds as the outputs. Returns its last error.
  SystemError wait_while_held(const std::function<SystemError()>& attempt);

  /// Calls `attempt` again while it fails for a file another program holds, as
  /// wait_while_held() does, within a wait of its own (HeldWait): for a read, which may be
  /// made on any thread.
  static SystemError wait_alone_while_held(const std::function<SystemError()>& attempt);

  /// Returns how many outputs are staged.
  size_t size() const { return by_target_.size(); }

  /// How long the waits for files another program holds may take: 5 seconds from the
  /// first time over() is asked, for every wait that shares it.
  class HeldWait {
   public:
    /// Returns whether the wait is over; the first call starts it.
    bool over();

   private:
    std::chrono::steady_clock::time_point until_{};
    bool started_ = false;
  };

 private:
  /// One staged output.
  struct Entry {
    std::string target;        // the file the staged file replaces (a link's target, not the link)
    std::string temp;          // the staged file
    std::string folder;        // the folder of both
    std::string path;          // the output's host path, as messages name it
    std::string dos_name;      // the output as the program names it
    TrackedFile tracked;       // removed on an interrupt until renamed or removed
    sys::FileId id;            // the staged file as made
    int folder_fd = -1;        // the folder it was made in (folder_fd()), or -1
    sys::FileId old_id;        // the second name's file once made, for its removal
    bool old_known = false;    // old_id was found
    std::string old;           // the target's second name while the commit goes on
    TrackedFile old_tracked;   // the second name, removed on an interrupt until the end
    int holder = -1;           // for a private staging: holds the staged file
    bool existed = false;      // the target existed when the output was first opened
    bool held = false;         // another program held it then: its write is checked later
    bool removal = false;      // the target is removed at the commit: no staged file
    unsigned mode = 0;         // the target's permission bits then (attributes on Windows)
    bool kept_aside = false;   // the commit gave the target its second name
    bool renamed = false;      // the commit put the staged file in place
    OutputComparison compare;  // unless kWrite
  };

  /// An output in the order first opened: staged, or written in place (null `entry`).
  struct Output {
    std::string dos_name;
    Entry* entry = nullptr;
  };

  /// Waits, up to a few seconds in all, until every existing target of `entries` could be
  /// replaced, and written where that was not known; returns the error of the first that
  /// could not, and points `failed` at it.
  SystemError wait_until_replaceable(const std::vector<Entry*>& entries, const Entry*& failed);

  /// Fails when the existing file `path` may not be written (for a check, as the run would
  /// find it); changes nothing.
  SystemError check_write(const std::string& path) const;

  /// Gives the existing target of `e` its second name: a hard link, else a copy.
  static SystemError keep_aside(Entry& e);

  /// Puts the staged file of `e` in place; a file removed goes to its second name.
  static SystemError put_in_place(Entry& e);

  /// Puts back what the commit changed, the last of `entries` first: the outputs renamed
  /// get their old files back or go again, and the second names made go. Returns the
  /// outputs it could not put back, in the order of `entries`; the second name of each
  /// that has one stays.
  std::vector<IoError::NotPutBack> undo(const std::vector<Entry*>& entries);

  /// Removes the second name of `e` once the commit is done or undone; names it among
  /// not_removed() when it cannot be removed.
  void remove_second_name(const Entry& e);

  /// Creates the staged file of `e` under a name no other run can pick, and holds it.
  SystemError create_private(Entry& e, std::string_view name, size_t max_name, int& fd);

  /// Forgets every entry, letting go of what holds their staged files.
  void clear();

  /// Empties the entries and the outputs, whatever became of their files.
  void forget();

  /// Returns the longest name a file in the folder `folder` may have.
  size_t max_name_in(const std::string& folder);

  /// For a check: sets `opened`'s error (and the file that failed) as making the staged
  /// file of `e` would fail, and as copying the old file into it would when `copied`;
  /// makes nothing.
  void foresee_staged_file(const Entry& e, bool copied, Opened& opened);
  /// Names the staged file of `e` among not_removed() when `error` says more than that
  /// it was gone already (or another's).
  void note_not_removed(const Entry& e, const SystemError& error);

  /// Tracks the staged file of `e`, just made: an interrupt removes it while it is the
  /// file made.
  static void track_staged(Entry& e);

  /// Removes the staged file of `e` while it is the file made (sys::remove_own).
  static SystemError remove_staged(const Entry& e);

  /// Returns a descriptor of the host folder `folder` (sys::open_folder), opened the first
  /// time a staged file is made there and kept until the entries go; -1 when none opens.
  int folder_fd(const std::string& folder);

  std::deque<Entry> entries_;  // stable addresses: the list of tracked files links them
  std::unordered_map<std::string, Entry*> by_target_;
  Mode mode_ = Mode::kWrite;
  bool private_ = false;                    // set_private()
  bool remove_left_ = false;                // set_private()
  std::vector<Output> outputs_;             // unless kWrite
  std::unordered_set<std::string> direct_;  // the keys of outputs written in place
  std::string max_name_folder_;             // the folder max_name_ was asked for
  size_t max_name_ = 0;                     // the longest name a file there may have
  HeldWait held_wait_;                      // the opens' and the commit's, for held files
  std::function<bool()> lock_lost_;         // set_lock_lost()
  std::vector<NotRemoved> not_removed_;     // not_removed()
  std::vector<std::pair<std::string, int>> folder_fds_;  // folder_fd(): each folder's
};

}  // namespace host

#endif  // FBCONVERT_HOST_STAGING_H_
