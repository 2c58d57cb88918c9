#ifndef FBCONVERT_HOST_HELP_H_
#define FBCONVERT_HOST_HELP_H_

// The words of the help and messages that differ between systems, as data for the usage
// text (run/usage.cc). The system's: help_posix.cc, help_win.cc.

#include <string_view>

namespace host {

/// How RA is set in this system's shell, e.g. RA='D:\RA'.
extern const std::string_view kSetRaExample;

/// The help's lines on the drive variable and its example run, for this system.
extern const std::string_view kDriveHelp;

/// The end of the help's exit statuses: those of an interrupted run, on this system.
extern const std::string_view kInterruptStatusHelp;

}  // namespace host

#endif  // FBCONVERT_HOST_HELP_H_
