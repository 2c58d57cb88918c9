#ifndef FBCONVERT_TBBS_COUNTERS_H_
#define FBCONVERT_TBBS_COUNTERS_H_

#include <cstdint>

namespace tbbs {

/// The run-wide counters of the summary, kept by the area and entry phases for the run
/// that reports them; they count without wrapping around.
struct Counters {
  int64_t an = 0;  ///< the area number being converted, 1 to 1000
  int64_t ac = 0;  ///< areas whose header file could be opened so far
  int64_t fc = 0;  ///< file entries given an entry line in a directory listing
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_COUNTERS_H_
