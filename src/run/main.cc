#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "host/console.h"
#include "host/disk.h"
#include "host/help.h"
#include "host/signals.h"
#include "host/staging.h"
#include "run/options.h"
#include "run/run.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: fbconvert [--check] [-q] [--report FILE]\n"
    "Converts the Remote Access 2.x file base in the folder named by RA into the files of a\n"
    "TBBS file section.\n"
    "\n"
    "Reads   %RA%\\config.ra, %RA%\\files.ra, %RA%\\filebase\\hdr\\fdbN.hdr,\n"
    "        %RA%\\filebase\\txt\\fdbN.txt and d:\\RA\\FGROUPS.RA.\n"
    "Writes  filemenu.sdl and allfiles.txt in the current folder; files.far, FGROUPnn.FAR\n"
    "        and N.dir in c:\\tbbs\\files, which must exist.\n"
    "Every output is written beside its file first, and all replace theirs together at\n"
    "the end: a run that fails, is interrupted or converts no area changes no file.\n"
    "\n"
    "Options:\n"
    "  --check            run the whole conversion, then change no file: a safe trial on\n"
    "                     a live board\n"
    "  -q, --quiet        print neither the banner nor the progress lines: only a fatal\n"
    "                     message and the summary\n"
    "  --report FILE      write a report of what the conversion kept, hid, cut and\n"
    "                     changed to the host file FILE (- for standard output, after\n"
    "                     the run's own lines); failing to write it is a fatal error\n"
    "  -h, --help, /?     show this help\n"
    "  --version          show the version\n"
    "\n"
    "Environment:\n"
    "  RA                 the Remote Access folder as a DOS path, e.g. D:\\RA\n";

// After the lines on the drive variable and the example run (host::kDriveHelp).
constexpr std::string_view kUsageEnd =
    "\n"
    "Exit status: 0 after a complete conversion, 1 when a fatal error stopped it or no\n"
    "area was converted (the message is on standard output, the host path and the reason\n"
    "on standard error), 2 when an argument is not understood (nothing is done), 128 + N\n"
    "when signal N interrupted it (no file was changed).\n";

/// Writes `text`, a help or version answer, to standard output; returns the exit status:
/// 0, or 1 after a diagnostic when the text could not be written (a full disk, say).
int answer(std::string_view text) {
  host::Console console;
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
  const run::Options options =
      run::parse_options(std::span<const char* const>(argv + 1, argc > 1 ? argc - 1 : 0));
  switch (options.request) {
    case run::Options::Request::kHelp:
      return answer(std::string(kUsage).append(host::kDriveHelp).append(kUsageEnd));
    case run::Options::Request::kVersion:
      return answer(std::string("fbconvert ") + FBCONVERT_VERSION + "\n");
    case run::Options::Request::kRejected:
      if (options.missing_value) {
        std::fprintf(stderr,
                     "fbconvert: option '%s' needs a file name, or - for standard output\n"
                     "Try 'fbconvert --help' for more information.\n",
                     options.rejected.c_str());
        return 2;
      }
      std::fprintf(stderr,
                   "fbconvert: unrecognized argument '%s'\n"
                   "Try 'fbconvert --help' for more information.\n",
                   options.rejected.c_str());
      return 2;
    case run::Options::Request::kConvert:
      break;
  }
  // A reader of standard output that goes away must not stop the conversion half way;
  // an interrupt stops it, and leaves every file as it was.
  host::ignore_broken_pipe();
  host::remove_staged_files_on_interrupt();
  host::Disk disk(host::process_environment());
  host::Console console;
  console.set_quiet(options.quiet);
  const char* ra_env = std::getenv("RA");
  return run::run_conversion(disk, console, ra_env != nullptr ? ra_env : "", options.report,
                             options.check);
}
