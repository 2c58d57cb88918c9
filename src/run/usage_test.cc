// The command line of the built program: the help and version requests answer on
// standard output, and an argument not understood is refused; none of them touches a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testing/installation.h"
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

// On an installation that a run would convert, so that any file touched shows.
class UsageTest : public ::testing::Test {
 protected:
  UsageTest() {
    inst_.write_config();
    inst_.write_groups({testing_support::group("Games")});
    inst_.write_areas({testing_support::area("One")});
    inst_.write_area_files(1, {testing_support::entry("ONE.ZIP", 1)}, nullptr);
  }
  ProgramResult run(const std::vector<std::string>& args) {
    return testing_support::run_program(FBCONVERT_BIN, args, inst_.environment(), inst_.work_dir());
  }
  TempDir tmp_;
  testing_support::Installation inst_{tmp_.path()};
};

TEST_F(UsageTest, HelpAndVersionAnswerAndTouchNoFile) {
  const std::set<std::string> before = tree(tmp_.path());
  const std::vector<std::vector<std::string>> help_requests = {
      {"--help"}, {"-h"}, {"/?"}, {"-q", "--help"}, {"--help", "--bogus"}};
  for (const auto& args : help_requests) {
    ProgramResult r = run(args);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_TRUE(r.out.starts_with(
        "Usage: fbconvert [--check] [-q] [--report FILE] [--nameless-comments] [--prune]\n"))
        << r.out;
    // The usage names the variables, an example for the system and the exit statuses.
    // On Windows the statuses of an interrupt are those its console events end a run with.
#ifdef _WIN32
    const char* drive_default = "the drive X: itself";
    const char* example = "set RA=D:\\RA";
    const char* interrupted = "  130, 149, 129\n           Ctrl-C, Ctrl-Break or closing";
    const char* reference = "\nThe full reference: fbconvert.txt, and the guide README.txt, beside";
#else
    const char* drive_default = "/mnt/x";
    const char* example = "RA='D:\\RA'";
    const char* interrupted = "  128 + N  signal N interrupted it";
    const char* reference = "\nThe full reference: man fbconvert.\n";
#endif
    for (const char* part :
         {"RA ", "FBCONVERT_DRIVE_X", drive_default, example, "Exit status:\n  0 ", interrupted,
          reference, "c:\\tbbs\\files", "d:\\RA\\FGROUPS.RA"})
      EXPECT_NE(r.out.find(part), std::string::npos) << part;
    EXPECT_EQ(r.err, "");
  }
  ProgramResult r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("fbconvert ") + FBCONVERT_VERSION + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(tree(tmp_.path()), before);
}

TEST_F(UsageTest, ArgumentsNotUnderstoodAreRefusedAndTouchNoFile) {
  const std::set<std::string> before = tree(tmp_.path());
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the first line on standard error, after "fbconvert: "
  };
  const Case cases[] = {
      {{"--dry-run"}, "unrecognized argument '--dry-run'"},
      {{"-n"}, "unrecognized argument '-n'"},
      {{"D:\\RA"}, "unrecognized argument 'D:\\RA'"},
      {{"help"}, "unrecognized argument 'help'"},
      {{"-qh"}, "unrecognized argument '-qh'"},
      {{""}, "unrecognized argument ''"},
      {{"--"}, "unrecognized argument '--'"},
      {{"-q", "extra"}, "unrecognized argument 'extra'"},
      {{"x", "--help"}, "unrecognized argument 'x'"},
      {{"--chek"}, "unrecognized argument '--chek': did you mean '--check'?"},
      {{"-q", "--reprot", "r.txt"}, "unrecognized argument '--reprot': did you mean '--report'?"},
      {{"--quiet=1"}, "option '--quiet' takes no value: '--quiet=1'"},
      {{"--report"}, "option '--report' needs a file name, or - for standard output"},
      {{"--report", ""}, "option '--report' needs a file name, or - for standard output"},
      {{"--report="}, "option '--report' needs a file name, or - for standard output"},
      {{"--report", "a.txt", "--report=b.txt"}, "option '--report' given twice"},
      {{"-q", "--check", "--quiet"}, "option '--quiet' given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ProgramResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "fbconvert: " + c.message + "\nTry 'fbconvert --help' for more information.\n");
  }
  EXPECT_EQ(tree(tmp_.path()), before);
}

// Like the conversion's console, a help or version answer that standard output cannot
// take (a full disk) is no success.
TEST_F(UsageTest, HelpAndVersionFailWhenTheirOutputIsLost) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    ProgramResult r = testing_support::run_tool(
        "/bin/sh",
        {"-c", "exec " + testing_support::shell_command(FBCONVERT_BIN) + " " + arg + " >/dev/full"},
        inst_.environment(), inst_.work_dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fbconvert: standard output: No space left on device\n");
  }
}

}  // namespace
