// End-to-end runs of the built program on installations in temporary folders.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"
#include "run/usage.h"
#include "testing/installation.h"
#include "testing/program.h"
#include "testing/system_words.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::area;
using testing_support::exists;
using testing_support::Failure;
using testing_support::group;
using testing_support::Installation;
using testing_support::kNothingChanged;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::snapshot;
using testing_support::summary;
using testing_support::system_words;
using testing_support::TempDir;

// Opens standard output in the runs that print their progress. A quiet run leaves it out, and a
// run refused for its current folder prints nothing on standard output, so those tests don't
// expect it.
const std::string kHead =
    std::string(run::kBanner) +
    "Written for sysops moving their file base from Remote Access to TBBS.\n\n\n";

// Printed before FGROUPS.RA is opened: when that file is missing, the error follows this line
// directly.
const std::string kGroupPhaseLine = "Opening Remote Access FGROUP.RA output file.\n\n";
const std::string kOutputLines =
    "Opening TBBS FILES.FAR output file.\n\n"
    "Opening ALLFILES.TXT output file.\n\n";
// The menu entry that is written even when there are no groups. It is kept with bare LF, so
// comparisons with the file on disk must pass it through crlf().
const std::string kMenuHead =
    "Entry:\n"
    "@Cpos(5,5)[A] All files areas:\n"
    "KEY=A TYPE=4 OPT DATA=C:\\TBBS\\FILES\\files.far /F\n";
// Passed by address to write_area_files(): a pointer to it gives the area an empty text file,
// while nullptr gives the area a header without a text file, which is a fatal condition for the
// run.
const std::string kNoText;  // an empty long-description file

using Names = std::vector<std::string>;

// Returns `text` with every LF stored as CR LF, as the output files hold it.
std::string crlf(std::string_view text) {
  // Expects text with bare LF: a CR already in it is kept, so "\r\n" would become "\r\r\n". An LF
  // inside a group or area name is converted as well, which NamesAreWrittenLiterally relies on.
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The console lines that open the pass of area `n`.
std::string area_lines(int n, std::string_view name, std::string_view path) {
  // An empty name or path still leaves the blank before it: area 1 with both empty gives
  // "Converting RA file area # 1 \n file path: \n".
  return "Converting RA file area # " + std::to_string(n) + " " + std::string(name) +
         "\n file path: " + std::string(path) + "\n";
}

// The console lines of areas `from` to `to`, none of which has a header file.
std::string missing_areas(int from, int to, std::string_view name, std::string_view path) {
  // Both ends are included, so missing_areas(4, 4, ...) gives the lines of area 4 alone. The same
  // name and path serve the whole range, which suits the areas past the last record of FILES.RA,
  // since they repeat that record.
  std::string out;
  for (int n = from; n <= to; ++n) {
    out += area_lines(n, name, path) + "Can't find RA HDR file #" + std::to_string(n) +
           ", so can't open it!\n";
  }
  return out;
}

// The console line of an area line going to the list file `file_name`.
std::string to_group(std::string_view file_name) {
  // Announces the append of an area line to a list, unlike the "Opening new TBBS ... output file."
  // text of the group phase, which has no "as alternate group". The same words are used for the
  // primary group.
  return "Opening new TBBS c:\\tbbs\\files\\" + std::string(file_name) +
         " output file as alternate group.\n\n";
}

// `count` GROUP records, unnamed except those in `named` (group number -> name).
std::vector<ra::GROUP> groups(int count, const std::map<int, std::string_view>& named) {
  // The records start out value-initialized, hence without a name, and the run makes neither a
  // list nor a menu entry for such a group.
  std::vector<ra::GROUP> records(static_cast<size_t>(count));
  // Group numbers count from 1 and the vector from 0: groups(3, {{3, "Three"}}) fills records[2].
  // A key must lie between 1 and `count`, as nothing checks it before the element is written.
  for (const auto& [grp, name] : named) records[static_cast<size_t>(grp - 1)] = group(name);
  return records;
}

// Gives each test a temporary folder and an installation of its own, which starts without the
// input files: a test writes those it needs and leaves out the one whose absence it examines. The
// program runs as a separate process, so the tests see just its exit status, its two output
// streams and the files it leaves.
class RunTest : public ::testing::Test {
 protected:
  ProgramResult run() { return run({}); }
  // `extra` can add or replace environment variables but not remove one. Tests that need a
  // variable unset copy the environment, erase the name and call run_program() themselves.
  ProgramResult run(std::map<std::string, std::string> extra,
                    const std::vector<std::string>& args = {}) {
    auto env = inst_.environment();
    for (auto& [k, v] : extra) env[k] = v;
    // The current folder matters to the result: filemenu.sdl and allfiles.txt are written there,
    // while the lists and listings go to c:\tbbs\files.
    return testing_support::run_program(FBCONVERT_BIN, args, env, inst_.work_dir());
  }
  // Holds for the environment's own value of RA. The run prints the DOS path, while its
  // diagnostics on standard error give the host path.
  std::string config_lines() const {
    return "CONFIG.RA found in path: D:\\RA\\config.ra\n"
           "Reading CONFIG.RA for location of FILES.RA / filebase\n";
  }
  std::string out_file(std::string_view name) const {
    return read_file(inst_.out_dir() + "/" + std::string(name));
  }
  // The names in c:\tbbs\files, sorted.
  Names output_files() const { return testing_support::file_names(inst_.out_dir()); }
  // Must stay declared before inst_, which is built from its path. Members are destroyed in
  // reverse order, so the folder also outlives the installation in it.
  TempDir tmp_;
  Installation inst_{tmp_.path()};
};

TEST_F(RunTest, EmptyInstallationWalksAllThousandAreas) {
  inst_.write_config();
  inst_.write_groups({});
  // The one header is that of area 1000, the last number tried, so the expected output shows that
  // the walk neither stops early at the empty FILES.RA nor ends one area short.
  inst_.write_areas({});
  // With FILES.RA empty every area has an empty name and path, level 0 and no groups.
  inst_.write_area_files(1000, {}, &kNoText);
  ProgramResult r = run();
  // One converted area is enough for status 0, even though it has no entries and 999 areas have no
  // header file.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + config_lines() + kGroupPhaseLine + kOutputLines +
                       missing_areas(1, 999, "", "") + area_lines(1000, "", "") +
                       summary(1000, 1, 0));
  // The empty FILES.RA is reported on standard error as a warning; it does not make the run fail.
  EXPECT_EQ(r.err, "fbconvert: " + tmp_ / "d/RA/files.ra" +
                       ": empty: area numbers 1 to 1000 are tried with an empty name and path\n");
  EXPECT_EQ(read_file(inst_.work_dir() + "/filemenu.sdl"), crlf(kMenuHead));
  // With an empty area name the blank that separates it from the closing quote remains at the end
  // of the line.
  EXPECT_EQ(read_file(inst_.out_dir() + "/files.far"),
            "C:\\TBBS\\FILES\\1000.DIR 'A1=-------- P>=0' \r\n");
  EXPECT_EQ(output_files(), (Names{"1000.dir", "files.far"}));
  EXPECT_EQ(read_file(inst_.work_dir() + "/allfiles.txt"), "");
}

TEST_F(RunTest, RaWithTrailingBackslashAndShortConfig) {
  // Five bytes in place of a whole CONFIG.RA. Status 0 needs at least one converted area, so the
  // check below also shows that the file base is still found after such a short read.
  testing_support::write_file(inst_.ra_dir() + "/CONFIG.RA", "short");
  inst_.write_groups({});
  inst_.write_areas({});
  inst_.write_area_files(1, {}, &kNoText);
  ProgramResult r = run({{"RA", "D:\\RA\\"}});
  EXPECT_EQ(r.status, 0);
  // The value of RA is joined with "\config.ra" as it stands, so its own trailing backslash shows
  // up doubled: D:\RA\\config.ra.
  EXPECT_NE(r.out.find("CONFIG.RA found in path: D:\\RA\\\\config.ra\n"), std::string::npos);
}

TEST_F(RunTest, MissingConfigIsFatalAndCreatesNothing) {
  inst_.write_groups({});
  inst_.write_areas({});
  ProgramResult r = run();
  EXPECT_EQ(r.status, 1);
  // The two blanks after CONFIG.RA belong to the message.
  EXPECT_EQ(r.out, kHead + "Error opening Remote Access file: CONFIG.RA  for reading\n");
  EXPECT_EQ(r.err, "fbconvert: " + tmp_ / "d/RA/config.ra" + ": " + system_words(Failure::kNoFile) +
                       "\n" + kNothingChanged);
  // The run fails before an output is opened, so none of the three main files may exist, not even
  // empty.
  EXPECT_FALSE(exists(inst_.out_dir() + "/files.far"));
  EXPECT_FALSE(exists(inst_.work_dir() + "/allfiles.txt"));
  EXPECT_FALSE(exists(inst_.work_dir() + "/filemenu.sdl"));
#ifndef _WIN32
  // With standard error closed the diagnostic goes nowhere: not into the first file the
  // run opens, a lock file, which stays empty.
  r = testing_support::run_tool(
      "/bin/sh", {"-c", "exec " + testing_support::shell_command(FBCONVERT_BIN) + " 2>&-"},
      inst_.environment(), inst_.work_dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kHead + "Error opening Remote Access file: CONFIG.RA  for reading\n");
  // A POSIX system hands out the lowest free descriptor number. With 2 closed at the start, the
  // first file opened could become descriptor 2 and receive the text meant for standard error;
  // both lock files are read because either could be that file.
  for (const std::string& folder : {inst_.out_dir(), inst_.work_dir()}) {
    EXPECT_EQ(read_file(folder + "/.fbconvert.lock"), "") << folder;
  }
#endif
}

TEST_F(RunTest, MissingFilesRaIsFatalAfterTheGroupPhaseAndWritesNoFile) {
  inst_.write_config();
  inst_.write_groups({group("Games")});
  ProgramResult r = run();
  EXPECT_EQ(r.status, 1);
  // The group list is announced before FILES.RA is opened, so its message is on the console
  // although no list remains afterwards.
  EXPECT_EQ(r.out, kHead + config_lines() + kGroupPhaseLine +
                       "1 Games\nOpening new TBBS c:\\tbbs\\files\\FGROUP01.FAR output file.\n\n"
                       "Error opening FILES.RA for reading\n");
  EXPECT_EQ(r.err, "fbconvert: " + tmp_ / "d/RA/files.ra" + ": " + system_words(Failure::kNoFile) +
                       "\n" + kNothingChanged);
  // The files of the group phase were staged and are gone with the failed run.
  EXPECT_EQ(output_files(), Names{});
  // The menu is staged in the current folder rather than in c:\tbbs\files, so both folders have to
  // be looked at.
  EXPECT_EQ(testing_support::file_names(inst_.work_dir()), Names{});
}

// An output folder that is missing, or a file, ends the run where its first output is
// opened; a check ends the same way.
TEST_F(RunTest, MissingOutputFolderIsFatal) {
  inst_.write_config();
  inst_.write_groups({});
  inst_.write_areas({area("One")});
  std::filesystem::remove_all(inst_.out_dir());
  // The missing folder must come first: the second round puts a file at the same path, which works
  // because the folder was removed above and neither run of the first round creates it.
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "a file in its place" : "no output folder");
    if (file) testing_support::write_file(inst_.out_dir(), "not a folder");
    for (const std::vector<std::string>& args : {Names{}, Names{"--check"}}) {
      ProgramResult r = run({}, args);
      EXPECT_EQ(r.status, 1);
      // A check goes through the same steps and messages as a run and then adds its own closing
      // line, even when it ends in a fatal condition.
      EXPECT_TRUE(
          r.out.ends_with("Opening TBBS FILES.FAR output file.\n\n"
                          "Error opening new file c:\\tbbs\\files\\files.far\n" +
                          std::string(args.empty() ? "" : "Check only: no file was changed.\n")))
          << r.out;
      // The folder is named, as the run's messages name it, and where it is on the host.
      EXPECT_EQ(r.err, "fbconvert: c:\\tbbs\\files (" + tmp_ / "c/tbbs/files" + ") " +
                           (file ? "is not a folder" : "does not exist: create it") + "\n" +
                           kNothingChanged);
      EXPECT_EQ(r.out.find("conversion complete"), std::string::npos);
    }
  }
}

// The current folder may be c:\tbbs\files itself: a check and a run lock it once, and
// complete.
TEST_F(RunTest, TheCurrentFolderMayBeTheOutputFolder) {
  inst_.write_config();
  inst_.write_groups({});
  inst_.write_areas({area("One")});
  inst_.write_area_files(1, {testing_support::entry("ONE.ZIP", 1)}, &kNoText);
  // The check goes first, so the run after it also shows that the check left no lock behind that
  // would stop it.
  for (const std::vector<std::string>& args : {Names{"--check"}, Names{}}) {
    SCOPED_TRACE(args.empty() ? "run" : "check");
    // Called directly because run() fixes the current folder to work_dir().
    ProgramResult r =
        testing_support::run_program(FBCONVERT_BIN, args, inst_.environment(), inst_.out_dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(summary(1000, 1, 1)), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // The four outputs of the run share one folder here. Names are sorted by character code, so
  // digits come first and, in the lists of other tests, capitals precede small letters.
  EXPECT_EQ(output_files(), (Names{"1.dir", "allfiles.txt", "filemenu.sdl", "files.far"}));
}

#ifndef _WIN32  // no bind mounts there
// ... and under another name too, through a bind mount of it: a folder is locked by what
// it is, so the run does not find itself "another conversion".
TEST_F(RunTest, TheCurrentFolderMayBeTheOutputFolderUnderAnotherName) {
  inst_.write_config();
  inst_.write_groups({});
  inst_.write_areas({area("One")});
  inst_.write_area_files(1, {testing_support::entry("ONE.ZIP", 1)}, &kNoText);
  const std::string here = tmp_ / "here";
  std::filesystem::create_directories(here);
  // A bind mount needs a privilege that a test process often lacks; without it the test is skipped
  // rather than failed.
  if (::mount(inst_.out_dir().c_str(), here.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "the test may not mount here";
  }
  // Takes the mount away when the test body ends, before the fixture's members are destroyed, so
  // that tmp_ is not cleaned up with its output folder still mounted at a second place. It is
  // created after the mount succeeded, so a skipped test unmounts nothing.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount(path.c_str()); }
  } unmount{here};
  ProgramResult r = testing_support::run_program(FBCONVERT_BIN, {}, inst_.environment(), here);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(output_files(), (Names{"1.dir", "allfiles.txt", "filemenu.sdl", "files.far"}));
}
#endif

// Started in the Remote Access installation, a run would write filemenu.sdl, allfiles.txt
// and its lock there: it is refused before it touches a file, and says where to run.
// The folders are compared by identity: a drive mapped through a link is caught too.
TEST_F(RunTest, ARunInTheRemoteAccessInstallationIsRefused) {
  inst_.write_config();
  inst_.write_groups({});
  inst_.write_areas({area("One")});
  inst_.write_area_files(1, {}, &kNoText);
  struct Case {
    std::string name;
    std::string folder;  // below the installation, the run's current folder
    std::string is;      // how the refusal names it; empty: not refused
    // Folder below the temporary one that drive D: is mapped to; empty keeps the installation's
    // own mapping.
    std::string drive_d = {};
  } cases[] = {
      {"the Remote Access folder", "d/RA", " is the Remote Access folder D:\\RA"},
      {"the file base's header folder", "d/RA/filebase/hdr",
       " is in the Remote Access folder D:\\RA"},
#ifndef _WIN32  // links need a privilege on Windows
      {"the Remote Access folder, drive D: mapped through a link", "d/RA",
       " is the Remote Access folder D:\\RA", "d-link"},
#endif
      {"a folder beside it", "d/RA2", ""},
  };
  // Its path begins with the whole path of the Remote Access folder, "d/RA", so a comparison of
  // plain text prefixes would take it for a folder inside that one.
  fs::create_directories(tmp_ / "d/RA2");
#ifndef _WIN32
  fs::create_directory_symlink(tmp_ / "d", tmp_ / "d-link");
#endif
  // Taken after all folders and the link are made, so that any later difference comes from a run.
  const auto before = snapshot(tmp_.path());
  // The order of the cases matters: the one that is not refused really converts and changes the
  // tree, so it has to stay last, or the comparison with `before` would fail in the cases after
  // it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = inst_.environment();
    if (!c.drive_d.empty()) env["FBCONVERT_DRIVE_D"] = tmp_ / c.drive_d;
    for (const std::vector<std::string>& args : {Names{"--check"}, Names{}}) {
      // In the case with the link the current folder is reached as d/RA while drive D: leads
      // through d-link, so the two paths differ in text and agree just in the folder they lead to.
      const ProgramResult r =
          testing_support::run_program(FBCONVERT_BIN, args, env, tmp_ / c.folder);
      if (c.is.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        continue;
      }
      // Status 2 sets the refusal apart from the 1 of a fatal condition, and standard output is
      // empty because not even the banner has been printed.
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      // The message gives the current folder with links resolved, hence canonical(): the temporary
      // folder may itself lie behind a link.
      EXPECT_EQ(r.err, "fbconvert: current folder refused: " +
                           fs::canonical(tmp_ / c.folder).string() + c.is +
                           ", whose files a run never changes: run fbconvert in the folder that "
                           "is to receive filemenu.sdl and allfiles.txt, e.g. c:\\tbbs (" +
                           tmp_ / "c/tbbs" + ")\nTry 'fbconvert --help' for more information.\n");
      // Compared inside EXPECT_TRUE so that a failure does not print two whole folder trees. A
      // leftover lock file would show up here too.
      EXPECT_TRUE(snapshot(tmp_.path()) == before);
    }
  }
}

TEST_F(RunTest, UnwritableCurrentFolderIsFatalForAllfiles) {
  inst_.write_config();
  inst_.write_groups({});
  inst_.write_areas({area("One")});
  // allfiles.txt as a folder cannot be created as a file.
  std::filesystem::create_directories(inst_.work_dir() + "/ALLFILES.TXT");
  ProgramResult r = run();
  EXPECT_EQ(r.status, 1);
  // The console keeps the program's own spelling, allfiles.txt, whereas the diagnostic names the
  // entry found on the host, which is in capitals where the host tells case apart.
  EXPECT_TRUE(
      r.out.ends_with("Opening ALLFILES.TXT output file.\n\n"
                      "Error opening new file allfiles.txt\n"))
      << r.out;
#ifdef _WIN32
  const std::string host_path = "allfiles.txt";  // the system matches the folder itself
#else
  const std::string host_path = "ALLFILES.TXT";
#endif
  EXPECT_EQ(r.err, "fbconvert: " + host_path + ": " + system_words(Failure::kFolderWrite) + "\n" +
                       kNothingChanged);
}

TEST_F(RunTest, GroupsAndAreaConvertByteForByte) {
  inst_.write_config();
  // The second record has no name: it gets no list and no menu entry, yet it still counts, so
  // Utilities stays group 3.
  inst_.write_groups({group("Games"), ra::GROUP{}, group("Utilities")});
  ra::FILES utilities = area("Utilities", "C:\\FILES\\UTIL");
  utilities.security = 10;
  // The one bit 0x08 comes out as the X in the fourth place of 'A1=---X----'.
  utilities.flags = {0x08, 0, 0, 0};
  utilities.group = 3;
  // Six blank records come first, so that Utilities is area 7; a record's position in the file is
  // its area number.
  inst_.write_areas(
      {ra::FILES{}, ra::FILES{}, ra::FILES{}, ra::FILES{}, ra::FILES{}, ra::FILES{}, utilities});
  inst_.write_area_files(7, {}, &kNoText);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kHead + config_lines() + kGroupPhaseLine +
                       "1 Games\n"
                       "Opening new TBBS c:\\tbbs\\files\\FGROUP01.FAR output file.\n\n"
                       "3 Utilities\n"
                       "Opening new TBBS c:\\tbbs\\files\\FGROUP03.FAR output file.\n\n" +
                       kOutputLines + missing_areas(1, 6, "", "") +
                       area_lines(7, "Utilities", "C:\\FILES\\UTIL") + to_group("FGROUP03.FAR") +
                       missing_areas(8, 1000, "Utilities", "C:\\FILES\\UTIL") +
                       summary(1000, 1, 0));

  // The row in @Cpos is the group number plus 5: group 1 is on row 6 and group 3 on row 8, with
  // row 7 left free for the unnamed group 2.
  EXPECT_EQ(read_file(inst_.work_dir() + "/filemenu.sdl"),
            "Entry:\r\n"
            "@Cpos(5,5)[A] All files areas:\r\n"
            "KEY=A TYPE=4 OPT DATA=C:\\TBBS\\FILES\\files.far /F\r\n"
            "Entry:\r\n"
            "@Cpos(6,5)[1] Games:\r\n"
            "KEY=1 TYPE=4 OPT DATA=C:\\TBBS\\FILES\\FGROUP01.FAR /F\r\n"
            "Entry:\r\n"
            "@Cpos(8,5)[3] Utilities:\r\n"
            "KEY=3 TYPE=4 OPT DATA=C:\\TBBS\\FILES\\FGROUP03.FAR /F\r\n");
  const std::string line = "C:\\TBBS\\FILES\\7.DIR 'A1=---X---- P>=10' Utilities\r\n";
  // A named group without areas still gets its list, holding just the two heading lines.
  EXPECT_EQ(out_file("FGROUP01.FAR"), "~ File Group: Games\r\n~ \r\n");
  EXPECT_EQ(out_file("FGROUP03.FAR"), "~ File Group: Utilities\r\n~ \r\n" + line);
  EXPECT_EQ(out_file("files.far"), line);
  EXPECT_EQ(output_files(), (Names{"7.dir", "FGROUP01.FAR", "FGROUP03.FAR", "files.far"}));
  // An area whose header has no entries still produces its listing, as an empty file.
  EXPECT_EQ(out_file("7.dir"), "");
  EXPECT_EQ(read_file(inst_.work_dir() + "/allfiles.txt"), "");
}

TEST_F(RunTest, GroupNumbersPast99HaveListsOfTheirOwn) {
  inst_.write_config();
  // Covers numbers of two and three digits. The list name gives up its P at 100, FGROUP10 but
  // FGROU100, which keeps it at eight characters before the extension.
  inst_.write_groups(groups(123, {{10, "Ten"}, {100, "Hundred"}, {123, "Onetwothree"}}));
  ra::FILES one = area("One");
  one.group = 100;
  // The slots are followed in their stored order after the primary group, so the console shows
  // 100, 123 and then 10; the 0 stands for no group.
  one.altgroup = {123, 10, 0};
  inst_.write_areas({one});
  inst_.write_area_files(1, {}, &kNoText);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  // The text searched for runs on into the first line of area 2, which proves that no further
  // group line follows the three of area 1.
  EXPECT_NE(r.out.find(kGroupPhaseLine +
                       "10 Ten\nOpening new TBBS c:\\tbbs\\files\\FGROUP10.FAR output file.\n\n"
                       "100 Hundred\n"
                       "Opening new TBBS c:\\tbbs\\files\\FGROU100.FAR output file.\n\n"
                       "123 Onetwothree\n"
                       "Opening new TBBS c:\\tbbs\\files\\FGROU123.FAR output file.\n\n" +
                       kOutputLines + area_lines(1, "One", "") + to_group("FGROU100.FAR") +
                       to_group("FGROU123.FAR") + to_group("FGROUP10.FAR") +
                       "Converting RA file area # 2 One\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(inst_.work_dir() + "/filemenu.sdl"),
            crlf(kMenuHead + "Entry:\n@Cpos(15,5)[10] Ten:\n"
                             "KEY=10 TYPE=4 OPT DATA=C:\\TBBS\\FILES\\FGROUP10.FAR /F\n"
                             "Entry:\n@Cpos(105,5)[100] Hundred:\n"
                             "KEY=100 TYPE=4 OPT DATA=C:\\TBBS\\FILES\\FGROU100.FAR /F\n"
                             "Entry:\n@Cpos(128,5)[123] Onetwothree:\n"
                             "KEY=123 TYPE=4 OPT DATA=C:\\TBBS\\FILES\\FGROU123.FAR /F\n"));
  const std::string line = "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' One\r\n";
  EXPECT_EQ(out_file("FGROUP10.FAR"), "~ File Group: Ten\r\n~ \r\n" + line);
  EXPECT_EQ(out_file("FGROU100.FAR"), "~ File Group: Hundred\r\n~ \r\n" + line);
  EXPECT_EQ(out_file("FGROU123.FAR"), "~ File Group: Onetwothree\r\n~ \r\n" + line);
  // FGROU100 and FGROU123 sort before FGROUP10 because digits have lower codes than the letter P.
  EXPECT_EQ(output_files(),
            (Names{"1.dir", "FGROU100.FAR", "FGROU123.FAR", "FGROUP10.FAR", "files.far"}));
}

TEST_F(RunTest, AreaLinesGoToEveryGroupSlot) {
  inst_.write_config();
  inst_.write_groups(groups(3, {{3, "Three"}}));
  // Left from an earlier run: group 3's list is recreated by the group phase, group 8
  // (no named record) keeps its lines and is appended to.
  testing_support::write_file(inst_.out_dir() + "/FGROUP03.FAR", "stale\r\n");
  testing_support::write_file(inst_.out_dir() + "/FGROUP08.FAR", "earlier run\r\n");
  ra::FILES one = area("One");
  one.group = 3;
  one.altgroup = {3, 0, 0};  // repeats the primary group
  ra::FILES two = area("Two");
  // 0x0107 is 263, and its low byte is 7. Three records exist, so group 7 has none, and its list
  // is created when the line is appended.
  two.group = 0x0107;             // only the low byte counts: group 7
  two.altgroup = {0, 8, 0x0100};  // the last is group 0: none
  inst_.write_areas({one, two});
  inst_.write_area_files(1, {}, &kNoText);
  inst_.write_area_files(2, {}, &kNoText);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(
      r.out.find(kOutputLines + area_lines(1, "One", "") + to_group("FGROUP03.FAR") +
                 to_group("FGROUP03.FAR") + area_lines(2, "Two", "") + to_group("FGROUP07.FAR") +
                 to_group("FGROUP08.FAR") + area_lines(3, "Two", "")),
      std::string::npos)
      << r.out;
  const std::string line1 = "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' One\r\n";
  const std::string line2 = "C:\\TBBS\\FILES\\2.DIR 'A1=-------- P>=0' Two\r\n";
  EXPECT_EQ(out_file("files.far"), line1 + line2);
  // The repeated group is not filtered out: area 1 names group 3 in two slots and its line is
  // there twice, while files.far holds it once.
  EXPECT_EQ(out_file("FGROUP03.FAR"), "~ File Group: Three\r\n~ \r\n" + line1 + line1);
  // No "~ File Group" heading here, as headings come from the group phase, which handles the named
  // records alone.
  EXPECT_EQ(out_file("FGROUP07.FAR"), line2);
  // Although the outputs are staged, an appended list must start from the content already on disk,
  // or the line of the earlier run would be lost.
  EXPECT_EQ(out_file("FGROUP08.FAR"), "earlier run\r\n" + line2);
  EXPECT_EQ(output_files(),
            (Names{"1.dir", "2.dir", "FGROUP03.FAR", "FGROUP07.FAR", "FGROUP08.FAR", "files.far"}));
}

TEST_F(RunTest, AreasPastTheLastRecordRepeatItAndOrphanHeadersConvert) {
  inst_.write_config();
  inst_.write_groups({group("Only")});
  ra::FILES third = area("Third", "C:\\THREE");
  // Higher than the level the area line can show: 300 is written as P>=254.
  third.security = 300;
  // The expected X for 0x80 is in the sixth place, so places in the area line do not simply follow
  // the bit numbers.
  third.flags = {0x80, 0, 0, 0};
  third.group = 1;
  inst_.write_areas({area("First", "C:\\ONE"), area("Second", "C:\\TWO"), third});
  // Area 4 has no header, which shows that a gap past the last record does not end the walk: area
  // 5 is still found and converted.
  for (int n : {1, 2, 3, 5}) inst_.write_area_files(n, {}, &kNoText);  // 5 is past the end
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  // Four areas count as converted, 1, 2, 3 and 5. The last two carry the same name and path and
  // differ just in their number.
  EXPECT_EQ(r.out, kHead + config_lines() + kGroupPhaseLine +
                       "1 Only\nOpening new TBBS c:\\tbbs\\files\\FGROUP01.FAR output file.\n\n" +
                       kOutputLines + area_lines(1, "First", "C:\\ONE") +
                       area_lines(2, "Second", "C:\\TWO") + area_lines(3, "Third", "C:\\THREE") +
                       to_group("FGROUP01.FAR") + missing_areas(4, 4, "Third", "C:\\THREE") +
                       area_lines(5, "Third", "C:\\THREE") + to_group("FGROUP01.FAR") +
                       missing_areas(6, 1000, "Third", "C:\\THREE") + summary(1000, 4, 0));
  const std::string line3 = "C:\\TBBS\\FILES\\3.DIR 'A1=-----X-- P>=254' Third\r\n";
  const std::string line5 = "C:\\TBBS\\FILES\\5.DIR 'A1=-----X-- P>=254' Third\r\n";
  EXPECT_EQ(out_file("files.far"),
            "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' First\r\n"
            "C:\\TBBS\\FILES\\2.DIR 'A1=-------- P>=0' Second\r\n" +
                line3 + line5);
  EXPECT_EQ(out_file("FGROUP01.FAR"), "~ File Group: Only\r\n~ \r\n" + line3 + line5);
  EXPECT_EQ(output_files(),
            (Names{"1.dir", "2.dir", "3.dir", "5.dir", "FGROUP01.FAR", "files.far"}));
}

TEST_F(RunTest, TrailingPartialRecordsAreNotGroupsButOverlayTheLastArea) {
  inst_.write_config();
  // The 10 bytes after the first group would name a second one if they were read as one.
  inst_.write_groups({group("Games")}, testing_support::encode(group("Broken")).substr(0, 10));
  ra::FILES first = area("First", "C:\\ONE");
  first.security = 20;
  first.group = 1;
  // 20 bytes of a further record: its name replaces the last area's, the rest stays.
  inst_.write_areas({first}, testing_support::encode(area("Tail")).substr(0, 20));
  // The header belongs to area 2, so the area that is converted is the one built from the partial
  // record.
  inst_.write_area_files(2, {}, &kNoText);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + config_lines() + kGroupPhaseLine +
                       "1 Games\nOpening new TBBS c:\\tbbs\\files\\FGROUP01.FAR output file.\n\n" +
                       kOutputLines + missing_areas(1, 1, "First", "C:\\ONE") +
                       area_lines(2, "Tail", "C:\\ONE") + to_group("FGROUP01.FAR") +
                       missing_areas(3, 1000, "Tail", "C:\\ONE") + summary(1000, 1, 0));
  EXPECT_EQ(read_file(inst_.work_dir() + "/filemenu.sdl"),
            crlf(kMenuHead + "Entry:\n@Cpos(6,5)[1] Games:\n"
                             "KEY=1 TYPE=4 OPT DATA=C:\\TBBS\\FILES\\FGROUP01.FAR /F\n"));
  // P>=20 and the entry in group 1's list come from First, the name from the partial record.
  const std::string line = "C:\\TBBS\\FILES\\2.DIR 'A1=-------- P>=20' Tail\r\n";
  EXPECT_EQ(out_file("FGROUP01.FAR"), "~ File Group: Games\r\n~ \r\n" + line);
  EXPECT_EQ(output_files(), (Names{"2.dir", "FGROUP01.FAR", "files.far"}));
}

TEST_F(RunTest, NamesAreWrittenLiterally) {
  inst_.write_config();
  // The percent signs would be changed or misread if a name were ever used as a printf format. The
  // escape \x81 ends where it should because k is not a hexadecimal digit; a letter from a to f
  // there would become part of it.
  const std::string group_name = "100% \x81ks %s%n\nnext";
  const std::string area_name = "50%d \xe1 %i\nline";
  inst_.write_groups({group(group_name)});
  ra::FILES files = area(area_name, "C:\\%s\\%d");
  files.group = 1;
  inst_.write_areas({files});
  inst_.write_area_files(1, {}, &kNoText);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  // On the console the line break inside a name stays a bare LF; in the files checked below it
  // becomes CR LF like any other.
  EXPECT_NE(r.out.find(kGroupPhaseLine + "1 " + group_name +
                       "\nOpening new TBBS c:\\tbbs\\files\\FGROUP01.FAR output file.\n\n" +
                       kOutputLines + area_lines(1, area_name, "C:\\%s\\%d") +
                       to_group("FGROUP01.FAR") + area_lines(2, area_name, "C:\\%s\\%d")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(inst_.work_dir() + "/filemenu.sdl"),
            crlf(kMenuHead + "Entry:\n@Cpos(6,5)[1] " + group_name +
                 ":\nKEY=1 TYPE=4 OPT DATA=C:\\TBBS\\FILES\\FGROUP01.FAR /F\n"));
  const std::string line = crlf("C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' " + area_name + "\n");
  EXPECT_EQ(out_file("files.far"), line);
  EXPECT_EQ(out_file("FGROUP01.FAR"), crlf("~ File Group: " + group_name + "\n~ \n") + line);
}

TEST_F(RunTest, MissingTextFileIsFatalAndKeepsNoEarlierArea) {
  inst_.write_config();
  inst_.write_groups({group("Games")});
  ra::FILES second = area("Second");
  second.group = 1;
  inst_.write_areas({area("First"), second, area("Third")});
  inst_.write_area_files(1, {}, &kNoText);
  inst_.write_area_files(2, {}, &kNoText);
  // A header without a text file. The missing header of an area is skipped over, but once the
  // header has been opened the text file is required.
  inst_.write_area_files(3, {}, nullptr);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.ends_with(kOutputLines + area_lines(1, "First", "") + area_lines(2, "Second", "") +
                      to_group("FGROUP01.FAR") + area_lines(3, "Third", "") +
                      "Opened HDR fine, but I can't open RA filebase .TXT #3 file and read it\n"))
      << r.out;
  EXPECT_EQ(r.err, "fbconvert: " + tmp_ / "d/RA/filebase/txt/fdb3.txt" + ": " +
                       system_words(Failure::kNoFile) + "\n" + kNothingChanged);
  // The listings of areas 1 and 2 were complete in staging, and they are dropped with the rest: a
  // run puts all its outputs in place or none.
  EXPECT_EQ(output_files(), Names{});
  EXPECT_EQ(testing_support::file_names(inst_.work_dir()), Names{});
}

// Each output the group and area phases cannot open ends the run with its message.
TEST(RunFatalOutputTest, EachUnopenableFileEndsTheRun) {
  // Each case blocks one file and expects the console to end with its message, so the cases also
  // record the order in which the run opens things.
  struct Case {
    std::string name;
    std::string blocker;  // made a folder so that it cannot be opened; none: no FGROUPS.RA
    std::string console_end;
    std::string host_path;  // as the diagnostic names it
    std::string reason;
  } cases[] = {
      {"FGROUPS.RA missing", "", kGroupPhaseLine + "Error opening FGROUPS.RA for reading\n",
       "d/RA/FGROUPS.RA",
       system_words(Failure::kNoFile) +
           "\nfbconvert: FGROUPS.RA is always read from d:\\RA, whatever RA says"},
      {"menu", "work/filemenu.sdl", kGroupPhaseLine + "Error opening new file filemenu.sdl\n",
       "filemenu.sdl", system_words(Failure::kFolderWrite)},
      {"group list", "c/tbbs/files/FGROUP01.FAR",
       "1 Games\nOpening new TBBS c:\\tbbs\\files\\FGROUP01.FAR output file.\n\n"
       "Error opening new file c:\\tbbs\\files\\FGROUP01.FAR\n",
       "c/tbbs/files/FGROUP01.FAR", system_words(Failure::kFolderWrite)},
      {"area listing", "c/tbbs/files/1.dir",
       area_lines(1, "One", "") + "Error opening new file c:\\tbbs\\files\\1.dir\n",
       "c/tbbs/files/1.dir", system_words(Failure::kFolderWrite)},
      {"group list append", "c/tbbs/files/FGROUP05.FAR",
       area_lines(1, "One", "") + to_group("FGROUP05.FAR") +
           "Error opening file c:\\tbbs\\files\\FGROUP05.FAR\n",
       "c/tbbs/files/FGROUP05.FAR", system_words(Failure::kFolderWrite)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A plain TEST has no fixture, so each round makes its own folder: a blocker left from one
    // case would stop the next one too early.
    TempDir tmp;
    Installation inst(tmp.path());
    inst.write_config();
    // Without a blocker the case is the missing FGROUPS.RA, so the groups file is left unwritten.
    if (!c.blocker.empty()) {
      inst.write_groups({group("Games")});
      std::filesystem::create_directories(tmp / c.blocker);
    }
    ra::FILES one = area("One");
    // Group 5 has no record, so its list is first opened when the line of area 1 is appended. That
    // reaches the append message, "Error opening file", instead of "Error opening new file".
    one.altgroup = {0, 0, 5};
    inst.write_areas({one});
    inst.write_area_files(1, {}, &kNoText);
    ProgramResult r =
        testing_support::run_program(FBCONVERT_BIN, {}, inst.environment(), inst.work_dir());
    EXPECT_EQ(r.status, 1);
    // In the "area listing" case no group line comes before the error: the listing is opened
    // before the area's line goes to its groups.
    EXPECT_TRUE(r.out.ends_with(c.console_end)) << r.out;
    // The menu is opened by its bare name in the current folder and is reported that way; the
    // other files are reported with their full host path.
    std::string host_path = c.host_path.starts_with("filemenu") ? c.host_path : tmp / c.host_path;
    EXPECT_EQ(r.err, "fbconvert: " + host_path + ": " + c.reason + "\n" + kNothingChanged);
    EXPECT_EQ(r.out.find("conversion complete"), std::string::npos);
  }
}

#ifndef _WIN32  // there a drive no variable names is the drive itself
// A path that failed on a drive no variable names is on the drive's default folder,
// which the run says: an input's, and the output folder's, which the run names whole.
TEST_F(RunTest, AFailureOnADefaultDriveNamesIt) {
  // Both cases expect the default folders to be missing. A host that has them would give other
  // messages, and the run could work on real files.
  if (fs::exists("/mnt/d/RA") || fs::exists("/mnt/c/tbbs/files")) {
    GTEST_SKIP() << "this host has a /mnt/d/RA or a /mnt/c/tbbs/files";
  }
  inst_.write_config();
  inst_.write_groups({});
  inst_.write_areas({testing_support::area("One")});
  // The installation is complete because the case for drive C: must get past all inputs on D:
  // before it fails on the output folder.
  inst_.write_area_files(1, {}, &kNoText);
  const struct {
    const char* variable;
    std::string err;
  } cases[] = {
      {"FBCONVERT_DRIVE_D", "fbconvert: /mnt/d/RA/config.ra: " + system_words(Failure::kNoFile) +
                                "\nfbconvert: drive D: is /mnt/d (FBCONVERT_DRIVE_D is not set)\n"},
      {"FBCONVERT_DRIVE_C",
       "fbconvert: c:\\tbbs\\files (/mnt/c/tbbs/files) does not exist: create it\n"
       "fbconvert: drive C: is /mnt/c (FBCONVERT_DRIVE_C is not set)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    auto env = inst_.environment();
    // Erased rather than set to an empty value, since the message is about a variable that is not
    // set.
    env.erase(c.variable);
    ProgramResult r = testing_support::run_program(FBCONVERT_BIN, {}, env, inst_.work_dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err + kNothingChanged);
  }
}
#endif

// Without RA the paths name the root folder; the run says what is missing.
TEST_F(RunTest, UnsetOrEmptyRaIsExplained) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "RA empty" : "RA unset");
    auto env = inst_.environment();
    env.erase("RA");
    // An empty RA is treated like an unset one, so both rounds share the same expectations.
    if (empty) env["RA"] = "";
    ProgramResult r = testing_support::run_program(FBCONVERT_BIN, {}, env, inst_.work_dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kHead + "Error opening Remote Access file: CONFIG.RA  for reading\n");
    // With nothing in front of it, "\config.ra" names a file in the root folder, and that is the
    // path the diagnostic shows.
    EXPECT_EQ(r.err, "fbconvert: " + testing_support::root_path("config.ra") + ": " +
                         system_words(Failure::kNoFile) +
                         "\n"
                         "fbconvert: RA is not set: set it to the Remote Access folder, e.g. " +
                         std::string(run::set_ra_example()) + "\n" + kNothingChanged);
  }
}

// A quiet run prints only the summary, or the fatal message, and writes the same files.
TEST_F(RunTest, QuietRunsPrintOnlyTheOutcome) {
  inst_.write_config();
  inst_.write_groups({group("Games")});
  ra::FILES one = area("One");
  one.altgroup = {1, 0, 0};
  inst_.write_areas({one});
  inst_.write_area_files(1, {testing_support::entry("ONE.ZIP", 1)}, &kNoText);
  // An ASSERT, because the files of this run are the standard for the quiet runs below, and
  // comparing against a failed run would prove nothing.
  ASSERT_EQ(run().status, 0);
  const auto loud = snapshot(tmp_.path());
  for (const char* quiet : {"-q", "--quiet"}) {
    ProgramResult r = run({}, {quiet});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary(1000, 1, 1));
    EXPECT_EQ(r.err, "");
    // The quiet runs write over the outputs of the first one. The tree stays equal because the
    // list of the named group 1 is started afresh, so the line of area 1 is not appended a second
    // time.
    EXPECT_TRUE(snapshot(tmp_.path()) == loud);
  }
  // Removes an input to force a fatal end after the group phase: the message about FILES.RA is
  // printed, but the progress line "1 Games" stays hidden.
  fs::remove(inst_.ra_dir() + "/files.ra");
  ProgramResult r = run({}, {"-q"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error opening FILES.RA for reading\n");
  EXPECT_EQ(r.err, "fbconvert: " + tmp_ / "d/RA/files.ra" + ": " + system_words(Failure::kNoFile) +
                       "\n" + kNothingChanged);
}

// A reader of the console that goes away (`fbconvert | head`) does not stop the run: it
// writes every file as a normal run does, then fails for the lost console.
TEST_F(RunTest, ClosedConsolePipeStillConvertsEverything) {
  inst_.write_config();
  inst_.write_groups({group("Games")});
  // Long area names make the console of the run many times what a pipe holds.
  inst_.write_areas({testing_support::long_named_area()});
  for (int n : {1, 500, 1000})
    inst_.write_area_files(n, {testing_support::entry("A.ZIP", n)}, &kNoText);
  // The same with the report on the console, which the run writes there at its end.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--report", "-"}}) {
    SCOPED_TRACE(args.size());
    // Started without waiting for its end, unlike run_program(), so that the reading side can be
    // closed while it is still at work.
    testing_support::RunningProgram program(FBCONVERT_BIN, args, inst_.environment(),
                                            inst_.work_dir());
    // A short output could fit into the pipe before it is closed, and the loss would go unnoticed;
    // this is what the long area names guard against.
    program.close_output();
    ProgramResult r = program.finish();
    EXPECT_EQ(r.status, 1);
    // The lost console is reported once, at the end, however many lines could not be written. The
    // warning before it comes from the single area record, which leaves 500 and 1000 past the end.
    EXPECT_EQ(r.err, "fbconvert: " + testing_support::join(inst_.ra_dir(), "files.ra") +
                         " has 1 area record: 2 areas past its end (500 and 1000) have header "
                         "files and are converted under the name, path, level, flags and "
                         "groups its last record left: add the areas in Remote Access, or "
                         "leave their header files out of the copy converted\n"
                         "fbconvert: standard output: " +
                         system_words(Failure::kNoReader) + "\n");
    // Taken before the normal run, which then writes over the same files. An equal tree afterwards
    // means that the run without a reader had left nothing out, and that "--report -" added no
    // file.
    const auto written = snapshot(tmp_.path());
    ASSERT_EQ(run().status, 0);
    EXPECT_TRUE(snapshot(tmp_.path()) == written);
  }
}

}  // namespace
