#ifndef FBCONVERT_HOST_FILE_SYNCER_H_
#define FBCONVERT_HOST_FILE_SYNCER_H_

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/io_error.h"

namespace host {

/// Writes each of the closed files `paths` to the disk (sys::sync_data), from
/// several threads at once, so that the system commits them together and a thousand
/// cost about what one does; returns each file's error, in the order given. Only these
/// files are waited for, not what other programs have yet to write. The threads take no
/// interrupt: the calling thread does, while it waits. It returns once every file is
/// written, not once the threads are gone: they end on their own.
std::vector<SystemError> sync_files(const std::vector<const std::string*>& paths);

/// Writes the entries of each folder of `folders` to the disk (sys::sync_folder), all at
/// once as sync_files() writes files; returns each folder's error, in the order given.
std::vector<SystemError> sync_folders(const std::vector<const std::string*>& folders);

/// Writes staged files to the disk behind the run: the run hands over the descriptor of
/// each file it has finished writing, and a few threads of its own write it
/// (sys::sync_data) and close it while the run goes on, so that the commit finds little
/// left to wait for and need not open the files again. It holds a bounded number of
/// descriptors; past them, or where the system gives no thread, it takes none and the
/// caller closes the file itself. The threads take no interrupt.
class FileSyncer {
 public:
  /// What became of the files handed over for one output, filled in by the threads and
  /// read once wait() or let_go() has returned.
  struct Result {
    uint64_t synced = 0;  ///< the last generation written to the disk (0: none)
    SystemError error;    ///< the first failure to write or close one
  };

  /// What a staged file is handed over with, as it is closed: to which syncer, the file's
  /// path and result, and which of its opens it is.
  struct Handover {
    FileSyncer* syncer = nullptr;  ///< none: the file is closed where it is
    const std::string* path = nullptr;
    Result* result = nullptr;
    uint64_t generation = 0;
    /// Hands `fd` over (take); returns false when it is not taken.
    bool give(int fd) const {
      return syncer != nullptr && syncer->take(fd, path, result, generation);
    }
  };

  FileSyncer() = default;
  /// Lets go of what it holds (let_go) and stops its threads.
  ~FileSyncer();
  FileSyncer(const FileSyncer&) = delete;
  FileSyncer& operator=(const FileSyncer&) = delete;

  /// Takes `fd`, open on the staged file `path` (which stays valid until wait() or
  /// let_go() returns): writes it to the disk and closes it, then sets `result`'s
  /// `synced` to `generation`, or its error. Returns false, taking nothing, when it holds
  /// as many as it may, or no thread can be had.
  bool take(int fd, const std::string* path, Result* result, uint64_t generation);

  /// Waits until every file handed over is written and closed. An interrupt meanwhile is
  /// taken by the calling thread.
  void wait();

  /// Closes the files handed over that no thread has begun to write, without writing
  /// them (their results say nothing), and waits for those being written; returns
  /// whether it held any: for an open that found no descriptor left, and for a run that
  /// stops.
  bool let_go();

  /// Most descriptors held at once, waiting or being written: at most an eighth of what
  /// the process may have open, and none under kFewestDescriptors, where a run keeps
  /// every descriptor for its own files.
  static constexpr size_t kMostHeld = 64;
  static constexpr size_t kFewestDescriptors = 256;
  /// Most threads writing at once: enough that the system commits many files together.
  static constexpr size_t kMostThreads = 16;

 private:
  struct Job {
    int fd = -1;
    const std::string* path = nullptr;
    Result* result = nullptr;
    uint64_t generation = 0;
  };

  void work();  // a thread's loop

  std::mutex mutex_;
  std::condition_variable job_ready_;  // a job queued, or stopping
  std::condition_variable job_done_;   // a job finished
  std::array<Job, kMostHeld> jobs_;    // by mutex_: a ring of the jobs not yet begun
  size_t first_ = 0;                   // by mutex_: the oldest job not begun
  size_t queued_ = 0;                  // by mutex_: jobs not begun
  size_t running_ = 0;                 // by mutex_: jobs being written
  size_t idle_ = 0;                    // by mutex_: threads waiting for a job
  bool stopping_ = false;              // by mutex_
  bool no_more_threads_ = false;       // the system gave no thread once
  size_t most_held_ = SIZE_MAX;        // by mutex_: worked out at the first take
  std::vector<std::thread> threads_;
};

}  // namespace host

#endif  // FBCONVERT_HOST_FILE_SYNCER_H_
