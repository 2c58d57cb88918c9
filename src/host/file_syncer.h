#ifndef FBCONVERT_HOST_FILE_SYNCER_H_
#define FBCONVERT_HOST_FILE_SYNCER_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/io_error.h"

namespace host {

/// Writes finished staged files to the disk while the run goes on, so that the commit
/// waits for the run's own files only, and for little of them. Each file handed over is
/// written (system_file::sync_data) by one of a few threads, through a copy of its
/// descriptor that the thread then closes; the system commits the files synced at the same
/// moment together, so several threads cost little more than one. The threads take no
/// interrupt: the thread that hands files over does.
class FileSyncer {
 public:
  /// One file of the run: the first failure to write it to the disk, however often it is
  /// handed over.
  struct File {
    FileSyncer* syncer = nullptr;
    const std::string* path = nullptr;  ///< the file, as the seam names it
    SystemError error;
    bool handed = false;  ///< set by sync(); whoever opens the file again clears it
  };

  FileSyncer() = default;
  /// Cancels what is still waiting (see cancel()).
  ~FileSyncer();
  FileSyncer(const FileSyncer&) = delete;
  FileSyncer& operator=(const FileSyncer&) = delete;

  /// Starts writing the open file `fd` to the disk, on behalf of `file`, whose `syncer`
  /// is this; the caller still closes `fd` itself. Waits while many files are waiting, so
  /// that the copies held stay few. Where no copy can be made, writes the file at once.
  void sync(int fd, File& file);

  /// Waits until every file handed over is on the disk, each failure set in its File.
  void wait();

  /// Closes the copies still waiting without writing them, and waits for those being
  /// written: their Files may go then.
  void cancel();

 private:
  struct Job {
    int fd;
    File* file;
  };
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> waiting_;
  size_t busy_ = 0;  // jobs a thread has taken and not finished
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace host

#endif  // FBCONVERT_HOST_FILE_SYNCER_H_
