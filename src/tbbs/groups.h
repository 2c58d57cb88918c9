#ifndef FBCONVERT_TBBS_GROUPS_H_
#define FBCONVERT_TBBS_GROUPS_H_

#include "host/console.h"
#include "host/disk.h"
#include "tbbs/report.h"

namespace tbbs {

/// The group phase: reads d:\RA\FGROUPS.RA, writes filemenu.sdl and creates the list
/// file of each named group with its heading; tells `report`, when there is one, which
/// groups are named. Throws Fatal or host::IoError.
void convert_groups(host::Disk& disk, host::Console& console, Report* report);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_GROUPS_H_
