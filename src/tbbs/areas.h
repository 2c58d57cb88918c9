#ifndef FBCONVERT_TBBS_AREAS_H_
#define FBCONVERT_TBBS_AREAS_H_

#include <cstdint>
#include <string_view>

#include "ra/records.h"
#include "tbbs/area_files.h"
#include "tbbs/conversion.h"

namespace tbbs {

/// Told what the area phase finds, as it finds it, and of every entry of the areas it
/// converts (EntryObserver).
class AreaObserver : public EntryObserver {
 public:
  /// The read of area `an`'s record was the first to meet the end of files.ra, after
  /// `partial` bytes of a last, incomplete record.
  virtual void areas_ended(int64_t an, uint64_t partial) = 0;
  /// Area `an` is converted with `access` from `area`, its line in files.far and the
  /// group lists `arealine` (without its line end); `past_end` when files.ra had no
  /// complete record for it. Its entries follow.
  virtual void area_converted(int64_t an, const ra::FILES& area, std::string_view access,
                              bool past_end, std::string_view arealine) = 0;
  /// The area's line goes to the list of group `grp`, `list_path` (file name
  /// `list_file`), which is not yet opened for it.
  virtual void area_group(uint8_t grp, std::string_view list_path, std::string_view list_file) = 0;
  /// The entries of the area are done; its header file `hdr_name` ended in `partial`
  /// bytes of an incomplete record.
  virtual void area_done(std::string_view hdr_name, uint64_t partial) = 0;
  /// Area `an`, with a record of its own in files.ra, has no header file.
  virtual void area_not_converted(int64_t an, const ra::FILES& area) = 0;
  /// The phase has tried every area number.
  virtual void areas_done() = 0;
};

/// The area phase: walks area numbers 1 to 1000 over `run.FILESRA` and converts every
/// area that has a header file under `run.filebasepath` into `run.FARfile`, the group
/// lists, its listing and `run.ALLFILES`, telling `observer`, when there is one, what it
/// finds; nameless entries as for convert_area_files. On return `run.counters.an` is
/// 1000. Throws host::IoError.
void convert_areas(Conversion& run, AreaObserver* observer = nullptr);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREAS_H_
