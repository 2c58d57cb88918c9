#ifndef FBCONVERT_TBBS_AREA_NUMBERS_H_
#define FBCONVERT_TBBS_AREA_NUMBERS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/disk.h"

namespace tbbs {

/// What the report needs to know of files.ra before the run converts any area.
struct AreaSurvey {
  /// The complete records among the first 1000, by position and in ascending order, that
  /// carry an area number of their own (Remote Access 2.50 and later) other than their
  /// position.
  std::vector<int64_t> renumbered;
  /// Per area number 1 to 1000 (index 0 unused), the last area number whose path names
  /// the same folder, ignoring case; 0 where that is not known. Area numbers past the
  /// end of files.ra are tried under the last record's path, unless a partial record
  /// ends it: what they are tried under then is not known.
  std::vector<int16_t> last_of_folder;
};

/// Reads files.ra, `filesrapath`, for the report. Returns an empty survey when the file
/// cannot be opened or read: the area phase stops the run with its own message then, so
/// that the run goes as it would without a report.
AreaSurvey survey_areas(host::Disk& disk, std::string_view filesrapath);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREA_NUMBERS_H_
