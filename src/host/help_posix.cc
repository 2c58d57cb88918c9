/*
 * Supplies the POSIX wording of the usage text.
 */
#include "host/help.h"

namespace host {

// Unquoted, the shell would drop the backslash and leave D:RA.
const std::string_view kSetRaExample = "RA='D:\\RA'";

const std::string_view kDriveHelp =
    "  FBCONVERT_DRIVE_X  the host folder of DOS drive X: (default /mnt/x)\n"
    "Names are matched ignoring case, as on DOS.\n"
    "\n"
    "Example:\n"
    "  RA='D:\\RA' FBCONVERT_DRIVE_D=/srv/bbs/d FBCONVERT_DRIVE_C=/srv/bbs/c fbconvert\n";

// For example, SIGINT is signal 2, which gives 130.
const std::string_view kInterruptStatusHelp =
    "  128 + N  signal N interrupted it: no file was changed (an interrupt during the\n"
    "           final renames lets them finish, and the run ends with 0)\n";

}  // namespace host
