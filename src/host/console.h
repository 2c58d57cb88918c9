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

  /// Makes the console quiet (no progress, no clearing) or not.
  void set_quiet(bool quiet) { quiet_ = quiet; }

  /// Says that standard output was closed when the process started (and is the null
  /// device now): flush_ok() then fails as a write to a closed descriptor does.
  void set_output_closed(bool closed) { output_closed_ = closed; }

  /// Clears the screen when standard output is a terminal and the console is not quiet;
  /// otherwise writes nothing.
  void clear_screen();

  /// Writes `text` to standard output; a write that fails is kept for flush_ok().
  void print(std::string_view text);

  /// Writes the progress text `text` to standard output unless the console is quiet.
  void progress(std::string_view text) {
    if (!quiet_) print(text);
  }

  /// Writes the line "fbconvert: `text`" to standard error, after everything printed so far.
  void diagnose(std::string_view text);

  /// Writes out what standard output holds.
  void flush() { std::fflush(out_); }

  /// Writes out what standard output holds; returns false, with `reason` set, when
  /// anything printed could not be written (a log file on a full disk, say).
  bool flush_ok(std::string& reason);

 private:
  std::FILE* out_;
  std::FILE* err_;
  bool quiet_ = false;
  bool output_closed_ = false;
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
