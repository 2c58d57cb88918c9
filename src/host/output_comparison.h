#ifndef FBCONVERT_HOST_OUTPUT_COMPARISON_H_
#define FBCONVERT_HOST_OUTPUT_COMPARISON_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

/// What a run does to one of its outputs, as the report and a check tell it.
enum class OutputFate {
  kNew,        ///< there was no such file
  kChanged,    ///< the file gets other bytes
  kUnchanged,  ///< the file gets the bytes it holds
  kAppended,   ///< lines are added to the end of the file
  kDirect,     ///< no file but a device or a pipe, written in place
  kRemoved,    ///< the file is no output of the run and goes at the commit
};

/// The bytes a run writes to an output, compared as they are written with the file the
/// output replaces, to tell its fate. The old file is opened for reading only, while the
/// output is open, and read a chunk at a time: the comparison takes no memory of its own
/// beyond the chunk on the stack.
class OutputComparison {
 public:
  /// Starts the comparison with the existing file `old_path`, or with none when
  /// `existed` is false; `append` when the output adds to the end of the file.
  void start(std::string old_path, bool existed, bool append);

  /// Notes that the output is opened again: from its start when `append` is false (it
  /// is written anew, a list no longer only added to), else after what it holds.
  void reopen(bool append);

  /// Compares the next `n` bytes of the output with the old file's bytes at that place,
  /// or counts its lines when it only adds to the file. A read that fails counts as
  /// bytes that differ.
  void take(const char* data, size_t n);

  /// Notes that the output is closed, for now: the old file is let go.
  void pause();

  /// Returns the output's fate once it is written.
  OutputFate fate();

  /// Returns how many lines were added, for kAppended.
  int64_t lines_added() const { return lines_; }

  ~OutputComparison() { pause(); }

 private:
  bool open_old();  // opens the old file unless open; returns false when it cannot be read

  std::string old_path_;
  bool existed_ = false;
  bool append_ = false;   // the output only adds lines to the old file
  bool differs_ = false;  // a byte differs from the old file's, or the old file is shorter
  int old_fd_ = -1;       // open while the output is
  uint64_t at_ = 0;       // how many bytes the output has been given
  int64_t lines_ = 0;     // added lines, for append_
};

}  // namespace host

#endif  // FBCONVERT_HOST_OUTPUT_COMPARISON_H_
