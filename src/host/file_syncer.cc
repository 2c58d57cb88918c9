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
#include "host/threads.h"

namespace host {
namespace {

// Enough threads that the system gets most files at once, to commit them together, and
// for a few files a thread for every two: a file written after another on the same thread
// waits for the disk to empty its cache once more, which costs about what starting a
// thread does.
constexpr size_t kMostThreads = 16;
constexpr size_t kFilesPerThread = 2;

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

// Writes the entries of the folder `path` to the disk, put to the seam first.
SystemError sync_folder(const std::string& path) {
  if (SystemError error = seam::before(seam::Call::kSyncFolder, path.c_str())) return error;
  return sys::sync_folder(path.c_str());
}

// One call of sync_all(): what its threads and its caller share. Each holds it, so that
// the caller can go on once the last path is written while the threads are still on their
// way out, which on a busy machine can take a while.
struct Batch {
  Batch(const std::vector<const std::string*>& given, SystemError (*sync)(const std::string&))
      : sync(sync), errors(given.size()), left(given.size()) {
    paths.reserve(given.size());
    for (const std::string* path : given) paths.push_back(*path);
  }

  // Writes paths to the disk until none is left to take.
  void work() {
    for (size_t i; (i = next++) < paths.size();) {
      SystemError error = sync(paths[i]);
      const std::lock_guard<std::mutex> lock(mutex);
      errors[i] = std::move(error);
      if (--left == 0) done.notify_all();
    }
  }

  SystemError (*const sync)(const std::string&);
  std::vector<std::string> paths;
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
std::vector<SystemError> sync_all(const std::vector<const std::string*>& paths,
                                  SystemError (*sync)(const std::string&), size_t per_thread) {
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
  return batch->errors;
}

}  // namespace

std::vector<SystemError> sync_files(const std::vector<const std::string*>& paths) {
  return sync_all(paths, sync_file, kFilesPerThread);
}

std::vector<SystemError> sync_folders(const std::vector<const std::string*>& folders) {
  // A folder's entries on a file system of their own, or on one that other programs
  // change meanwhile, are a commit of the system's journal each: they wait together.
  return sync_all(folders, sync_folder, 1);
}

FileSyncer::~FileSyncer() {
  let_go();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  job_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool FileSyncer::take(int fd, const std::string* path, Result* result, uint64_t generation) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (most_held_ == SIZE_MAX) {
    const size_t limit = sys::descriptor_limit();
    most_held_ = limit < kFewestDescriptors ? 0 : std::min(kMostHeld, limit / 8);
  }
  if (queued_ + running_ >= most_held_) return false;
  // A thread more while every thread is busy, up to the most: one for a run whose syncs
  // cost nothing, many where each waits for the disk.
  if (idle_ == 0 && threads_.size() < kMostThreads && !no_more_threads_) {
    std::vector<std::thread> started = start_threads(1, [this] { work(); });
    if (started.empty()) {
      no_more_threads_ = true;
    } else {
      threads_.push_back(std::move(started.back()));
      ++idle_;  // counted as waiting until it is: the next take starts no other for it
    }
  }
  if (threads_.empty()) return false;
  jobs_[(first_ + queued_) % kMostHeld] = Job{fd, path, result, generation};
  ++queued_;
  lock.unlock();
  job_ready_.notify_one();
  return true;
}

void FileSyncer::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    job_ready_.wait(lock, [this] { return stopping_ || queued_ > 0; });
    if (queued_ == 0) return;  // stopping
    const Job job = jobs_[first_];
    first_ = (first_ + 1) % kMostHeld;
    --queued_;
    ++running_;
    --idle_;
    lock.unlock();
    SystemError error = seam::before(seam::Call::kSyncFiles, job.path->c_str());
    if (!error) error = sys::sync_data(job.fd);
    if (SystemError closed = sys::close(job.fd); closed && !error) error = closed;
    lock.lock();
    if (error) {
      if (!job.result->error) job.result->error = error;
    } else if (job.generation > job.result->synced) {
      job.result->synced = job.generation;
    }
    --running_;
    ++idle_;
    job_done_.notify_all();
  }
}

void FileSyncer::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  job_done_.wait(lock, [this] { return queued_ == 0 && running_ == 0; });
}

bool FileSyncer::let_go() {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool held = queued_ + running_ > 0;
  for (; queued_ > 0; --queued_) {
    sys::close(jobs_[first_].fd);
    first_ = (first_ + 1) % kMostHeld;
  }
  job_done_.wait(lock, [this] { return running_ == 0; });
  return held;
}

}  // namespace host
