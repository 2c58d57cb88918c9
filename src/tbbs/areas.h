#ifndef FBCONVERT_TBBS_AREAS_H_
#define FBCONVERT_TBBS_AREAS_H_

#include <string_view>

#include "host/console.h"
#include "host/disk.h"
#include "host/input_file.h"
#include "host/text_output.h"
#include "ra/records.h"
#include "tbbs/counters.h"
#include "tbbs/report.h"

namespace tbbs {

/// The area phase: walks area numbers 1 to 1000 over FILESRA and converts every area
/// that has a header file under `filebasepath`, telling `report`, when there is one,
/// what it finds; `nameless_comments` as for convert_area_files. On return `counters.an`
/// is 1000. Throws Fatal or host::IoError.
void convert_areas(host::Disk& disk, host::Console& console, host::InputFile& FILESRA,
                   host::TextOutput& FARfile, host::TextOutput& ALLFILES,
                   std::string_view filebasepath, Counters& counters, Report* report,
                   bool nameless_comments = false);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREAS_H_
