#ifndef FBCONVERT_HOST_INTERRUPTS_H_
#define FBCONVERT_HOST_INTERRUPTS_H_

// What an interrupt does to a run: the files a run has half made are tracked in a
// process-wide list, and an interrupt (a terminating signal; on Windows the console's
// Ctrl-C, Ctrl-Break and close) removes them, says so and ends the process. The list is
// changed only while interrupts are held, so the handler never sees it half changed.

#include "host/system.h"

namespace host {

/// Makes an interrupt remove every tracked file, print "fbconvert: interrupted: no file
/// was changed" on standard error and end the process with exit status 128 + the
/// signal's number. An interrupt is a signal that would end the process (SIGINT,
/// SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF; on
/// Windows the console's Ctrl-C, Ctrl-Break and close); one that the process was started
/// ignoring stays ignored, as a run started with nohup expects.
void remove_tracked_files_on_interrupt();

/// Makes interrupts from now on only noted, for interrupted_while_finishing(): from the
/// first rename of a commit on, removing files could no longer leave every file as it
/// was, so the run finishes instead. Called with interrupts held.
void finish_on_interrupt();

/// Returns whether an interrupt came after finish_on_interrupt().
bool interrupted_while_finishing();

/// Makes a write to a pipe whose reader has gone, and one past the file size limit
/// (ulimit -f), fail with an error instead of ending the process, so that a closed
/// standard output or a full quota cannot stop a conversion half way: the write's
/// failure says why.
void ignore_write_signals();

/// Holds interrupts back while it exists (on Windows: keeps the console handler, which
/// runs on a thread of its own, waiting); they are handled when the last one goes.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

/// Keeps interrupts from removing the tracked files while a tracked file is being made,
/// which would make it again after the removal. Only the Windows handler, on a thread of
/// its own, can come in between; a POSIX handler runs between the calls of this thread,
/// so there it holds nothing.
class HeldWhileMade {
 public:
  HeldWhileMade();
  ~HeldWhileMade();
  HeldWhileMade(const HeldWhileMade&) = delete;
  HeldWhileMade& operator=(const HeldWhileMade&) = delete;

 private:
  bool held_;
};

/// A file an interrupt removes while it is tracked: a link in the process-wide list the
/// handler walks, so it neither copies nor moves. The handler removes a file only while it
/// is still the run's own, through the folder the run made it in wherever that folder is
/// now (a folder moved or replaced while the run writes in it leaves another folder at the
/// path, whose files under the same names are another run's or the sysop's).
class TrackedFile {
 public:
  TrackedFile() = default;
  /// Untracks the file.
  ~TrackedFile() { untrack(); }
  TrackedFile(const TrackedFile&) = delete;
  TrackedFile& operator=(const TrackedFile&) = delete;

  /// Tracks the file `path`, just made as the file `id`: the name `name` in the folder
  /// `folder` (a descriptor: sys::open_folder; -1 for none). The strings and the
  /// descriptor must stay valid until untrack(). Hold interrupts from before the file is
  /// made until it is tracked, so that none comes in between.
  void track(const char* path, int folder, const char* name, const sys::FileId& id);

  /// Tracks the second name `path` (`name` in `folder`, as for track) of the file
  /// `twin_path` (the name `twin` beside it); track it before it is made: an interrupt
  /// removes it while both name one file, as it then holds nothing the other does not.
  void track_second_name(const char* path, int folder, const char* name, const char* twin_path,
                         const char* twin);

  /// Takes the file off the list: an interrupt leaves it be. A no-op when not tracked.
  void untrack();

  /// Returns whether the file is tracked.
  bool tracked() const { return tracked_; }

  /// Removes every tracked file that is still the run's own; no allocation, no lock, so
  /// that an interrupt handler can call it.
  static void remove_every_tracked();

 private:
  /// Links the file into the list.
  void link();

  const char* path_ = nullptr;
  const char* name_ = nullptr;
  const char* twin_path_ = nullptr;  // for a second name: the file it is another name of
  const char* twin_ = nullptr;
  int folder_ = -1;
  sys::FileId id_;
  TrackedFile* prev_ = nullptr;
  TrackedFile* next_ = nullptr;
  bool tracked_ = false;
};

}  // namespace host

#endif  // FBCONVERT_HOST_INTERRUPTS_H_
