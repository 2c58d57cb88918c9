#ifndef FBCONVERT_TBBS_GROUPS_H_
#define FBCONVERT_TBBS_GROUPS_H_

#include <cstdint>

#include "tbbs/conversion.h"

namespace tbbs {

/// Told what the group phase finds, as it finds it.
class GroupObserver {
 public:
  virtual ~GroupObserver() = default;
  /// Group `grp` has a name: it has a menu entry and its list a heading.
  virtual void group_named(int64_t grp) = 0;
  /// FGROUPS.RA ended after `records` complete records, then `partial` bytes.
  virtual void groups_read(int64_t records, uint64_t partial) = 0;
};

/// The group phase: reads d:\RA\FGROUPS.RA, writes filemenu.sdl and creates the list
/// file of each named group with its heading; tells `observer`, when there is one, what
/// it finds. Throws host::IoError.
void convert_groups(Conversion& run, GroupObserver* observer = nullptr);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_GROUPS_H_
