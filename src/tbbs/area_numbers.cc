/*
 * Reads the area records of files.ra in two independent passes: one counts whole records and
 * collects impossible ones, the other links area numbers that share a folder. Each pass rewinds
 * the shared stream before reading and before returning, so their order does not matter.
 */
#include "tbbs/area_numbers.h"

#include <string>
#include <unordered_map>

#include "host/dos_path.h"
#include "host/input_file.h"
#include "host/io_error.h"
#include "ra/record_io.h"
#include "ra/records.h"
#include "tbbs/file_names.h"

namespace tbbs {

AreaRecords check_area_records(host::InputFile& FILESRA) {
  AreaRecords records;
  ra::RecordBuffer<ra::kFilesSize> files{};
  FILESRA.seek(0);
  while (records.whole < kAreaNumbers) {
    if (ra::read_record(FILESRA, files)) {
      // 0 when the file ends exactly on a record boundary.
      records.partial = FILESRA.position() % ra::kFilesSize;
      break;
    }
    ++records.whole;
    if (const auto overlong = ra::FILES::decode(files).overlong_field()) {
      records.impossible.push_back({records.whole, *overlong});
    }
  }
  FILESRA.seek(0);
  return records;
}

AreaSurvey survey_areas(host::InputFile& FILESRA) {
  ra::RecordBuffer<ra::kFilesSize> files{};
  AreaSurvey survey;
  // Index 0 is a placeholder, so the record count is size() - 1.
  std::vector<std::string> folders(1, std::string());  // per area number, its path folded
  bool partial = false;
  FILESRA.seek(0);
  try {
    for (int64_t an = 1; an <= kAreaNumbers; ++an) {
      if (ra::read_record(FILESRA, files)) {  // a partial record is not the area's own
        partial = FILESRA.position() % ra::kFilesSize != 0;
        break;
      }
      const ra::FILES area = ra::FILES::decode(files);
      if (area.areanum != 0 && area.areanum != an) survey.renumbered.push_back(an);
      std::string& folder = folders.emplace_back(area.filepath);
      for (char& c : folder) c = host::dos_path::fold(c);
      while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    }
  } catch (const host::IoError&) {
    // The run meets the same failure in its turn and stops with it; it goes as it goes
    // without a report until then.
    FILESRA.seek(0);
    return {};
  }
  FILESRA.seek(0);
  const size_t records = folders.size() - 1;
  // With 3 whole records, numbers 4 to 1000 repeat folder 3, so a nonempty folder 3 gets 1000 as
  // its last area.
  if (!partial && records > 0) {
    while (folders.size() <= static_cast<size_t>(kAreaNumbers)) folders.push_back(folders.back());
  }
  survey.last_of_folder.assign(static_cast<size_t>(kAreaNumbers) + 1, 0);
  // The keys view strings in `folders`, which must not change from here on.
  std::unordered_map<std::string_view, int16_t> last;
  for (size_t an = folders.size() - 1; an >= 1; --an) {
    if (folders[an].empty()) continue;
    // Going down, emplace keeps the first, highest number: if 2 and 5 share a folder, both get 5.
    survey.last_of_folder[an] = last.emplace(folders[an], static_cast<int16_t>(an)).first->second;
  }
  return survey;
}

}  // namespace tbbs
