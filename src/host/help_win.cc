#include "host/help.h"

namespace host {

const std::string_view kSetRaExample = "set RA=D:\\RA";

const std::string_view kDriveHelp =
    "  FBCONVERT_DRIVE_X  the folder that stands for DOS drive X:, e.g. E:\\BBS\\d\n"
    "                     (default: the drive X: itself)\n"
    "Names are matched ignoring case, as on DOS.\n"
    "\n"
    "Example (cmd.exe; in PowerShell: $env:RA = 'D:\\RA'):\n"
    "  set RA=D:\\RA\n"
    "  fbconvert\n";

// The statuses the console handler ends a run with on Ctrl-C, Ctrl-Break and a close.
const std::string_view kInterruptStatusHelp =
    "  130, 149, 129\n"
    "           Ctrl-C, Ctrl-Break or closing the console window interrupted it: no\n"
    "           file was changed (an interrupt during the final renames lets them\n"
    "           finish, and the run ends with 0)\n";

}  // namespace host
