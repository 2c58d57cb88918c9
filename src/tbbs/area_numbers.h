#ifndef FBCONVERT_TBBS_AREA_NUMBERS_H_
#define FBCONVERT_TBBS_AREA_NUMBERS_H_

#include <string_view>

#include "host/disk.h"
#include "tbbs/report.h"

namespace tbbs {

/// Tells `report` which complete records among the first 1000 of files.ra, `filesrapath`,
/// carry an area number of their own (Remote Access 2.50 and later) other than their
/// position, before the run converts any area. Tells it nothing when the file cannot be
/// opened or read: the area phase stops the run with its own message then, so that the
/// run goes as it would without a report.
void report_area_numbers(host::Disk& disk, std::string_view filesrapath, Report& report);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREA_NUMBERS_H_
