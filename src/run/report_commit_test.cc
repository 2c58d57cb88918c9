// The report is part of the run's commit: its staged file is the run's alone (no other
// run, and no check, removes or replaces it, though no lock of the run covers its folder),
// it goes in place with the outputs or not at all, and what a killed run leaves of it is
// removed by a later run. End to end through the built program, with a second process
// acting while a run is held part-way at a full console pipe.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/installation.h"
#include "testing/program.h"
#include "testing/seam.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::entry;
using testing_support::Installation;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::RunningProgram;
using testing_support::snapshot;
using testing_support::summary;
using testing_support::TempDir;
using testing_support::write_file;

constexpr std::string_view kTempSuffix = ".fbconvert-tmp";

// Returns whether the report `path` ends a run that converted `areas` areas.
bool reports_areas(const std::string& path, int areas) {
#ifdef _WIN32
  const std::string_view eol = "\r\n";  // a report has the host's line ends
#else
  const std::string_view eol = "\n";
#endif
  return read_file(path).find("areas converted: " + std::to_string(areas) + std::string(eol)) !=
         std::string::npos;
}

// Names the staged files left in `folder`.
std::vector<std::string> staged_in(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().filename().string().ends_with(kTempSuffix)) found.push_back(e.path().string());
  }
  return found;
}

// Two boards, each with its outputs from an earlier run, and a report file outside both,
// in a folder no run locks. The first board has 1000 areas under long names, so that a
// run whose console is not read waits part-way; the second has one area.
class ReportCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Installation* inst : {&long_, &short_}) {
      inst->write_config();
      inst->write_groups({testing_support::group("Games")});
      write_file(inst->out_dir() + "/files.far", "old files.far\r\n");
      write_file(inst->work_dir() + "/allfiles.txt", "old allfiles.txt\r\n");
    }
    long_.write_areas({testing_support::long_named_area()});
    for (int n = 1; n <= 1000; ++n) long_.write_area_files(n, {entry("A.ZIP", n)}, &txt_);
    short_.write_areas({testing_support::area("One")});
    short_.write_area_files(1, {entry("ONE.ZIP", 1)}, &txt_);
    write_file(report_, "the report of an earlier run\n");
  }

 public:  // for the rows, which act on the fixture
  ProgramResult run(const Installation& inst, const std::vector<std::string>& args) const {
    return testing_support::run_program(FBCONVERT_BIN, args, inst.environment(), inst.work_dir());
  }
  // Returns whether the long board's running conversion stages area 100's listing within
  // 20 seconds.
  bool staged_area_100() const {
    return testing_support::exists_within(long_.out_dir() + "/.100.dir" + std::string(kTempSuffix),
                                          std::chrono::seconds(20));
  }
  const std::string txt_ = std::string("A description") + '\0';
  TempDir tmp_;
  Installation long_{tmp_ / "long"};
  Installation short_{tmp_ / "short"};
  TempDir reports_;  // the report's folder, which no run locks
  const std::string report_ = reports_ / "report.txt";
};

// While a run with --report is part-way, another process acts on the same report (one
// situation a row); then the run ends with `status`: its outputs and report in place
// together, or, when it fails, neither.
TEST_F(ReportCommitTest, ARunsReportIsItsOwnUntilItGoesInPlaceWithTheOutputs) {
  struct Row {
    std::string name;
    std::function<void(ReportCommitTest&)> during;  // while the run is held
    int status = 0;
  };
  const std::vector<Row> rows = {
      // Another board converted at once with the same report: each run's report is its
      // own, and the one that ends last is the one in place.
      {"another board converted with the same report",
       [](ReportCommitTest& t) {
         ProgramResult other = t.run(t.short_, {"--report", t.report_});
         EXPECT_EQ(other.status, 0) << other.err;
         EXPECT_TRUE(reports_areas(t.report_, 1));
       }},
      // A check takes no lock: it writes its own report, and the run's stays whole.
      {"a check of another board with the same report",
       [](ReportCommitTest& t) {
         ProgramResult check = t.run(t.short_, {"--check", "--report", t.report_});
         EXPECT_EQ(check.status, 0) << check.err;
         EXPECT_TRUE(reports_areas(t.report_, 1));
       }},
      // The report cannot be put in place: the outputs are put back too.
      {"a folder put in the report's place",
       [](ReportCommitTest& t) {
         fs::remove(t.report_);
         fs::create_directories(t.report_ + "/inside");
       },
       1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(report_);
    write_file(report_, "the report of an earlier run\n");
    write_file(long_.out_dir() + "/files.far", "old files.far\r\n");
    const auto before = snapshot(long_.root());
    ProgramResult r;
    {
      RunningProgram first(FBCONVERT_BIN, {"--report", report_}, long_.environment(),
                           long_.work_dir());
      ASSERT_TRUE(staged_area_100()) << "the run did not get to area 100";
      row.during(*this);
      r = first.finish();
    }
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_EQ(staged_in(reports_.path()), std::vector<std::string>{});
    if (row.status == 0) {
      EXPECT_TRUE(r.out.ends_with(summary(1000, 1000, 1000)));
      // Its one area record leaves every other header file past the end of files.ra.
      EXPECT_EQ(r.err, "fbconvert: " + testing_support::join(long_.ra_dir(), "files.ra") +
                           " has 1 area record: 999 areas past its end (2 to 1000) have "
                           "header files and are converted under the name, path, level, flags "
                           "and groups its last record left: add the areas in Remote Access, "
                           "or leave their header files out of the copy converted\n");
      EXPECT_TRUE(reports_areas(report_, 1000));
      EXPECT_TRUE(snapshot(long_.root()) != before);
    } else {
      EXPECT_TRUE(r.out.ends_with("Error writing file " + report_ + "\n")) << r.out;
      EXPECT_TRUE(r.err.starts_with("fbconvert: " + report_ + ": ")) << r.err;
      EXPECT_TRUE(snapshot(long_.root()) == before) << "an output changed";
    }
    fs::remove_all(report_);
  }
}

// A run killed outright (no handler runs) leaves its staged report: a check leaves it be,
// and the next run with that report removes it, as no process holds it any more.
TEST_F(ReportCommitTest, AKilledRunsStagedReportIsRemovedByTheNextRun) {
#ifdef _WIN32
  GTEST_SKIP() << "the tests end a program only through the console's events there";
#else
  {
    RunningProgram killed(FBCONVERT_BIN, {"--report", report_}, long_.environment(),
                          long_.work_dir());
    ASSERT_TRUE(staged_area_100()) << "the run did not get to area 100";
    ASSERT_TRUE(killed.send(SIGKILL));
    EXPECT_EQ(killed.finish().signal, SIGKILL);
  }
  const std::vector<std::string> left = staged_in(reports_.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(read_file(report_), "the report of an earlier run\n");

  EXPECT_EQ(run(short_, {"--check", "--report", report_}).status, 0);
  EXPECT_EQ(staged_in(reports_.path()), left);
  EXPECT_EQ(run(short_, {"--report", report_}).status, 0);
  EXPECT_EQ(staged_in(reports_.path()), std::vector<std::string>{});
  EXPECT_TRUE(reports_areas(report_, 1));
#endif
}

}  // namespace

// The report or the console names a file of the run by a name of its own (one situation a
// row): where a link among the outputs leads, a folder of the run mounted elsewhere, an
// input mounted over another file. Each is refused with exit status 2 before anything is
// opened, and no file changes.
TEST_F(ReportCommitTest, EveryNameOfAFileOfTheRunIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "links need a privilege on Windows, and mounts are the system's own there";
#else
  const Installation& i = short_;
  const std::string out = i.out_dir();
  const std::string ra = i.ra_dir();
  const std::string root = i.root();
  const std::string to_link = "the link " + out +
                              "/1.dir in c:\\tbbs\\files, where the run "
                              "writes its outputs leads to it";
  struct Row {
    std::string name;
    std::string arrange;  // shell commands
    std::string report;   // the --report value, or none
    std::string redirect;
    std::string why;  // the refusal's reason
    std::string cleanup = {};
  };
  std::vector<Row> rows = {
      {"report where a listing that is a link leads",
       "ln -s ../../../target.txt " + out +
           "/1.dir"
           " && echo kept >" +
           root + "/target.txt",
       "../target.txt", "", to_link},
      {"report where a listing that is a link leads, not there yet",
       "ln -s ../../../target.txt " + out + "/1.dir", "../target.txt", "", to_link},
      {"console where a listing that is a link leads",
       "ln -s ../../../target.txt " + out + "/1.dir", "", ">../target.txt",
       root + "/target.txt: " + to_link},
  };
  if (testing_support::can_bind_mount()) {
    const std::string mount_dir = "mkdir " + root + "/m && mount --bind ";
    const std::string mount_file = "echo kept >" + root + "/over.txt && mount --bind ";
    rows.push_back({"report into the output folder mounted elsewhere",
                    mount_dir + out + " " + root + "/m", "../m/new.txt", "",
                    "it is in c:\\tbbs\\files, where the run writes its outputs",
                    "umount " + root + "/m"});
    rows.push_back({"report into the Remote Access folder mounted elsewhere",
                    mount_dir + ra + " " + root + "/m", "../m/new.txt", "",
                    "it is in the Remote Access folder D:\\RA, which the run reads",
                    "umount " + root + "/m"});
    rows.push_back({"report that is files.ra mounted over another file",
                    mount_file + ra + "/files.ra " + root + "/over.txt", "../over.txt", "",
                    "it is another name of the input " + ra + "/files.ra",
                    "umount " + root + "/over.txt"});
    rows.push_back(
        {"console appended to files.far mounted over another file",
         mount_file + out + "/files.far " + root + "/over.txt", "", ">>../over.txt",
         root + "/over.txt: it is another name of " + out + "/files.far, a file of the run",
         "umount " + root + "/over.txt"});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(std::system(row.arrange.c_str()), 0);
    const auto before = snapshot(root);
    std::string command = "exec " + testing_support::shell_command(FBCONVERT_BIN);
    if (!row.report.empty()) command += " --report '" + row.report + "'";
    const ProgramResult r = testing_support::run_tool(
        "/bin/sh", {"-c", command + " " + row.redirect}, i.environment(), i.work_dir());
    // A console written anew is made by the shell, before the run.
    if (!row.redirect.starts_with(">") || row.redirect.starts_with(">>")) {
      EXPECT_TRUE(snapshot(root) == before) << "a file changed";
    }
    if (!row.cleanup.empty()) {
      EXPECT_EQ(std::system(row.cleanup.c_str()), 0);
    }
    EXPECT_EQ(r.status, 2);
    const std::string refused = row.report.empty()
                                    ? "fbconvert: standard output refused: "
                                    : "fbconvert: report file '" + row.report + "' refused: ";
    EXPECT_EQ(r.err, refused + row.why + "\nTry 'fbconvert --help' for more information.\n");
    // Each row starts from the installation as it was.
    std::error_code ec;
    fs::remove(out + "/1.dir", ec);
    fs::remove(root + "/target.txt", ec);
    fs::remove(root + "/over.txt", ec);
    fs::remove(root + "/m", ec);
  }
#endif
}

// What the run meets first, a check meets too, and says so as the run does (one situation
// a row): a real run and a check on the same board end with the same status and message,
// and neither changes a file.
TEST_F(ReportCommitTest, ACheckMeetsWhatTheRunMeets) {
#ifdef _WIN32
  GTEST_SKIP() << "the cases are set by the shell: attributes, a removed folder, a named pipe";
#else
  const Installation& i = short_;
  struct Row {
    std::string name;
    std::string shell;  // commands in the current folder before the run's
    std::vector<std::string> args = {};
    std::string out_end;
    std::string err;
    std::string cleanup = {};
  };
  const std::string far = i.out_dir() + "/files.far";
  // The last line of a run a fatal condition stops.
  const std::string kNothingChanged = "fbconvert: no file was changed\n";
  std::vector<Row> rows = {
      {"the current folder removed and made again",
       "rm -rf \"$PWD\" && mkdir \"$PWD\" && ",
       {},
       "The current folder was removed, so no file was changed.\n",
       "fbconvert: .: the current folder was removed after the run was started in it: change "
       "to it again and run again\n"},
      {"a report that is a named pipe without a reader",
       "mkfifo ../r.fifo && ",
       {"--report", "../r.fifo"},
       "Error writing file ../r.fifo\n",
       "fbconvert: ../r.fifo: " + std::string(std::strerror(ENXIO)) + "\n" + kNothingChanged,
       "rm -f ../r.fifo"},
  };
  // The attributes, where the tests may set them and the file system keeps them.
  const std::string probe = tmp_ / "attribute-probe";
  write_file(probe, "");
  if (std::system(("chattr +a '" + probe + "' 2>/dev/null").c_str()) == 0) {
    std::system(("chattr -a '" + probe + "'").c_str());
    for (const char* attribute : {"a", "i"}) {
      rows.push_back({std::string("an output with the attribute ") + attribute,
                      "chattr +" + std::string(attribute) + " '" + far + "' && ",
                      {},
                      "Error opening new file c:\\tbbs\\files\\files.far\n",
                      "fbconvert: " + far + ": " + std::strerror(EPERM) + "\n" + kNothingChanged,
                      "chattr -" + std::string(attribute) + " '" + far + "'"});
    }
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramResult results[2];
    for (int check = 0; check < 2; ++check) {
      const auto before = snapshot(i.root());
      std::string command = row.shell + "exec " + testing_support::shell_command(FBCONVERT_BIN);
      if (check) command += " --check";
      for (const std::string& arg : row.args) command += " '" + arg + "'";
      results[check] =
          testing_support::run_tool("/bin/sh", {"-c", command}, i.environment(), i.work_dir());
      if (!row.cleanup.empty()) {
        EXPECT_EQ(std::system(("cd '" + i.work_dir() + "' && " + row.cleanup).c_str()), 0);
      }
      // What the shell removed with the current folder is put back first.
      write_file(i.work_dir() + "/allfiles.txt", "old allfiles.txt\r\n");
      EXPECT_TRUE(snapshot(i.root()) == before) << "a file changed";
    }
    for (const ProgramResult& r : results) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, row.err);
    }
    EXPECT_TRUE(results[0].out.ends_with(row.out_end)) << results[0].out;
    EXPECT_TRUE(results[1].out.starts_with(results[0].out)) << results[1].out;
  }
#endif
}

// An interrupt while a check's report is put in place lets it go in place, as an
// interrupt during a run's commit lets the renames finish, and the check says so: once
// the report is in place, "no file was changed" would be false.
TEST_F(ReportCommitTest, ACheckInterruptedWhileItsReportGoesInPlaceWritesIt) {
#ifdef _WIN32
  GTEST_SKIP() << "the test build interrupts itself with a POSIX signal";
#else
  write_file(report_, "an earlier report\n");
  const ProgramResult plain = testing_support::run_program(
      FBCONVERT_BIN, {"--check", "--report", report_}, short_.environment(), short_.work_dir());
  ASSERT_EQ(plain.status, 0);
  const std::string written = read_file(report_);
  write_file(report_, "an earlier report\n");
  std::map<std::string, std::string> env = short_.environment();
  env[testing_support::kInterruptVariable] = "rename";
  const ProgramResult r = testing_support::run_program(
      FBCONVERT_BIN, {"--check", "--report", report_}, env, short_.work_dir());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, plain.err + "fbconvert: interrupted at the end: the report was written\n");
  EXPECT_EQ(r.out, plain.out);
  EXPECT_NE(read_file(report_), "an earlier report\n");
  EXPECT_EQ(read_file(report_).size(), written.size());
#endif
}
