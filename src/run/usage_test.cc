// The help and version requests of the built program: they answer on standard output
// and touch no file; every other argument is ignored and the conversion runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run/run.h"
#include "testing/program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ProgramResult;
using testing_support::TempDir;

/// Every path under `root`, relative to it.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    out.insert(std::filesystem::relative(e.path(), root).string());
  return out;
}

class UsageTest : public ::testing::Test {
 protected:
  UsageTest() {
    for (const char* dir : {"c", "d", "work"}) std::filesystem::create_directories(tmp_ / dir);
  }
  ProgramResult run(const std::vector<std::string>& args) {
    std::map<std::string, std::string> env{
        {"RA", "D:\\RA"}, {"FBCONVERT_DRIVE_C", tmp_ / "c"}, {"FBCONVERT_DRIVE_D", tmp_ / "d"}};
    return testing_support::run_program(FBCONVERT_BIN, args, env, tmp_ / "work");
  }
  TempDir tmp_;
};

TEST_F(UsageTest, HelpAndVersionAnswerAndTouchNoFile) {
  const std::set<std::string> before = tree(tmp_.path());
  const std::vector<std::vector<std::string>> help_requests = {
      {"--help"}, {"-h"}, {"/?"}, {"ignored", "--help"}};
  for (const auto& args : help_requests) {
    ProgramResult r = run(args);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_TRUE(r.out.starts_with("Usage: fbconvert\n")) << r.out;
    // The usage names the variables, an example and the exit statuses.
    for (const char* part : {"RA ", "FBCONVERT_DRIVE_X", "/mnt/x", "RA='D:\\RA'", "Exit status: 0",
                             "c:\\tbbs\\files", "d:\\RA\\FGROUPS.RA"})
      EXPECT_NE(r.out.find(part), std::string::npos) << part;
    EXPECT_EQ(r.err, "");
  }
  ProgramResult r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("fbconvert ") + FBCONVERT_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree(tmp_.path()), before);
}

TEST_F(UsageTest, OtherArgumentsAreIgnored) {
  // The run goes ahead as without arguments: here it stops at the missing config.ra.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-v"}, {"help"}, {"--helpme", "x"}}) {
    ProgramResult r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.starts_with(std::string(run::kBanner))) << r.out;
    EXPECT_TRUE(r.out.ends_with("Error opening Remote Access file: CONFIG.RA  for reading\n"));
  }
}

}  // namespace
