#ifndef FBCONVERT_RUN_RUN_H_
#define FBCONVERT_RUN_RUN_H_

#include <string_view>

#include "host/console.h"
#include "host/disk.h"

namespace run {

/// The banner's first line; the byte 0xE1 is the code-page-437 sharp s.
inline constexpr std::string_view kBanner =
    "RA ver 2.x to TBBS Filebase conversion utility, test version 0.4\xe1\n";

/// Converts the Remote Access file base in `ra_env` (the value of RA, empty when unset)
/// into the TBBS file section, printing progress on `console`, and writes the conversion
/// report to the host file `report_name` (standard output after the console for "-";
/// none when empty). Returns the exit status: 0 after a normal end, 1 after a fatal
/// condition (reported on `console`), a failure to write the report among them.
int run_conversion(host::Disk& disk, host::Console& console, std::string_view ra_env,
                   std::string_view report_name = {});

}  // namespace run

#endif  // FBCONVERT_RUN_RUN_H_
