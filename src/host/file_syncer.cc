#include "host/file_syncer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "host/interrupts.h"
#include "host/seam.h"
#include "host/system.h"

namespace host {
namespace {

// Enough threads that the system gets most files at once, to commit them together, and
// for a few files a thread for every two: a file written after another on the same thread
// waits for the disk to empty its cache once more, which costs about what starting a
// thread does.
constexpr size_t kMostThreads = 16;
constexpr size_t kFilesPerThread = 2;

// Writes the file `path` to the disk, put to the seam first.
SystemError sync_file(const std::string& path, int) {
  if (SystemError error = seam::before(seam::Call::kSyncFiles, path.c_str())) return error;
  int fd = -1;
  if (SystemError error = sys::open(path.c_str(), sys::Open::kRead, fd)) {
    return error;
  }
  SystemError error = sys::sync_data(fd);
  if (SystemError closed = sys::close(fd); closed && !error) error = closed;
  return error;
}

// Writes the entries of the folder `path`, open as `fd` (-1 for none), to the disk, put to
// the seam first.
SystemError sync_folder(const std::string& path, int fd) {
  if (SystemError error = seam::before(seam::Call::kSyncFolder, path.c_str())) return error;
  return fd >= 0 ? sys::sync_open_folder(fd) : sys::sync_folder(path.c_str());
}

// One call of sync_all(): what its threads and its caller share. Each holds it, so that
// the caller can go on once the last path is written while the threads are still on their
// way out, which on a busy machine can take a while.
struct Batch {
  Batch(const std::vector<FolderToSync>& given, SystemError (*sync)(const std::string&, int))
      : sync(sync), errors(given.size()), left(given.size()) {
    paths.reserve(given.size());
    fds.reserve(given.size());
    for (const FolderToSync& f : given) {
      paths.push_back(*f.path);
      fds.push_back(f.fd);
    }
  }

  // Writes paths to the disk until none is left to take.
  void work() {
    for (size_t i; (i = next++) < paths.size();) {
      SystemError error = sync(paths[i], fds[i]);
      const std::lock_guard<std::mutex> lock(mutex);
      errors[i] = std::move(error);
      if (--left == 0) done.notify_all();
    }
  }

  SystemError (*const sync)(const std::string&, int);
  std::vector<std::string> paths;
  std::vector<int> fds;  // each path's descriptor, -1 for none
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable done;
  std::vector<SystemError> errors;  // under `mutex`
  size_t left;                      // paths not yet written, under `mutex`
};

// Starts a thread that writes paths of `batch`, after starting the next of `more`
// threads the same way while paths are left to take: each thread starts the one after
// it, so that starting them, which costs the starter about what writing a small file to
// the disk does, keeps no one from its own share. A thread the system will not give (a
// limit on the user's processes) leaves its files to the threads there are: the calling
// thread alone writes them all if need be. The threads take no interrupt: they are
// started with interrupts held, and each keeps them held for good.
void start_threads(const std::shared_ptr<Batch>& batch, size_t more) {
  if (more == 0 || batch->next >= batch->paths.size()) return;
  try {
    std::thread([batch, more] {
      start_threads(batch, more - 1);
      batch->work();
    }).detach();
  } catch (const std::system_error&) {
  }
}

// Calls `sync` on each of `paths`, from one thread for every `per_thread` of them (up to
// kMostThreads, the calling thread one of them); returns each one's error.
std::vector<SystemError> sync_all(const std::vector<FolderToSync>& paths,
                                  SystemError (*sync)(const std::string&, int), size_t per_thread) {
  if (paths.empty()) return {};
  const auto batch = std::make_shared<Batch>(paths, sync);
  // Where the renames write the files themselves, each sync is only its open and the
  // seam: no thread would pay for its start.
  if (!sys::syncs_in_rename()) {
    InterruptsHeld held;
    start_threads(batch, std::min(kMostThreads, (paths.size() + per_thread - 1) / per_thread) - 1);
  }
  batch->work();
  std::unique_lock<std::mutex> lock(batch->mutex);
  batch->done.wait(lock, [&] { return batch->left == 0; });
  // A file that found no descriptor left while the other threads held theirs is tried
  // again now that every one is closed, one at a time: a descriptor limit that one
  // thread writing the files passes at, the threads pass too, and where even one file is
  // too many the first in order is the one named, whatever the threads' timing.
  std::vector<SystemError> errors = std::move(batch->errors);
  lock.unlock();
  for (size_t i = 0; i < errors.size(); ++i) {
    if (sys::is_out_of_descriptors(errors[i])) errors[i] = sync(batch->paths[i], batch->fds[i]);
  }
  return errors;
}

}  // namespace

std::vector<SystemError> sync_files(const std::vector<const std::string*>& paths) {
  std::vector<FolderToSync> files;
  files.reserve(paths.size());
  for (const std::string* path : paths) files.push_back({path, -1});
  return sync_all(files, sync_file, kFilesPerThread);
}

std::vector<SystemError> sync_folders(const std::vector<FolderToSync>& folders) {
  // A folder's entries on a file system of their own, or on one that other programs
  // change meanwhile, are a commit of the system's journal each: they wait together.
  return sync_all(folders, sync_folder, 1);
}

}  // namespace host
