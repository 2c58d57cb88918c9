#ifndef FBCONVERT_RUN_RUN_H_
#define FBCONVERT_RUN_RUN_H_

#include <string_view>

#include "host/console.h"
#include "host/disk.h"
#include "run/options.h"

namespace run {

/// The banner's first line; the byte 0xE1 is the code-page-437 sharp s.
inline constexpr std::string_view kBanner =
    "RA ver 2.x to TBBS Filebase conversion utility, test version 0.4\xe1\n";

/// Converts the Remote Access file base in `ra_env` (the value of RA, empty when unset)
/// into the TBBS file section, printing progress on `console`, as `options` ask: the
/// conversion report goes to the host file `options.report` (standard output after the
/// console for "-"; none when empty). The outputs are staged on `disk` and put in place
/// together at the end of a run that converted at least one area; otherwise, and always
/// for `options.check`, every file stays as it was. With `options.nameless_comments`,
/// entries without a name that have a description become comment lines of their
/// listings. Returns the exit status: 0 after a normal end, 1 after a fatal condition (a
/// failure to write the report among them), when no area was converted or when the
/// console was lost (each reported on `console`).
int run_conversion(host::Disk& disk, host::Console& console, std::string_view ra_env,
                   const Options& options);

}  // namespace run

#endif  // FBCONVERT_RUN_RUN_H_
