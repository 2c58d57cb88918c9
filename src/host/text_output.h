#ifndef FBCONVERT_HOST_TEXT_OUTPUT_H_
#define FBCONVERT_HOST_TEXT_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/io_error.h"
#include "host/output_comparison.h"

namespace host {

/// An output text file: every LF written is stored as CR LF, every other byte unchanged,
/// on every host. Writes collect in a buffer allocated once per object (and reused when
/// the object is opened again) and go to the file when it fills and on close.
class TextOutput {
 public:
  static constexpr size_t kDefaultBuffer = 256 * 1024;

  explicit TextOutput(size_t buffer = kDefaultBuffer);
  /// Flushes and closes a file still open; errors are not reported on this way out.
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  enum class Mode { kCreate, kAppend };

  /// Creates or truncates (kCreate), or opens for appending, creating it if missing
  /// (kAppend), the file `host_path`; `dos_name` names it in messages. A file still open
  /// is closed first. Returns false, with `reason` set, when it cannot be opened.
  bool open(const std::string& host_path, std::string_view dos_name, Mode mode,
            std::string& reason);

  /// Takes over `fd`, a staged file already open for writing, closing a file still open
  /// first; `host_path` and `dos_name` name it in messages. Every megabyte written, and its
  /// close, start writing it to the disk, so that the commit's wait for the disk overlaps
  /// the run. Room on the disk that another thread set aside past its end (write_staged)
  /// is given back as it is closed.
  /// With `compare`, every byte is also given to it as it is written; with `fd` -1 the
  /// bytes go nowhere else (a check, which writes no file).
  void adopt(int fd, const std::string& host_path, std::string_view dos_name,
             OutputComparison* compare = nullptr);

  /// Opens no file: the bytes written collect in the buffer, which grows to hold them all,
  /// until clear(); collected() returns them as the file would hold them. A file still
  /// open is closed first.
  void collect();

  /// Returns the bytes collected since collect() or clear().
  std::string_view collected() const { return std::string_view(buffer_.get(), used_); }

  /// Forgets the bytes collected, keeping the buffer for the next.
  void clear() { used_ = 0; }

  /// Returns whether a file is open.
  bool is_open() const { return open_; }

  /// Returns whether the file is written in place by open() (a device or a pipe) rather
  /// than staged.
  bool in_place() const { return in_place_; }

  /// Returns the descriptor of this staged file while nothing has been written to it and
  /// nothing compares its bytes (no check, no report), so that another thread may write
  /// its first bytes with write_staged(); -1 otherwise.
  int fresh_descriptor() const {
    return staged_ && compare_ == nullptr && used_ == 0 && written_ == 0 ? fd_ : -1;
  }

  /// Counts the `n` bytes another thread wrote to fresh_descriptor() with write_staged(),
  /// after which room set aside past the end is left or not (`room_past_end`, as
  /// StagedWrites::room_past_end() said then), to be given back as the file is closed.
  void written_elsewhere(size_t n, bool room_past_end) {
    written_ += n;
    room_past_end_ = room_past_end;
  }

  /// Writes `bytes`, already as the file holds them (each line end a CR LF): copied into
  /// the buffer when they fit, else written out after the buffered bytes in one write.
  /// Throws IoError (kWrite) when a write fails.
  void put_formatted(std::string_view bytes);

  /// Writes `text`, storing each LF as CR LF. Throws IoError (kWrite) when a write fails.
  void put(std::string_view text) {
    if (text.find('\n') == std::string_view::npos && text.size() <= capacity_ - used_) {
      std::char_traits<char>::copy(buffer_.get() + used_, text.data(), text.size());
      used_ += text.size();
      return;
    }
    put_slow(text);
  }

  /// Writes one byte (an LF as CR LF).
  void put(char c) {
    if (c == '\n' || capacity_ - used_ < 1) return put_slow(std::string_view(&c, 1));
    buffer_[used_++] = c;
  }

  /// Returns where the next `n` bytes go in the buffer, writing the buffered bytes out
  /// first when there is not room for them. The bytes placed there are stored as they
  /// stand, without the LF rule: the caller writes each line end as CR LF itself. They
  /// count once finish_reserved() is given the position after the last of them; nothing
  /// else may be called on this object in between, and nothing may be written past the
  /// `n` bytes (a debug build stops at either). Throws IoError (kWrite) when a write fails.
  char* reserve(size_t n) {
#ifndef NDEBUG
    unwatch();
#endif
    if (capacity_ - used_ < n) make_room(n);
#ifndef NDEBUG
    watch(n);
#endif
    return buffer_.get() + used_;
  }

  /// Keeps the bytes placed since reserve() up to `end`, which lies within the reserved
  /// bytes.
  void finish_reserved(const char* end) {
#ifndef NDEBUG
    check_reserved(end);
#endif
    used_ = static_cast<size_t>(end - buffer_.get());
  }

  /// Writes the buffered bytes and closes the file. Throws IoError (kWrite) when a write
  /// or the close fails; the file is closed either way.
  void close();

  const std::string& dos_name() const { return dos_name_; }
  const std::string& host_path() const { return host_path_; }

 private:
  void put_slow(std::string_view text);
  void make_room(size_t n);                    // throws IoError
  void flush();                                // throws IoError
  void write_out(const char* data, size_t n);  // to the file; throws IoError
  void grow(size_t n);                         // collecting: room for `n` more bytes
  int release();  // lets the comparison go; returns the descriptor, now the caller's
#ifndef NDEBUG
  // Debug builds: watch() notes the `n` bytes reserve() hands out and, under
  // AddressSanitizer, makes the bytes just past them unwritable, so that a copy running
  // over the span stops the program where it writes; check_reserved() stops it when
  // `end` lies outside the span, and unwatch() lifts the watch.
  void watch(size_t n);
  void check_reserved(const char* end);
  void unwatch();
  bool watching_ = false;
  size_t reserved_end_ = 0;  // where the span handed out ends, while watching_
#endif

  int fd_ = -1;  // -1 when open_ for a check alone
  bool open_ = false;
  bool in_place_ = false;                // opened by open()
  bool collecting_ = false;              // collect(): no file, the buffer grows
  OutputComparison* compare_ = nullptr;  // given every byte written, when set
  bool staged_ = false;         // adopted: a staged file, which starts going to the disk as written
  size_t unsent_ = 0;           // bytes of a staged file written since its writeback last started
  uint64_t written_ = 0;        // bytes that went to the file
  bool room_past_end_ = false;  // write_staged() left room set aside past the end
  static constexpr size_t kWritebackEvery = 1024 * 1024;
  std::unique_ptr<char[]> buffer_;
  size_t capacity_;
  size_t used_ = 0;
  std::string dos_name_;
  std::string host_path_;
};

/// Where the writes of write_staged() into one staged file stand.
struct StagedWrites {
  uint64_t written = 0;   ///< the bytes written
  uint64_t reserved = 0;  ///< the bytes that room on the disk was set aside for
  /// The bytes the file is likely to hold once written, when the writer can tell (0 when
  /// not): no room is set aside past them, so that little is left to give back.
  uint64_t expected = 0;
  /// The next write is the file's whole content as far as the writer can tell (an area's
  /// listing converted in one stretch): the room it takes is set aside at once.
  bool whole = false;
  /// The next write ends the file as far as the writer can tell (an area's last stretch):
  /// room set aside past it goes back before its bytes start to the disk.
  bool last = false;

  /// Returns whether room set aside is left past the bytes written, for the file's close
  /// to give back.
  bool room_past_end() const;
};

/// Writes `bytes` to `fd`, a staged file's descriptor that TextOutput::fresh_descriptor()
/// gave, after the bytes `writes` counts, and starts writing them to the disk; another
/// thread than the output's may call it, one at a time for a file. Once the file has grown
/// past a megabyte, room on the disk is set aside ahead of the writes, up to the size
/// `writes` expects; a first write of the whole content (`writes.whole`) of
/// 128 KiB or more gets the room it takes set aside before it, and after the last write
/// (`writes.last`) the room left past the end goes back. Returns the system's error.
SystemError write_staged(int fd, std::string_view bytes, StagedWrites& writes);

}  // namespace host

#endif  // FBCONVERT_HOST_TEXT_OUTPUT_H_
