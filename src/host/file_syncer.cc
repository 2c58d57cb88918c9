#include "host/file_syncer.h"

#include "host/interrupts.h"
#include "host/seam.h"
#include "host/system_file.h"

namespace host {
namespace {

// Enough threads for the system to commit files together, few enough to cost nothing.
constexpr size_t kThreads = 4;
// The copies of descriptors waiting at most: well within any limit on open files.
constexpr size_t kMostWaiting = 64;

// Writes `fd`, the file `file`, to the disk, put to the seam first (from any thread).
SystemError write_to_disk(int fd, const FileSyncer::File& file) {
  const char* path = file.path != nullptr ? file.path->c_str() : "";
  if (SystemError error = seam::before(seam::Call::kSyncFiles, path)) return error;
  return system_file::sync_data(fd);
}

}  // namespace

FileSyncer::~FileSyncer() {
  cancel();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void FileSyncer::sync(int fd, File& file) {
  file.handed = true;
  int copy = -1;
  if (system_file::duplicate(fd, copy)) {
    if (SystemError error = write_to_disk(fd, file); error && !file.error) file.error = error;
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (threads_.empty()) {
    // Started with interrupts held, the threads keep them held for good, so that an
    // interrupt is always taken by the thread that knows what the run is doing.
    InterruptsHeld held;
    for (size_t i = 0; i < kThreads; ++i) threads_.emplace_back([this] { work(); });
  }
  changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
  waiting_.push_back({copy, &file});
  lock.unlock();
  changed_.notify_all();
}

void FileSyncer::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopping
    const Job job = waiting_.front();
    waiting_.pop_front();
    ++busy_;
    lock.unlock();
    changed_.notify_all();  // room for one more
    SystemError error = write_to_disk(job.fd, *job.file);
    if (SystemError closed = system_file::close(job.fd); closed && !error) error = closed;
    lock.lock();
    if (error && !job.file->error) job.file->error = error;
    --busy_;
    if (busy_ == 0 && waiting_.empty()) changed_.notify_all();
  }
}

void FileSyncer::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return waiting_.empty() && busy_ == 0; });
}

void FileSyncer::cancel() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (const Job& job : waiting_) system_file::close(job.fd);
  waiting_.clear();
  changed_.notify_all();
  changed_.wait(lock, [this] { return busy_ == 0; });
}

}  // namespace host
