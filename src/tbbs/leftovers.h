#ifndef FBCONVERT_TBBS_LEFTOVERS_H_
#define FBCONVERT_TBBS_LEFTOVERS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk.h"

namespace tbbs {

/// What the run passed over around it, each a DOS path, names in byte order.
struct Leftovers {
  /// The header files fdb*.hdr in the file base's hdr folder that the run never opens
  /// (fdb0.hdr, numbers past 1000, names with leading zeros or a second spelling of a name).
  std::vector<std::string> unread_headers;
  /// The listings N.dir in c:\tbbs\files that the run did not write.
  std::vector<std::string> stale_listings;
};

/// Returns the leftovers around `filebasepath`, each folder as the run left it;
/// `converted` tells whether the run converted an area number.
Leftovers find_leftovers(host::Disk& disk, std::string_view filebasepath,
                         const std::function<bool(int64_t)>& converted);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_LEFTOVERS_H_
