#include "host/file_syncer.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>

#include "host/interrupts.h"
#include "host/seam.h"
#include "host/system.h"

namespace host {
namespace {

// Enough threads that the system gets most files at once, to commit them together, and
// for a few files a thread for every few, as a thread costs about what a file does.
constexpr size_t kMostThreads = 16;
constexpr size_t kFilesPerThread = 4;

// Writes the file `path` to the disk, put to the seam first.
SystemError sync_file(const std::string& path) {
  if (SystemError error = seam::before(seam::Call::kSyncFiles, path.c_str())) return error;
  int fd = -1;
  if (SystemError error = sys::open(path.c_str(), sys::Open::kRead, fd)) {
    return error;
  }
  SystemError error = sys::sync_data(fd);
  if (SystemError closed = sys::close(fd); closed && !error) error = closed;
  return error;
}

}  // namespace

std::vector<SystemError> sync_files(const std::vector<const std::string*>& paths) {
  std::vector<SystemError> errors(paths.size());
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next++) < paths.size();) errors[i] = sync_file(*paths[i]);
  };
  std::vector<std::thread> threads;
  {
    // Started with interrupts held, the threads keep them held for good.
    InterruptsHeld held;
    const size_t n = std::min(kMostThreads, (paths.size() + kFilesPerThread - 1) / kFilesPerThread);
    for (size_t i = 1; i < n; ++i) {
      // A thread the system will not give (a limit on the user's processes) leaves its
      // files to the threads there are: the calling thread alone writes them all if need be.
      try {
        threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  work();
  for (std::thread& t : threads) t.join();
  return errors;
}

}  // namespace host
