#include "run/report_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "testing/installation.h"
#include "testing/temp_dir.h"

namespace run {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

// A report named by a link to a file that does not exist yet is refused where the link
// leads: opening the report would create that file, in the file base or beside the
// outputs. A link to a new file elsewhere is taken.
TEST(ReportPathTest, ALinkToNoFileYetIsJudgedByWhereItLeads) {
#ifdef _WIN32
  GTEST_SKIP() << "links need a privilege on Windows";
#else
  TempDir tmp;
  write_file(tmp / "d/RA/filebase/hdr/fdb1.hdr", "");
  fs::create_directories(tmp / "c/tbbs/files");
  fs::create_directories(tmp / "elsewhere");
  host::Disk disk(testing_support::env_of(
      {{"FBCONVERT_DRIVE_C", tmp / "c"}, {"FBCONVERT_DRIVE_D", tmp / "d"}}));
  const std::string base = "it is in the Remote Access folder D:\\RA, which the run reads";
  const std::string out = "it is in c:\\tbbs\\files, where the run writes its outputs";
  struct Case {
    const char* link;
    std::string target;  // absolute, or relative to the link's folder
    std::string why;     // empty: the report is taken
  } cases[] = {
      {"header", tmp / "d/RA/filebase/hdr/fdb11.hdr", base},
      {"listing", tmp / "c/tbbs/files/6.dir", out},
      {"relative", "../c/tbbs/files/6.dir", out},
      {"chain", tmp / "links/listing", out},
      {"new", tmp / "elsewhere/report.txt", ""},
  };
  fs::create_directories(tmp / "links");
  for (const Case& c : cases) fs::create_symlink(c.target, tmp / (std::string("links/") + c.link));
  for (const Case& c : cases) {
    const std::optional<std::string> why =
        report_path_conflict(disk, "D:\\RA", tmp / (std::string("links/") + c.link));
    EXPECT_EQ(why.value_or(""), c.why) << c.link;
  }
#endif
}

// The current folder's lock and the names a run stages its outputs under there (which a
// run removes as a killed run's leftovers) are no place for the report.
TEST(ReportPathTest, TheRunsOwnNamesInTheCurrentFolderAreRefused) {
  host::Disk disk([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  const std::string why = "the run names its own files so in the current folder";
  for (const char* name : {".fbconvert.lock", ".filemenu.sdl.fbconvert-tmp",
                           ".ALLFILES.TXT.FBCONVERT-OLD", ".filemenu.s~0123abcd.fbconvert-tmp"}) {
    EXPECT_EQ(report_path_conflict(disk, "D:\\RA", name).value_or(""), why) << name;
  }
  EXPECT_EQ(report_path_conflict(disk, "D:\\RA", "fbconvert-tmp.txt"), std::nullopt);
}

}  // namespace
}  // namespace run
