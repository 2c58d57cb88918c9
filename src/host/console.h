#ifndef FBCONVERT_HOST_CONSOLE_H_
#define FBCONVERT_HOST_CONSOLE_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "host/io_error.h"

namespace host {

/// The console: progress and messages on standard output (with the host's own line
/// end), diagnostics on standard error. A quiet console drops the progress lines and
/// leaves the screen as it is.
class Console {
 public:
  explicit Console(std::FILE* out = stdout, std::FILE* err = stderr) : out_(out), err_(err) {}
  /// Writes out what print() still holds.
  ~Console() { write_held(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  /// Makes the console quiet (no progress, no clearing) or not.
  void set_quiet(bool quiet) { quiet_ = quiet; }

  /// Says that standard output was closed when the process started (and is the null
  /// device now): flush_ok() then fails as a write to a closed descriptor does.
  void set_output_closed(bool closed) { output_closed_ = closed; }

  /// Clears the screen when standard output is a terminal and the console is not quiet;
  /// otherwise writes nothing.
  void clear_screen();

  /// Writes `text` to standard output; a write that fails is kept for flush_ok(). Text
  /// for a terminal goes to the stream at once; other text is gathered and handed on a
  /// block at a time, as the stream itself would write it, since a run prints lines by
  /// the thousand.
  void print(std::string_view text) {
    if (held_.size() + text.size() <= kBlock && !to_screen()) {
      held_.append(text);
    } else {
      print_through(text);
    }
  }

  /// Writes the progress text `text` to standard output unless the console is quiet.
  void progress(std::string_view text) {
    if (!quiet_) print(text);
  }

  /// Writes the line "fbconvert: `text`" to standard error, after everything printed so far.
  void diagnose(std::string_view text);

  /// Writes out what standard output holds.
  void flush() {
    write_held();
    std::fflush(out_);
  }

  /// Writes out what standard output holds; returns false, with `reason` set, when
  /// anything printed could not be written (a log file on a full disk, say).
  bool flush_ok(std::string& reason);

 private:
  static constexpr size_t kBlock = 4096;  // what print() gathers at most

  /// Returns whether standard output shows on a screen, asked once.
  bool to_screen() {
    if (screen_ == Known::kNotYet) screen_ = screen() ? Known::kYes : Known::kNo;
    return screen_ == Known::kYes;
  }
  bool screen();

  /// Hands what print() gathered, then `text`, to the stream.
  void print_through(std::string_view text);

  /// Hands what print() gathered to the stream.
  void write_held();

  /// Writes `text` to the stream, keeping the first failure.
  void put(std::string_view text);

  enum class Known { kNotYet, kYes, kNo };
  std::FILE* out_;
  std::FILE* err_;
  bool quiet_ = false;
  bool output_closed_ = false;
  Known screen_ = Known::kNotYet;
  std::string held_;  // printed text not yet handed to the stream
  SystemError lost_;  // why the first write to standard output that failed did
};

/// Which of the standard streams were closed when the process started.
struct ClosedStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

/// Opens the null device onto each of standard input, output and error that is closed,
/// so that no file the run opens later takes its place (and the console's text with it);
/// returns which were closed.
ClosedStreams fill_closed_std_streams();

/// The system the program runs on, for the words of the help and messages that differ.
enum class HostSystem { kPosix, kWindows };

/// Returns the system the program runs on.
HostSystem host_system();

}  // namespace host

#endif  // FBCONVERT_HOST_CONSOLE_H_
