#include "tbbs/prune.h"

#include <gtest/gtest.h>

#include <string>

#include "host/text_output.h"
#include "testing/installation.h"
#include "testing/temp_dir.h"

namespace tbbs {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A list longer than the reader's window, its lines of every length, so that lines run
// across the window's end at every point of a line: the run's own lines of converted
// areas (1 and 2, with header files) are counted, and go with those of areas it does not
// convert (3, whose listing the pruning run removes); every other line stays byte for byte.
TEST(SiftGroupListTest, LeavesOutTheRunsOwnAreaLinesCountingThoseOfConvertedAreas) {
  TempDir tmp;
  write_file(tmp / "d/RA/filebase/hdr/fdb1.hdr", "");
  write_file(tmp / "d/RA/filebase/hdr/fdb2.hdr", "");
  std::string list;
  std::string kept;
  int64_t own = 0;
  for (int i = 0; list.size() < 3 * 64 * 1024; ++i) {
    const std::string pad(static_cast<size_t>(i % 97), 'x');
    const std::string lines[] = {
        "C:\\TBBS\\FILES\\" + std::to_string(1 + i % 2) + ".DIR 'A1=-------- P>=0' " + pad + "\r\n",
        "C:\\TBBS\\FILES\\3.DIR 'A1=-------- P>=0' " + pad + "\r\n",  // no header file
        "; " + pad + "\n",
    };
    const std::string& line = lines[i % 3];
    list += line;
    if (i % 3 == 0) ++own;
    if (i % 3 == 2) kept += line;
  }
  list += "C:\\TBBS\\FILES\\2.DIR";  // no space after it: no area line of the run's
  kept += "C:\\TBBS\\FILES\\2.DIR\r\n";
  write_file(tmp / "c/tbbs/files/FGROUP05.FAR", list);
  host::Disk disk(testing_support::env_of(
      {{"FBCONVERT_DRIVE_C", tmp / "c"}, {"FBCONVERT_DRIVE_D", tmp / "d"}}));
  const std::string path = "c:\\tbbs\\files\\FGROUP05.FAR";
  EXPECT_EQ(sift_group_list(disk, path, "D:\\RA\\filebase", nullptr), own);
  host::TextOutput out;
  std::string reason;
  ASSERT_TRUE(out.open(tmp / "kept.far", "kept.far", host::TextOutput::Mode::kCreate, reason))
      << reason;
  EXPECT_EQ(sift_group_list(disk, path, "D:\\RA\\filebase", &out), own);
  out.close();
  EXPECT_EQ(read_file(tmp / "kept.far"), kept);
  // A list not there holds nothing to leave out.
  EXPECT_EQ(sift_group_list(disk, "c:\\tbbs\\files\\FGROUP06.FAR", "D:\\RA\\filebase", &out), 0);
}

}  // namespace
}  // namespace tbbs
