#ifndef FBCONVERT_HOST_INPUT_FILE_H_
#define FBCONVERT_HOST_INPUT_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/io_error.h"

namespace host {

/// A binary input file read through a window: a buffer holding a stretch of the file.
/// Sequential reads and seeks that land inside the window cost no system call; only a
/// position outside it refills the window from there. The buffer is allocated once per
/// object and reused when the object is opened again.
class InputFile {
 public:
  static constexpr size_t kDefaultWindow = 64 * 1024;

  explicit InputFile(size_t window = kDefaultWindow);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// Opens `host_path` for binary reading, closing any file open before; `dos_name` names
  /// the file in messages. Returns false, with `reason` set, when it cannot be opened.
  bool open(const std::string& host_path, std::string_view dos_name, std::string& reason);

  /// Reads the file `owner` has open through a window of this object's own, from its
  /// start, closing any file open before; `owner` keeps the file, which must stay open
  /// until this object is closed or reads another. Objects sharing a file may read it on
  /// several threads at once: each read names its own position.
  void share(const InputFile& owner);

  /// Returns the file's size as it was when opened (0 for a pipe or a device).
  uint64_t size_at_open() const { return size_; }

  /// Returns whether the file is a pipe, socket or device, which every read refuses.
  bool is_stream() const { return stream_; }

  /// Returns why the last open() failed; empty after one that succeeded.
  const SystemError& open_error() const { return open_error_; }

  /// Returns whether a file is open.
  bool is_open() const { return fd_ >= 0; }

  /// Copies up to `n` bytes from the current position into `dst` and advances past them.
  /// Returns the number copied, less than `n` only at the end of the file.
  /// Throws IoError (kRead) on a read error, and when the file is a pipe, socket or
  /// device rather than a file.
  size_t read(void* dst, size_t n);

  /// Points `data` at the bytes from the current position on, up to `n` (at most the
  /// window's size), without moving past them, and returns how many there are: fewer
  /// than `n` only at the end of the file. The bytes stay valid until the next call on
  /// this object. Throws IoError as read does.
  size_t peek(const unsigned char*& data, size_t n) {
    if (pos_ >= window_start_ && pos_ + n <= window_start_ + window_size_) {
      data = window_.get() + (pos_ - window_start_);
      return n;
    }
    return peek_slow(data, n);
  }

  /// Moves the current position `n` bytes on.
  void skip(size_t n) { pos_ += n; }

  /// Moves the current position to byte `offset` from the start of the file.
  void seek(uint64_t offset) { pos_ = offset; }

  /// Returns the current position: the bytes read so far, for a file read from its start.
  uint64_t position() const { return pos_; }

  /// Closes the file; a no-op when none is open.
  void close();

  const std::string& dos_name() const { return dos_name_; }
  const std::string& host_path() const { return host_path_; }

 private:
  /// Refills the window starting at `pos_`; returns the bytes now available there.
  size_t fill();
  size_t peek_slow(const unsigned char*& data, size_t n);

  /// Starts reading a file just opened or shared, from its start.
  void rewind();

  int fd_ = -1;
  bool owned_ = false;      // closed with this object; not a file another object shares
  SystemError open_error_;  // why the last open failed
  bool stream_ = false;     // a pipe, socket or device: every read is refused
  uint64_t size_ = 0;       // the size when opened
  std::unique_ptr<unsigned char[]> window_;
  size_t capacity_;
  uint64_t window_start_ = 0;  // file offset of window_[0]
  size_t window_size_ = 0;     // valid bytes in window_
  uint64_t pos_ = 0;           // current read position in the file
  bool at_eof_ = false;        // the file ends at window_start_ + window_size_
  std::string dos_name_;
  std::string host_path_;
};

}  // namespace host

#endif  // FBCONVERT_HOST_INPUT_FILE_H_
