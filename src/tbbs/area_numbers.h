#ifndef FBCONVERT_TBBS_AREA_NUMBERS_H_
#define FBCONVERT_TBBS_AREA_NUMBERS_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/disk.h"
#include "host/input_file.h"
#include "ra/records.h"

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

/// A files.ra record that no Remote Access base holds (ra::FILES::overlong_field).
struct ImpossibleRecord {
  int64_t position = 0;  ///< 1 for the first record: the area number it is read for
  ra::FILES::Overlong overlong;
};

/// What the records of files.ra that the area phase reads, the first 1000, are.
struct AreaRecords {
  int64_t whole = 0;     ///< the complete records among them
  uint64_t partial = 0;  ///< the bytes of a partial record after the last complete one
  std::vector<ImpossibleRecord> impossible;  ///< in the order of their positions
};

/// Reads the records of the open files.ra `FILESRA` that the area phase reads, then
/// moves it back to its start. Throws host::IoError as reading it does.
AreaRecords check_area_records(host::InputFile& FILESRA);

/// Reads the records of the open files.ra `FILESRA` that the area phase reads for the
/// report, then moves it back to its start. Returns an empty survey when the file cannot
/// be read: the run stops with its own message when it reads it in its turn, so that it
/// goes as it would without a report.
AreaSurvey survey_areas(host::InputFile& FILESRA);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREA_NUMBERS_H_
