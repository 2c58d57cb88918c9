#ifndef FBCONVERT_TBBS_AREA_NUMBERS_H_
#define FBCONVERT_TBBS_AREA_NUMBERS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/disk.h"

namespace tbbs {

/// Returns the complete records among the first 1000 of files.ra, `filesrapath`, by
/// position and in ascending order, that carry an area number of their own (Remote
/// Access 2.50 and later) other than their position; read before the run converts any
/// area. Returns none when the file cannot be opened or read: the area phase stops the
/// run with its own message then, so that the run goes as it would without a report.
std::vector<int64_t> renumbered_records(host::Disk& disk, std::string_view filesrapath);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREA_NUMBERS_H_
