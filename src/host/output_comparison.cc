/*
 * Tells what a run does to an output by comparing its bytes, as they arrive, with the file already
 * there. start() sets the state, take() moves at_ through both in step, and fate() settles the
 * result with a look past the output's end. The old file is opened on first need; after pause() a
 * later call opens it again and carries on at at_.
 */
#include "host/output_comparison.h"

#include <algorithm>
#include <cstring>

#include "host/system.h"

namespace host {

void OutputComparison::start(std::string old_path, bool existed, bool append) {
  pause();
  old_path_ = std::move(old_path);
  existed_ = existed;
  append_ = append && existed;
  differs_ = false;
  at_ = 0;
  lines_ = 0;
}

void OutputComparison::reopen(bool append) {
  if (append) return;
  // The output begins again: what it holds is compared anew, with the file.
  append_ = false;
  differs_ = false;
  at_ = 0;
}

void OutputComparison::take(const char* data, size_t n) {
  if (append_) {
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(p, '\n', data + n - p)));
         ++p) {
      ++lines_;
    }
    return;
  }
  if (!existed_ || differs_ || n == 0) {
    at_ += n;
    return;
  }
  if (!open_old()) {
    differs_ = true;
    at_ += n;
    return;
  }
  char chunk[64 * 1024];
  while (n > 0 && !differs_) {
    size_t got = 0;
    const size_t want = std::min(n, sizeof chunk);
    // A short read is no difference: only the bytes got are compared and the loop goes on. Getting
    // none means the old file ended first.
    if (sys::read_at(old_fd_, chunk, want, at_, got) || got == 0 ||
        std::memcmp(chunk, data, got) != 0) {
      differs_ = true;
      break;
    }
    at_ += got;
    data += got;
    n -= got;
  }
  // Adds what was left uncompared after a difference, so at_ still counts the whole output.
  at_ += n;
}

bool OutputComparison::open_old() {
  if (old_fd_ >= 0) return true;
  if (sys::open(old_path_.c_str(), sys::Open::kRead, old_fd_)) {
    old_fd_ = -1;
    return false;
  }
  return true;
}

void OutputComparison::pause() {
  if (old_fd_ < 0) return;
  sys::close(old_fd_);
  old_fd_ = -1;
}

OutputFate OutputComparison::fate() {
  if (!existed_) return OutputFate::kNew;
  if (append_) return OutputFate::kAppended;
  if (!differs_) {
    // Bytes past the output's end: the old file is longer.
    char byte;
    size_t got = 0;
    if (!open_old()) return OutputFate::kChanged;
    // With a 10-byte output over a 12-byte file, at_ is 10 and the read gets a byte, so the fate
    // is kChanged.
    if (sys::read_at(old_fd_, &byte, 1, at_, got) || got != 0) differs_ = true;
    pause();
  }
  return differs_ ? OutputFate::kChanged : OutputFate::kUnchanged;
}

}  // namespace host
