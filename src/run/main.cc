#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/console.h"
#include "host/disk.h"
#include "run/run.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: fbconvert\n"
    "Converts the Remote Access 2.x file base in the folder named by RA into the files of a\n"
    "TBBS file section. A run takes no arguments.\n"
    "\n"
    "Reads   %RA%\\config.ra, %RA%\\files.ra, %RA%\\filebase\\hdr\\fdbN.hdr,\n"
    "        %RA%\\filebase\\txt\\fdbN.txt and d:\\RA\\FGROUPS.RA.\n"
    "Writes  filemenu.sdl and allfiles.txt in the current folder; files.far, FGROUPnn.FAR\n"
    "        and N.dir in c:\\tbbs\\files, which must exist.\n"
    "\n"
    "Environment:\n"
    "  RA                 the Remote Access folder as a DOS path, e.g. D:\\RA\n"
    "  FBCONVERT_DRIVE_X  the host folder of DOS drive X: (default /mnt/x)\n"
    "Names are matched ignoring case, as on DOS.\n"
    "\n"
    "Example:\n"
    "  RA='D:\\RA' FBCONVERT_DRIVE_D=/srv/bbs/d FBCONVERT_DRIVE_C=/srv/bbs/c fbconvert\n"
    "\n"
    "Exit status: 0 after a complete conversion, 1 when a fatal error stopped it (the\n"
    "message is on standard output, the host path and the reason on standard error).\n"
    "\n"
    "Options: -h, --help, /?  show this help; --version  show the version.\n";

}  // namespace

// A run takes no arguments: apart from the help and version requests, any given are
// ignored. Those two answer without touching a file.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "/?") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("fbconvert %s\n", FBCONVERT_VERSION);
      return 0;
    }
  }
  host::Disk disk(host::process_environment());
  host::Console console;
  const char* ra_env = std::getenv("RA");
  return run::run_conversion(disk, console, ra_env != nullptr ? ra_env : "");
}
