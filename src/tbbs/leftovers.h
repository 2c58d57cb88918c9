#ifndef FBCONVERT_TBBS_LEFTOVERS_H_
#define FBCONVERT_TBBS_LEFTOVERS_H_

#include <string_view>

#include "host/disk.h"
#include "tbbs/report.h"

namespace tbbs {

/// Tells `report` what the run passed over around it: the header files fdb*.hdr in
/// `filebasepath`\hdr that it never opens (fdb0.hdr, numbers past 1000, names with
/// leading zeros or a second spelling of a name), and the listings N.dir in
/// c:\tbbs\files that it did not write. Names in byte order; each folder as the run
/// left it.
void report_leftovers(host::Disk& disk, std::string_view filebasepath, Report& report);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_LEFTOVERS_H_
