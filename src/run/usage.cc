#include "run/usage.h"

#include "host/help.h"

namespace run {
namespace {

constexpr std::string_view kUsage =
    "Usage: fbconvert [--check] [-q] [--report FILE] [--nameless-comments]\n"
    "Converts the Remote Access 2.x file base in the folder named by RA into the files of a\n"
    "TBBS file section.\n"
    "\n"
    "Reads   %RA%\\config.ra, %RA%\\files.ra, %RA%\\filebase\\hdr\\fdbN.hdr,\n"
    "        %RA%\\filebase\\txt\\fdbN.txt and d:\\RA\\FGROUPS.RA.\n"
    "Writes  filemenu.sdl and allfiles.txt in the current folder; files.far, FGROUPnn.FAR\n"
    "        and N.dir in c:\\tbbs\\files, which must exist.\n"
    "Every output is written beside its file first, and all replace theirs together at\n"
    "the end: a run that fails, is interrupted or converts no area changes no file.\n"
    "A run locks c:\\tbbs\\files and the current folder (.fbconvert.lock): a second run\n"
    "meanwhile changes nothing and ends with status 1.\n"
    "\n"
    "Options:\n"
    "  --check            run the whole conversion writing no file, and say what a real\n"
    "                     run would write: a safe trial on a live board\n"
    "  -q, --quiet        print neither the banner nor the progress lines: only a fatal\n"
    "                     message and the summary\n"
    "  --report FILE      write a report of what the conversion kept, hid, cut and\n"
    "                     changed to the host file FILE (- for standard output, after\n"
    "                     the run's own lines); failing to write it is a fatal error,\n"
    "                     and a FILE the run reads or writes is refused (status 2)\n"
    "  --nameless-comments\n"
    "                     write each entry without a name that has a description as a\n"
    "                     comment line in its place in the listing (; and the text):\n"
    "                     boards store a listing's separators so; without it such\n"
    "                     entries are left out\n"
    "  -h, --help, /?     show this help\n"
    "  --version          show the version\n"
    "\n"
    "Environment:\n"
    "  RA                 the Remote Access folder as a DOS path, e.g. D:\\RA\n";

// After the lines on the drive variable and the example run, and before those on the
// status of an interrupted run, which are the system's (host::kDriveHelp,
// host::kInterruptStatusHelp).
constexpr std::string_view kUsageEnd =
    "\n"
    "Exit status:\n"
    "  0        the conversion is complete (also after --help and --version)\n"
    "  1        a fatal error stopped it, no area was converted or another run held a\n"
    "           folder: the message is on standard output, the host path and the\n"
    "           reason on standard error; no file was changed\n"
    "  2        an argument is not understood, or the report or the console would go\n"
    "           into a file of the run: nothing is done\n";

}  // namespace

std::string help_text() {
  return std::string(kUsage)
      .append(host::kDriveHelp)
      .append(kUsageEnd)
      .append(host::kInterruptStatusHelp);
}

std::string refusal_text(const Options& options) {
  const std::string what =
      options.missing_value
          ? "option '" + options.rejected + "' needs a file name, or - for standard output\n"
          : "unrecognized argument '" + options.rejected + "'\n";
  return "fbconvert: " + what + "Try 'fbconvert --help' for more information.\n";
}

std::string report_refusal_text(const std::string& report, const std::string& why) {
  return "fbconvert: report file '" + report + "' refused: " + why +
         "\nTry 'fbconvert --help' for more information.\n";
}

std::string stream_refusal_text(const std::string& stream, const std::string& why) {
  return "fbconvert: " + stream + " refused: " + why +
         "\nTry 'fbconvert --help' for more information.\n";
}

}  // namespace run
