#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/console.h"
#include "host/disk.h"
#include "host/interrupts.h"
#include "host/seam.h"
#include "run/options.h"
#include "run/preflight.h"
#include "run/run.h"
#include "run/usage.h"
#include "tbbs/collapse.h"

namespace {

/// Writes `text`, a help or version answer, to standard output; returns the exit status:
/// 0, or 1 after a diagnostic when the text could not be written (a full disk, say).
int answer(std::string_view text, bool output_closed) {
  host::Console console;
  console.set_output_closed(output_closed);
  console.print(text);
  std::string reason;
  if (console.flush_ok(reason)) return 0;
  console.diagnose("standard output: " + reason);
  return 1;
}

}  // namespace

// The help and version requests, and an argument not understood, answer without
// touching a file.
int main(int argc, char** argv) {
  // Before any file is opened: a closed standard stream would be the number of the first
  // file opened, and the console's text would go into it.
  const host::ClosedStreams closed = host::fill_closed_std_streams();
  const run::Options options =
      run::parse_options(std::span<const char* const>(argv + 1, argc > 1 ? argc - 1 : 0));
  switch (options.request) {
    case run::Options::Request::kHelp:
      return answer(run::help_text(), closed.output);
    case run::Options::Request::kVersion:
      return answer(std::string("fbconvert ") + FBCONVERT_VERSION + "\n", closed.output);
    case run::Options::Request::kRejected:
      std::fputs(run::refusal_text(options).c_str(), stderr);
      return 2;
    case run::Options::Request::kConvert:
      break;
  }
  // A reader of standard output that goes away must not stop the conversion half way;
  // an interrupt stops it, and leaves every file as it was.
  host::ignore_write_signals();
  host::remove_tracked_files_on_interrupt();
  // Descriptions are collapsed the widest way this processor has; a test build may name
  // another.
  tbbs::use_way(tbbs::choose_way(host::seam::collapse_way()));
  host::Disk disk(host::process_environment());
  const char* ra_env = std::getenv("RA");
  const std::string_view ra = ra_env != nullptr ? ra_env : "";
  // Refused as a usage error before any file is opened.
  if (const int refused = run::preflight(disk, ra, options)) return refused;
  host::Console console;
  console.set_quiet(options.quiet);
  console.set_output_closed(closed.output);
  return run::run_conversion(disk, console, ra, options);
}
