// The sample installation of examples/sample, built with fbmkbase and converted by the
// built fbconvert: it must convert cleanly with the summary its manifest promises.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::TempDir;

TEST(SampleTest, ConvertsWithTheExpectedSummary) {
  TempDir tmp;
  for (const char* dir : {"c/tbbs/files", "d", "work"})
    std::filesystem::create_directories(tmp / dir);
  ProgramResult built =
      testing_support::run_program(FBMKBASE_BIN, {SAMPLE_MANIFEST, tmp / "d/RA"}, {}, tmp.path());
  ASSERT_EQ(built.status, 0) << built.err;

  ProgramResult r = testing_support::run_program(
      FBCONVERT_BIN, {},
      {{"RA", "D:\\RA"}, {"FBCONVERT_DRIVE_C", tmp / "c"}, {"FBCONVERT_DRIVE_D", tmp / "d"}},
      tmp / "work");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Seven of the eight areas have a header file; 26 of the 40 entries are listed.
  EXPECT_TRUE(
      r.out.ends_with("\nClosed all files, conversion complete.\n"
                      " File Areas checked: 1000, Areas converted: 7, Total # Files: 26\n\n"))
      << r.out;
  EXPECT_NE(r.out.find("Can't find RA HDR file #6, so can't open it!\n"), std::string::npos);

  std::vector<std::string> outputs;
  for (const auto& e : std::filesystem::directory_iterator(tmp / "c/tbbs/files")) {
    if (!testing_support::is_lock_file(e.path())) outputs.push_back(e.path().filename().string());
  }
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs, (std::vector<std::string>{"1.dir", "10.dir", "2.dir", "3.dir", "4.dir",
                                               "5.dir", "7.dir", "FGROUP01.FAR", "FGROUP02.FAR",
                                               "FGROUP03.FAR", "FGROUP04.FAR", "files.far"}));
  // Group 2 is an unnamed record: its list has area lines but no heading.
  EXPECT_EQ(read_file(tmp / "c/tbbs/files/FGROUP02.FAR"),
            "C:\\TBBS\\FILES\\10.DIR 'A1=--X----- P>=50' Shareware CD-ROM\r\n");
  // Area 4 is in groups 3 and 4.
  const std::string area4 = "C:\\TBBS\\FILES\\4.DIR 'A1=-------- P>=5' Archivers and Compression";
  EXPECT_NE(read_file(tmp / "c/tbbs/files/FGROUP03.FAR").find(area4), std::string::npos);
  EXPECT_NE(read_file(tmp / "c/tbbs/files/FGROUP04.FAR").find(area4), std::string::npos);
  // Index lines for the 26 listed entries, the locked one and the two of zero size; none
  // for offline, unlisted or deleted entries.
  const std::string allfiles = read_file(tmp / "work/allfiles.txt");
  EXPECT_EQ(std::count(allfiles.begin(), allfiles.end(), '\n'), 29);
  EXPECT_NE(allfiles.find("INIT.TXT,40000,1502,6\r\n"), std::string::npos);
  EXPECT_EQ(allfiles.find("PINBALL.ZIP"), std::string::npos);
}

}  // namespace
