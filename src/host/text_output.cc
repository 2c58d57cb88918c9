#include "host/text_output.h"

#include <cstring>

#include "host/system.h"

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#define FBCONVERT_TEXT_OUTPUT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FBCONVERT_TEXT_OUTPUT_ASAN 1
#endif
#endif
#if defined(FBCONVERT_TEXT_OUTPUT_ASAN)
#include <sanitizer/asan_interface.h>
#endif
#endif

namespace host {

namespace {

// A staged file that another thread writes, and whose final size that thread can tell,
// gets room on the disk set aside ahead of its writes once it has grown past kRoomFrom
// bytes (a big area's listing), so that they allocate no block page by page, which costs
// about as much again as copying their bytes: kRoomStep bytes at a time, never past the
// size expected. A file whose size is not known gets none: room left over is given back
// as the file is closed, which costs more than setting it aside (the file system may
// tell the disk of every block freed) and would come at the end of the run. Room is only
// set aside while the file system keeps kKeepFree bytes free besides, so that no other
// file of the run, nor of another program, is left without room this file may not take.
constexpr uint64_t kRoomFrom = 1024 * 1024;
constexpr uint64_t kRoomStep = 16 * 1024 * 1024;
constexpr uint64_t kKeepFree = 256 * 1024 * 1024;
// `reserved` once the system refused: no more is asked for that file.
constexpr uint64_t kNoMoreRoom = UINT64_MAX;
// A file written whole in one write (an area's listing in one stretch) gets the room its
// bytes take allocated before the write, from this size on, which spares the write
// allocating it page by page: about a sixth of its cost at 300 KiB, where a small file
// saves less than the call costs. That room is no more than the write takes anyway, so
// it needs no free space kept besides.
constexpr uint64_t kWholeRoomFrom = 128 * 1024;

// Sets room aside ahead of the next `n` bytes that `writes` are to write to the staged
// file `fd`, when the room set aside so far does not take them.
void make_room_on_disk(int fd, StagedWrites& writes, size_t n) {
  const uint64_t written = writes.written;
  uint64_t& reserved = writes.reserved;
  if (writes.whole && written == 0 && n >= kWholeRoomFrom) {
    sys::take_room(fd, n);
    return;
  }
  if (n == 0 || writes.expected == 0 || written + n < kRoomFrom || written + n <= reserved ||
      reserved == kNoMoreRoom) {
    return;
  }
  const uint64_t left = writes.expected > written ? writes.expected - written : 0;
  uint64_t room = left < kRoomStep ? left : kRoomStep;
  if (room < n) room = n;
  reserved = sys::reserve_room(fd, room, kKeepFree) ? written + room : kNoMoreRoom;
}

}  // namespace

#ifndef NDEBUG
namespace {
// Bytes past a reserved span that a debug build under AddressSanitizer makes unwritable:
// more than any fixed-size copy of the converter's lines runs over.
constexpr size_t kGuard = 64;
}  // namespace

void TextOutput::watch(size_t n) {
  watching_ = true;
  reserved_end_ = used_ + n;
#if defined(FBCONVERT_TEXT_OUTPUT_ASAN)
  const size_t guard = capacity_ - reserved_end_ < kGuard ? capacity_ - reserved_end_ : kGuard;
  __asan_poison_memory_region(buffer_.get() + reserved_end_, guard);
#endif
}

void TextOutput::unwatch() {
  if (!watching_) return;
  watching_ = false;
#if defined(FBCONVERT_TEXT_OUTPUT_ASAN)
  const size_t guard = capacity_ - reserved_end_ < kGuard ? capacity_ - reserved_end_ : kGuard;
  __asan_unpoison_memory_region(buffer_.get() + reserved_end_, guard);
#endif
}

void TextOutput::check_reserved(const char* end) {
  const char* const start = buffer_.get() + used_;
  if (!watching_ || end < start || end > buffer_.get() + reserved_end_) {
    std::fprintf(stderr, "TextOutput %s: finish_reserved() outside the span reserved\n",
                 dos_name_.c_str());
    std::abort();
  }
  unwatch();
}
#endif

TextOutput::TextOutput(size_t buffer) : buffer_(new char[buffer]), capacity_(buffer) {}

TextOutput::~TextOutput() {
#ifndef NDEBUG
  unwatch();
#endif
  if (!open_) return;
  try {
    flush();
  } catch (const IoError&) {
    // Already on a failing way out; the first failure is the one reported.
  }
  if (const int fd = release(); fd >= 0) sys::close(fd);
}

bool TextOutput::open(const std::string& host_path, std::string_view dos_name, Mode mode,
                      std::string& reason) {
  if (open_) close();
#ifndef NDEBUG
  unwatch();
#endif
  dos_name_.assign(dos_name);
  host_path_ = host_path;
  used_ = 0;
  staged_ = false;
  collecting_ = false;
  unsent_ = 0;
  written_ = 0;
  room_past_end_ = false;
  compare_ = nullptr;
  // Binary mode: the CR LF line ends are made here, the same on every host.
  if (SystemError error =
          sys::open(host_path.c_str(),
                    mode == Mode::kCreate ? sys::Open::kCreate : sys::Open::kAppend, fd_)) {
    fd_ = -1;
    reason = error.text();
    return false;
  }
  open_ = true;
  in_place_ = true;
  return true;
}

void TextOutput::collect() {
  if (open_) close();
#ifndef NDEBUG
  unwatch();
#endif
  used_ = 0;
  fd_ = -1;
  open_ = true;
  in_place_ = false;
  collecting_ = true;
  compare_ = nullptr;
  staged_ = false;
  unsent_ = 0;
  written_ = 0;
  room_past_end_ = false;
}

void TextOutput::adopt(int fd, const std::string& host_path, std::string_view dos_name,
                       OutputComparison* compare) {
  if (open_) close();
#ifndef NDEBUG
  unwatch();
#endif
  dos_name_.assign(dos_name);
  host_path_ = host_path;
  used_ = 0;
  fd_ = fd;
  open_ = true;
  in_place_ = false;
  collecting_ = false;
  compare_ = compare;
  staged_ = fd >= 0;
  unsent_ = 0;
  written_ = 0;
  room_past_end_ = false;
}

void TextOutput::put_slow(std::string_view text) {
  while (!text.empty()) {
    if (used_ + 2 > capacity_) {
      if (collecting_) {
        grow(text.size() + 2);
      } else {
        flush();
      }
    }
    size_t room = capacity_ - used_ - 1;  // keep one byte for the CR of a CR LF
    size_t chunk = text.size() < room ? text.size() : room;
    const char* lf = static_cast<const char*>(std::memchr(text.data(), '\n', chunk));
    size_t plain = lf != nullptr ? static_cast<size_t>(lf - text.data()) : chunk;
    std::memcpy(buffer_.get() + used_, text.data(), plain);
    used_ += plain;
    if (lf != nullptr) {
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
      ++plain;
    }
    text.remove_prefix(plain);
  }
}

void TextOutput::grow(size_t n) {
  size_t capacity = capacity_ * 2;
  if (capacity < used_ + n) capacity = used_ + n;
  std::unique_ptr<char[]> bigger(new char[capacity]);
  std::memcpy(bigger.get(), buffer_.get(), used_);
  buffer_ = std::move(bigger);
  capacity_ = capacity;
}

void TextOutput::make_room(size_t n) {
  if (collecting_) return grow(n);
  flush();
  if (capacity_ < n) {  // only a buffer made smaller than one reservation grows
    buffer_.reset(new char[n]);
    capacity_ = n;
  }
}

void TextOutput::flush() {
  if (collecting_) return;
  const size_t used = used_;
  used_ = 0;  // whatever happens, these bytes are not written twice
  write_out(buffer_.get(), used);
}

void TextOutput::put_formatted(std::string_view bytes) {
#ifndef NDEBUG
  unwatch();
#endif
  const size_t n = bytes.size();
  if (n > capacity_ - used_) {
    if (collecting_) {
      grow(n);
    } else {
      flush();
      // More than the buffer holds goes out as it is, in one write.
      if (n > capacity_) return write_out(bytes.data(), n);
    }
  }
  if (n != 0) std::memcpy(buffer_.get() + used_, bytes.data(), n);
  used_ += n;
}

void TextOutput::write_out(const char* data, size_t used) {
  if (compare_ != nullptr) compare_->take(data, used);
  if (fd_ < 0) return;
  written_ += used;
  if (SystemError error = sys::write_all(fd_, data, used)) {
    throw IoError(IoError::Kind::kWrite, dos_name_, host_path_, error.text());
  }
  // A staged file goes to the disk while the run goes on, so that the commit, which waits
  // until every staged byte is on the disk, finds little left to wait for: a megabyte at
  // a time, and the rest as it is closed.
  if (staged_ && (unsent_ += used) >= kWritebackEvery) {
    sys::start_writeback(fd_);
    unsent_ = 0;
  }
}

int TextOutput::release() {
  if (compare_ != nullptr) compare_->pause();
  compare_ = nullptr;
  open_ = false;
  collecting_ = false;
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void TextOutput::close() {
  if (!open_) return;
  try {
    flush();
  } catch (...) {
    if (const int fd = release(); fd >= 0) sys::close(fd);
    throw;
  }
  if (staged_ && unsent_ > 0) sys::start_writeback(fd_);
  // The thread that wrote a file that grew big may have set room aside past its end
  // (write_staged). Only then is it given back: cutting a file at its size waits for its
  // last page to reach the disk, as the writeback just started may be writing it.
  if (staged_ && room_past_end_) sys::give_back_room(fd_);
  const int fd = release();
  if (fd < 0) return;
  if (SystemError error = sys::close(fd)) {
    throw IoError(IoError::Kind::kWrite, dos_name_, host_path_, error.text());
  }
}

bool StagedWrites::room_past_end() const { return reserved != kNoMoreRoom && reserved > written; }

SystemError write_staged(int fd, std::string_view bytes, StagedWrites& writes) {
  make_room_on_disk(fd, writes, bytes.size());
  writes.written += bytes.size();
  if (SystemError error = sys::write_all(fd, bytes.data(), bytes.size())) return error;
  // Cut at its size before its last page starts to the disk: once it has, the cut waits
  // until that page is written.
  if (writes.last && writes.room_past_end()) {
    sys::give_back_room(fd);
    writes.reserved = writes.written;
  }
  sys::start_writeback(fd);
  return SystemError();
}

}  // namespace host
