// Re-runs on a board an earlier run left files on: without --prune they stay, and the area
// lines of a list only appended to are added again; with it the run converges.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/installation.h"
#include "testing/program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::area;
using testing_support::group;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::snapshot;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kLine1 = "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' One\r\n";
const std::string kLine2 = "C:\\TBBS\\FILES\\2.DIR 'A1=-------- P>=0' Two\r\n";

// Group 5's list as an earlier run and the sysop left it: a heading of the sysop's, the
// lines that run wrote for areas 1 and 2 (area 2 under its old name), one for area 7,
// which this run does not convert and whose listing a pruning run removes, a line of the
// sysop's naming a listing in other letters with a bare LF, and a last line without its
// line end.
const std::string kEarlierList =
    "; the sysop's heading\r\n"
    "C:\\TBBS\\FILES\\2.DIR 'A1=-------- P>=0' Two, as it was named\r\n"
    "C:\\TBBS\\FILES\\7.DIR 'A1=-------- P>=0' Seven\r\n"
    "c:\\tbbs\\files\\1.dir the sysop's own\n"
    "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' One\r\n"
    "the last line";
const std::string kKeptList =
    "; the sysop's heading\r\n"
    "c:\\tbbs\\files\\1.dir the sysop's own\n"
    "the last line\r\n";

const std::string kHint =
    "fbconvert: 1 group list already held the area lines this run adds to it again, and 2 "
    "files in c:\\tbbs\\files that this run no longer writes stay: --prune replaces those "
    "lines and removes those files\n";

const std::string kNoText;

// Lays out a board on `inst`: group 1 is named; area 1 is in groups 1 and 5, area 2 in
// group 5, which has no named record, so its list is only appended to. Left from earlier
// runs: the listing of area 7, which has no header file now, the list of group 9, which
// no area names, group 5's list, and files that are no listing of the run's (07.dir,
// notes.txt).
void lay_out(testing_support::Installation& inst) {
  inst.write_config();
  std::vector<ra::GROUP> groups(5);
  groups[0] = group("Games");
  inst.write_groups(groups);
  ra::FILES one = area("One");
  one.group = 1;
  one.altgroup = {5, 0, 0};
  ra::FILES two = area("Two");
  two.group = 5;
  inst.write_areas({one, two});
  inst.write_area_files(1, {}, &kNoText);
  inst.write_area_files(2, {}, &kNoText);
  const std::string out = inst.out_dir() + "/";
  write_file(out + "7.dir", "an old listing\r\n");
  write_file(out + "07.dir", "the sysop's\r\n");
  write_file(out + "notes.txt", "the sysop's\r\n");
  write_file(out + "FGROUP09.FAR", "~ File Group: Retired\r\n~ \r\n");
  write_file(out + "FGROUP05.FAR", kEarlierList);
}

ProgramResult run(const testing_support::Installation& inst, const std::vector<std::string>& args) {
  return testing_support::run_program(FBCONVERT_BIN, args, inst.environment(), inst.work_dir());
}

// Without --prune the run leaves what earlier runs wrote and says so; with it the files it
// no longer writes go and a list appended to gets its area lines anew, inside the commit:
// a check and a refused commit change nothing.
TEST(PruneTest, ARunPrunesOnlyWithPruneAndAllOrNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool refused;  // the removal of 7.dir is refused at the commit
    int status;
    bool changed;  // a file of the board changed
    bool pruned;   // 7.dir and FGROUP09.FAR gone, group 5's earlier lines replaced
    std::string err;
  } cases[] = {
      {"without --prune", {}, false, 0, true, false, kHint},
      {"--prune",
       {"--prune"},
       false,
       0,
       true,
       true,
       "fbconvert: removed c:\\tbbs\\files\\7.dir\n"
       "fbconvert: removed c:\\tbbs\\files\\FGROUP09.FAR\n"},
      {"--check --prune",
       {"--check", "--prune"},
       false,
       0,
       false,
       false,
       "fbconvert: a real run would remove c:\\tbbs\\files\\7.dir\n"
       "fbconvert: a real run would remove c:\\tbbs\\files\\FGROUP09.FAR\n"},
      {"--check", {"--check"}, false, 0, false, false, kHint},
      {"--prune, its commit refused", {"--prune"}, true, 1, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    testing_support::Installation inst(tmp.path());
    lay_out(inst);
    const std::string out = inst.out_dir() + "/";
    // A folder where the removed listing takes its second name: the commit cannot rename it.
    if (c.refused) write_file(out + ".7.dir.fbconvert-old/in the way", "");
    const auto before = snapshot(tmp.path());
    const ProgramResult r = run(inst, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    if (c.refused) {
      EXPECT_NE(r.out.find("Error writing file c:\\tbbs\\files\\7.dir\n"), std::string::npos)
          << r.out;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    if (!c.changed) {
      EXPECT_EQ(snapshot(tmp.path()), before);
      continue;
    }
    EXPECT_EQ(fs::exists(out + "7.dir"), !c.pruned);
    EXPECT_EQ(fs::exists(out + "FGROUP09.FAR"), !c.pruned);
    EXPECT_EQ(read_file(out + "FGROUP05.FAR"),
              (c.pruned ? kKeptList : kEarlierList) + kLine1 + kLine2);
    EXPECT_EQ(read_file(out + "07.dir"), "the sysop's\r\n");
    EXPECT_EQ(read_file(out + "notes.txt"), "the sysop's\r\n");
    EXPECT_EQ(read_file(out + "FGROUP01.FAR"), "~ File Group: Games\r\n~ \r\n" + kLine1);
  }
}

// The output folder read only in part (no descriptor left, a read error): a pruning run
// cannot tell which files it no longer writes, so it stops and changes nothing, instead
// of leaving stale outputs and a group list's old lines with status 0.
TEST(PruneTest, AnOutputFolderNotReadToItsEndStopsAPruningRun) {
  TempDir tmp;
  testing_support::Installation inst(tmp.path());
  lay_out(inst);
  const auto before = snapshot(tmp.path());
  std::map<std::string, std::string> env = inst.environment();
  env["FBCONVERT_TEST_FAIL"] = "list:files";
  const ProgramResult r =
      testing_support::run_program(FBCONVERT_BIN, {"--prune"}, env, inst.work_dir());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Error reading file c:\\tbbs\\files\n"), std::string::npos) << r.out;
  EXPECT_EQ(snapshot(tmp.path()), before);
}

// A folder of the inputs read only in part (the area headers', the description files'):
// each name the run looks for there is looked up on the disk, so a pruning run removes,
// replaces and keeps what one that read the folder does, no listing of an area found
// there taken for stale, no group list's lines for it dropped.
TEST(PruneTest, AnInputFolderNotReadToItsEndPrunesAsOneReadWhole) {
  const auto pruned = [](const char* fail) {
    TempDir tmp;
    testing_support::Installation inst(tmp.path());
    lay_out(inst);
    std::map<std::string, std::string> env = inst.environment();
    if (*fail != '\0') env["FBCONVERT_TEST_FAIL"] = fail;
    const ProgramResult r =
        testing_support::run_program(FBCONVERT_BIN, {"--prune"}, env, inst.work_dir());
    std::map<std::string, std::string> seen = {{"status", std::to_string(r.status)},
                                               {"console", r.out + r.err}};
    for (const auto& [path, bytes] : snapshot(tmp.path())) {
      seen[path.substr(tmp.path().size())] = bytes;
    }
    return seen;
  };
  const auto whole = pruned("");
  EXPECT_EQ(whole.at("status"), "0");
  for (const char* fail : {"list:hdr", "list:txt"}) {
    SCOPED_TRACE(fail);
    EXPECT_EQ(pruned(fail), whole);
  }
}

// Runs converge with --prune: a second run changes no file, removes none and says
// nothing, while without it the list appended to grows by its area lines each time.
TEST(PruneTest, ASecondPruningRunChangesNothing) {
  TempDir tmp;
  testing_support::Installation inst(tmp.path());
  lay_out(inst);
  ASSERT_EQ(run(inst, {"--prune"}).status, 0);
  const auto pruned = snapshot(tmp.path());
  const ProgramResult again = run(inst, {"--prune", "--report", "report.txt"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
  const std::string report = read_file(inst.work_dir() + "/report.txt");
  for (const char* fate : {": new", ": changed", ": appended", ": removed"}) {
    EXPECT_EQ(report.find(fate), std::string::npos) << fate << "\n" << report;
  }
  fs::remove(inst.work_dir() + "/report.txt");
  EXPECT_EQ(snapshot(tmp.path()), pruned);

  const ProgramResult plain = run(inst, {});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(read_file(inst.out_dir() + "/FGROUP05.FAR"),
            kKeptList + kLine1 + kLine2 + kLine1 + kLine2);
  EXPECT_EQ(plain.err,
            "fbconvert: 1 group list already held the area lines this run adds to it again: "
            "--prune replaces those lines\n");
}

// A list only appended to that no earlier run wrote (a board's first pruning run) has no
// area lines to replace: the run makes it, and a check says it would, as without --prune.
TEST(PruneTest, AListAppendedToThatIsNotThereYetIsMade) {
  const std::vector<std::string> cases[] = {
      {"--prune"}, {"--prune", "--report", "report.txt"}, {"--check", "--prune"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    TempDir tmp;
    testing_support::Installation inst(tmp.path());
    lay_out(inst);
    const std::string list = inst.out_dir() + "/FGROUP05.FAR";
    fs::remove(list);
    const ProgramResult r = run(inst, args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    if (args[0] == "--check") {
      EXPECT_FALSE(fs::exists(list));
      EXPECT_NE(r.out.find("A real run would write 7 files: 7 new,"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(read_file(list), kLine1 + kLine2);
    }
  }
}

#ifndef _WIN32  // a link there needs a privilege to make
// A stale listing that is a link goes as a link: what it names stays, an input of the
// board too. A folder of a listing's name is no listing and stays.
TEST(PruneTest, ALinkGoesNotWhatItNamesAndAFolderStays) {
  TempDir tmp;
  testing_support::Installation inst(tmp.path());
  lay_out(inst);
  const std::string out = inst.out_dir() + "/";
  const std::string files_ra = read_file(inst.ra_dir() + "/files.ra");
  fs::create_symlink("../../../d/RA/files.ra", out + "8.dir");
  fs::create_directories(out + "9.dir");
  const ProgramResult r = run(inst, {"--prune"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err,
            "fbconvert: removed c:\\tbbs\\files\\7.dir\n"
            "fbconvert: removed c:\\tbbs\\files\\8.dir\n"
            "fbconvert: removed c:\\tbbs\\files\\FGROUP09.FAR\n");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(out + "8.dir")));
  EXPECT_EQ(read_file(inst.ra_dir() + "/files.ra"), files_ra);
  EXPECT_TRUE(fs::is_directory(out + "9.dir"));
}
#endif

}  // namespace
