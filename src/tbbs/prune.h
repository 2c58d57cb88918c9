#ifndef FBCONVERT_TBBS_PRUNE_H_
#define FBCONVERT_TBBS_PRUNE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk.h"
#include "host/text_output.h"
#include "tbbs/conversion.h"

// What earlier runs left in c:\tbbs\files that this run would otherwise keep: the area
// lines it wrote into a group list it only appends to, which a re-run adds again, and the
// listings and group lists it no longer writes. With --prune the run replaces those lines
// and removes those files, inside its commit; without, it only counts them.

namespace tbbs {

/// Reads the existing group list `dos_path`, which this run appends to and did not make,
/// line by line: a line an earlier run wrote for an area this run converts (one with a
/// header file under `filebasepath`) is counted; when `kept` is given, it is left out, and
/// so is one for an area the run does not convert (whose listing a pruning run removes);
/// every other line is written to `kept` byte for byte, a last one without its line end
/// given CR LF. Returns the lines counted; none when the
/// list cannot be read and `kept` is null (the append meets that failure itself). Throws
/// host::IoError (kRead) when it cannot be read for `kept`.
int64_t sift_group_list(host::Disk& disk, std::string_view dos_path, std::string_view filebasepath,
                        host::TextOutput* kept);

/// Returns the DOS paths of the files in c:\tbbs\files that the run named as its own
/// but does not write this time: listings of areas it did not convert and group lists of
/// groups it wrote no list for. Names in byte order.
std::vector<std::string> stale_outputs(host::Disk& disk, const Conversion& run);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_PRUNE_H_
