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
#include "host/std_streams.h"
#include "run/options.h"
#include "run/report_path.h"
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
  host::ignore_broken_pipe();
  host::remove_tracked_files_on_interrupt();
  // Descriptions are collapsed the widest way this processor has; a test build may name
  // another.
  tbbs::use_way(tbbs::choose_way(host::seam::collapse_way()));
  host::Disk disk(host::process_environment());
  const char* ra_env = std::getenv("RA");
  const std::string_view ra = ra_env != nullptr ? ra_env : "";
  // A report over a file of the run would destroy it before the run reads it, or be
  // lost under its commit: refused as a usage error, before any file is opened.
  if (!options.report.empty() && options.report != "-") {
    if (auto why = run::report_path_conflict(disk, ra, options.report)) {
      std::fputs(run::report_refusal_text(options.report, *why).c_str(), stderr);
      return 2;
    }
  }
  // The console's text into a file of the run would damage it before the commit, and a
  // failed run would leave it so (fbconvert >>c:\tbbs\files\files.far).
  // The refusal goes to the other stream then, or nowhere.
  const auto out_conflict = run::stream_conflict(disk, ra, 1);
  const auto err_conflict = run::stream_conflict(disk, ra, 2);
  if (out_conflict || err_conflict) {
    const std::string text = out_conflict
                                 ? run::stream_refusal_text("standard output", *out_conflict)
                                 : run::stream_refusal_text("standard error", *err_conflict);
    if (!err_conflict) {
      std::fputs(text.c_str(), stderr);
    } else if (!out_conflict) {
      std::fputs(text.c_str(), stdout);
    }
    return 2;
  }
  host::Console console;
  console.set_quiet(options.quiet);
  console.set_output_closed(closed.output);
  return run::run_conversion(disk, console, ra, options.report, options.check,
                             options.nameless_comments);
}
