#include "tbbs/area_numbers.h"

#include "host/input_file.h"
#include "host/io_error.h"
#include "ra/record_io.h"
#include "ra/records.h"
#include "tbbs/file_names.h"

namespace tbbs {

std::vector<int64_t> renumbered_records(host::Disk& disk, std::string_view filesrapath) {
  host::InputFile FILESRA;
  if (!disk.open_input(filesrapath, FILESRA).ok) return {};
  ra::RecordBuffer<ra::kFilesSize> files{};
  std::vector<int64_t> records;
  try {
    for (int64_t an = 1; an <= kAreaNumbers; ++an) {
      if (ra::read_record(FILESRA, files)) break;  // a partial record is not the area's own
      const uint16_t areanum = ra::FILES::decode(files).areanum;
      if (areanum != 0 && areanum != an) records.push_back(an);
    }
  } catch (const host::IoError&) {
    // The area phase meets the same failure in its turn and stops the run with it; the
    // run goes as it goes without a report until then.
    return {};
  }
  FILESRA.close();
  return records;
}

}  // namespace tbbs
