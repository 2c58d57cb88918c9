#include "host/input_file.h"

#include <cstring>

#include "host/staging.h"
#include "host/system.h"

namespace host {

InputFile::InputFile(size_t window) : window_(new unsigned char[window]), capacity_(window) {}

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& host_path, std::string_view dos_name, std::string& reason) {
  close();
  dos_name_.assign(dos_name);
  host_path_ = host_path;
  open_error_ = sys::open(host_path.c_str(), sys::Open::kRead, fd_);
  if (open_error_) {
    reason = open_error_.text();
    return false;
  }
  owned_ = true;
  stream_ = sys::is_stream(fd_, size_);
  rewind();
  return true;
}

void InputFile::share(const InputFile& owner) {
  close();
  dos_name_ = owner.dos_name_;
  host_path_ = owner.host_path_;
  open_error_ = SystemError();
  fd_ = owner.fd_;
  owned_ = false;
  stream_ = owner.stream_;
  size_ = owner.size_;
  rewind();
}

void InputFile::rewind() {
  window_start_ = 0;
  window_size_ = 0;
  pos_ = 0;
  at_eof_ = false;
}

void InputFile::close() {
  if (fd_ >= 0 && owned_) sys::close(fd_);
  fd_ = -1;
  owned_ = false;
}

size_t InputFile::fill() {
  // A pipe or a device (say a link to /dev/zero) could keep a read loop going forever.
  if (stream_) {
    throw IoError(IoError::Kind::kRead, dos_name_, host_path_, "Not a regular file");
  }
  size_t got = 0;
  SystemError error = sys::read_at(fd_, window_.get(), capacity_, pos_, got);
  // A part of the file another program has locked (on Windows, a byte-range lock) keeps
  // the read out: it is waited for as a file another program holds is at its open, up to
  // a few seconds, and then named in use by another program.
  if (error && sys::is_held(error)) {
    error = Staging::wait_alone_while_held(
        [&] { return sys::read_at(fd_, window_.get(), capacity_, pos_, got); });
  }
  if (error) throw IoError(IoError::Kind::kRead, dos_name_, host_path_, error.text());
  window_start_ = pos_;
  window_size_ = got;
  at_eof_ = window_size_ < capacity_;  // a regular file reads short only at its end
  return window_size_;
}

size_t InputFile::read(void* dst, size_t n) {
  auto* out = static_cast<unsigned char*>(dst);
  size_t done = 0;
  while (done < n) {
    size_t available;
    if (pos_ >= window_start_ && pos_ < window_start_ + window_size_) {
      available = static_cast<size_t>(window_start_ + window_size_ - pos_);
    } else if (at_eof_ && pos_ >= window_start_ + window_size_ && pos_ >= window_start_) {
      break;  // at or past the known end of the file
    } else {
      available = fill();
      if (available == 0) break;
    }
    size_t take = available < n - done ? available : n - done;
    std::memcpy(out + done, window_.get() + (pos_ - window_start_), take);
    done += take;
    pos_ += take;
  }
  return done;
}

size_t InputFile::peek_slow(const unsigned char*& data, size_t n) {
  if (n > capacity_) n = capacity_;
  if (at_eof_ && pos_ >= window_start_) {
    // The window holds the rest of the file: whatever there is lies in it.
    const uint64_t end = window_start_ + window_size_;
    const size_t available = pos_ < end ? static_cast<size_t>(end - pos_) : 0;
    data = window_.get() + (available != 0 ? pos_ - window_start_ : 0);
    return available < n ? available : n;
  }
  const size_t available = fill();
  data = window_.get();
  return available < n ? available : n;
}

}  // namespace host
