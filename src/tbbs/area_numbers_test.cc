#include "tbbs/area_numbers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ra/record_io.h"
#include "tbbs/conversion.h"
#include "testing/installation.h"
#include "testing/temp_dir.h"

namespace tbbs {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// Returns `count` files.ra records, record N named "Area N"; the second carries area
// number 7.
std::string area_records(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) {
    const std::string name = "Area " + std::to_string(n);
    ra::FILES area;
    area.areanum = static_cast<uint16_t>(n == 2 ? 7 : n);
    area.l1 = static_cast<uint8_t>(name.size());
    area.name = name;
    ra::RecordBuffer<ra::kFilesSize> record{};
    area.encode(record);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

// files.ra is read once: the records the check and the report's survey read are the
// records the area phase converts, whatever becomes of the file after, up to the last
// area number's.
TEST(AreaRecordsTest, TheRecordsCheckedAreTheRecordsConverted) {
  struct Case {
    const char* name;
    int records;
    std::string then;  // what the file holds once it has been checked
  } cases[] = {
      {"cut to nothing", 3, ""},
      {"rewritten", 3, std::string(3 * ra::kFilesSize, '\xff')},
      {"grown", 3, area_records(5)},
      {"as long as the area numbers, cut", static_cast<int>(kAreaNumbers), ""},
      {"longer than the area numbers, rewritten", static_cast<int>(kAreaNumbers) + 2,
       std::string((kAreaNumbers + 2) * ra::kFilesSize, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string path = tmp / "RA/files.ra";
    const std::string written = area_records(c.records);
    write_file(path, written);
    host::Disk disk(testing_support::env_of({{"FBCONVERT_DRIVE_D", tmp.path()}}));
    host::InputFile FILESRA(kFilesRaWindow);
    ASSERT_TRUE(disk.open_input("d:\\RA\\files.ra", FILESRA).ok);
    const AreaSurvey survey = survey_areas(FILESRA);
    EXPECT_EQ(survey.renumbered, std::vector<int64_t>{2});
    const AreaRecords records = check_area_records(FILESRA);
    EXPECT_EQ(records.whole, std::min<int64_t>(c.records, kAreaNumbers));
    EXPECT_TRUE(records.impossible.empty());

    write_file(path, c.then);
    std::string read;
    ra::RecordBuffer<ra::kFilesSize> record{};
    for (int64_t an = 1; an <= std::min<int64_t>(c.records, kAreaNumbers); ++an) {
      ASSERT_FALSE(ra::read_record(FILESRA, record)) << "area " << an;
      read.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    EXPECT_TRUE(read == written.substr(0, read.size())) << "another record was converted";
  }
}

}  // namespace
}  // namespace tbbs
