#ifndef FBCONVERT_HOST_HELP_H_
#define FBCONVERT_HOST_HELP_H_

#include <string_view>

namespace host {

#ifdef _WIN32

/// How RA is set in this system's shell.
inline constexpr std::string_view kSetRaExample = "set RA=D:\\RA";

/// The help's lines on the drive variable and its example run, for this system.
inline constexpr std::string_view kDriveHelp =
    "  FBCONVERT_DRIVE_X  the folder that stands for DOS drive X:, e.g. E:\\BBS\\d\n"
    "                     (default: the drive X: itself)\n"
    "Names are matched ignoring case, as on DOS.\n"
    "\n"
    "Example (cmd.exe; in PowerShell: $env:RA = 'D:\\RA'):\n"
    "  set RA=D:\\RA\n"
    "  fbconvert\n";

#else

/// How RA is set in this system's shell.
inline constexpr std::string_view kSetRaExample = "RA='D:\\RA'";

/// The help's lines on the drive variable and its example run, for this system.
inline constexpr std::string_view kDriveHelp =
    "  FBCONVERT_DRIVE_X  the host folder of DOS drive X: (default /mnt/x)\n"
    "Names are matched ignoring case, as on DOS.\n"
    "\n"
    "Example:\n"
    "  RA='D:\\RA' FBCONVERT_DRIVE_D=/srv/bbs/d FBCONVERT_DRIVE_C=/srv/bbs/c fbconvert\n";

#endif

}  // namespace host

#endif  // FBCONVERT_HOST_HELP_H_
