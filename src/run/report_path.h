#ifndef FBCONVERT_RUN_REPORT_PATH_H_
#define FBCONVERT_RUN_REPORT_PATH_H_

#include <optional>
#include <string>
#include <string_view>

#include "host/disk.h"

namespace run {

/// Returns why the report may not be written to the host file `report` (not "-"), or
/// nullopt when it may: it is, or would be, a file the run reads or writes. That is a
/// file in the Remote Access folder `ra_env` (below it, unless it is a root), in the
/// folder of d:\RA\FGROUPS.RA or in c:\tbbs\files, filemenu.sdl or allfiles.txt of the
/// current folder, or the file that standard output or standard error writes to. Names
/// are compared as the system resolves them (links, other spellings), and an existing
/// file also by its identity, so that another name of one of those files is caught too.
std::optional<std::string> report_path_conflict(host::Disk& disk, std::string_view ra_env,
                                                const std::string& report);

/// Returns why standard output or error (`fd` 1 or 2) may not be written, or nullopt
/// when it may: it goes to a file that report_path_conflict() would refuse, which the
/// console's text would damage before the commit or that a failed run would leave so.
std::optional<std::string> stream_conflict(host::Disk& disk, std::string_view ra_env, int fd);

}  // namespace run

#endif  // FBCONVERT_RUN_REPORT_PATH_H_
