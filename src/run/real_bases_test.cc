// What real Remote Access bases hold and the test bases do not: one installation per
// fact, each named in the report while the outputs stay as they are, and the option that
// writes nameless entries as the comment lines they stand for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ra/records.h"
#include "testing/installation.h"
#include "testing/program.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::area;
using testing_support::entry;
using testing_support::files_under;
using testing_support::group;
using testing_support::Installation;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::read_text_file;
using testing_support::TempDir;
using testing_support::write_file;

const std::string kText = std::string("A short description") + '\0';

ProgramResult convert(const Installation& inst, const std::vector<std::string>& args) {
  return testing_support::run_program(FBCONVERT_BIN, args, inst.environment(), inst.work_dir());
}

ra::FILES files_area(std::string_view name = "Files", std::string_view path = "C:\\FILES") {
  ra::FILES files = area(name, path);
  files.group = 1;
  return files;
}

// Group 1 Games, area 1 Files in group 1 with one listed entry: nothing of the kind.
void write_plain(Installation& inst) {
  inst.write_config();
  inst.write_groups({group("Games")});
  inst.write_areas({files_area()});
  inst.write_area_files(1, {entry("ONE.ZIP", 10)}, &kText);
}

// Returns whether each of `lines` is a whole line of `report`, in the order given.
::testing::AssertionResult has_lines_in_order(const std::string& report,
                                              const std::vector<std::string>& lines) {
  const std::string text = "\n" + report;
  size_t from = 0;
  for (const std::string& line : lines) {
    const size_t at = text.find("\n" + line + "\n", from);
    if (at == std::string::npos) {
      return ::testing::AssertionFailure()
             << "no line (or not in order): " << line << "\nin:" << report;
    }
    from = at + line.size() + 1;
  }
  return ::testing::AssertionSuccess();
}

TEST(RealBasesTest, EachFactIsNamedInTheReport) {
  const std::string sixty(60, 's');
  const std::string separator = "--- Arcade games ---";
  const std::string txt = separator + '\0' + sixty + "and fifteen more" + '\0' + '\0' + kText;
  struct Case {
    std::string what;
    std::function<void(Installation&)> change;  // applied after write_plain
    std::vector<std::string> lines;             // report lines expected, in this order
    std::vector<std::string> absent;            // texts the report does not hold
  } cases[] = {
      {"config.ra as Remote Access 2.0x to 2.50 write it",
       [](Installation& inst) { write_file(inst.ra_dir() + "/config.ra", std::string(6331, 0)); },
       {},
       {"config.ra holds", "partial records"}},
      {"a config.ra shorter than that",
       [](Installation& inst) { write_file(inst.ra_dir() + "/config.ra", std::string(6330, 0)); },
       {"  partial records: 1", "config.ra holds 6330 of the 6331 bytes of its record"},
       {}},
      {"areas numbered by the base",
       [](Installation& inst) {
         std::vector<ra::FILES> areas(4, files_area());
         areas[1].areanum = 12;  // moved in the board's configuration
         areas[2].areanum = 3;   // its own number is its position
         areas[3].areanum = 9;   // a record without a header file
         inst.write_areas(areas);
         for (int an : {2, 3, 5}) inst.write_area_files(an, {entry("ONE.ZIP", 10)}, &kText);
       },
       {"  files.ra records carrying another area number: 2",
        "files.ra numbers its areas itself: records 2 and 4 carry area numbers other than "
        "their positions, and areas are converted by their position: listings may be "
        "attached to the wrong areas",
        "FGROUPS.RA: 1 group, 1 named", "area 2: Files",
        "area 2: files.ra record 2 carries area number 12: this base numbers its areas itself; "
        "areas are converted by their position",
        "area 4: Files", "area 4: not converted: no header file",
        "area 4: files.ra record 4 carries area number 9: this base numbers its areas itself; "
        "areas are converted by their position"},
       // Area 5 lies past the end of files.ra: the bytes are the last record's.
       {"files.ra record 1 ", "files.ra record 3 ", "files.ra record 5 "}},
      {"one area numbered by the base",
       [](Installation& inst) {
         ra::FILES files = files_area();
         files.areanum = 7;
         inst.write_areas({files});
       },
       {"  files.ra records carrying another area number: 1",
        "files.ra numbers its areas itself: record 1 carries an area number other than its "
        "position, and areas are converted by their position: listings may be attached to "
        "the wrong areas",
        "area 1: files.ra record 1 carries area number 7: this base numbers its areas itself; "
        "areas are converted by their position"},
       {}},
      {"the last record the run reads numbered by the base",
       [](Installation& inst) {
         std::vector<ra::FILES> areas(1000, files_area());
         areas[999].areanum = 7;
         inst.write_areas(areas);
       },
       {"files.ra numbers its areas itself: record 1000 carries an area number other than its "
        "position, and areas are converted by their position: listings may be attached to "
        "the wrong areas",
        "area 1000: Files",
        "area 1000: files.ra record 1000 carries area number 7: this base numbers its areas "
        "itself; areas are converted by their position"},
       {}},
      {"nameless entries with a description",
       [&](Installation& inst) {
         const auto at = [&](const std::string& d) { return static_cast<int32_t>(txt.find(d)); };
         inst.write_area_files(1,
                               {entry("", 0, 0, at(separator)), entry("ONE.ZIP", 10, 0, at(kText)),
                                entry("", 5, 0x02, at(sixty)), entry("", 0, 0, at(sixty) + 77)},
                               &txt);
       },
       {"    not carried over: 3 (nameless 3)", "  nameless entries with a description: 2",
        "area 1: nameless entry with a description, not carried over: --- Arcade games ---",
        "area 1: nameless entry with a description, not carried over: " + sixty +
            " ... (76 characters)"},
       {}},
      {"an area path ending in a backslash",
       [](Installation& inst) { inst.write_areas({files_area("Files", "C:\\FILES\\GAMES\\")}); },
       {"  areas whose path ends in a backslash: 1",
        "area 1: path ends in a backslash: entry lines name the files as "
        "C:\\FILES\\GAMES\\\\FILE.ZIP"},
       {}},
      {"an area marked for all groups",
       [](Installation& inst) {
         ra::FILES files = files_area();
         files.attrib2 = ra::attrib2::kAllGroups;
         inst.write_areas({files});
       },
       {"  areas marked for all groups: 1",
        "marked for all groups, the area line going only into the lists of its own groups: "
        "area 1"},
       {}},
      {"none of them",
       [](Installation&) {},
       {},
       {"numbers its areas", "nameless entr", "backslash", "all groups", "partial records"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    Installation inst(tmp.path());
    write_plain(inst);
    c.change(inst);
    ProgramResult r = convert(inst, {"--report", tmp / "report.txt"});
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
    const std::string report = read_text_file(tmp / "report.txt");
    EXPECT_TRUE(has_lines_in_order(report, c.lines));
    for (const std::string& text : c.absent) {
      EXPECT_EQ(report.find(text), std::string::npos) << text << "\nin:" << report;
    }
  }
}

// The report looks through files.ra before the groups phase; a files.ra that cannot be
// read there stops the run only where it stops without a report, with the same console.
TEST(RealBasesTest, AFilesRaThatCannotBeReadFailsWhereItFailsWithoutAReport) {
  const std::vector<bool> as_pipe = {
      false,
#ifndef _WIN32  // a Windows folder cannot hold a named pipe
      true,
#endif
  };
  for (bool pipe : as_pipe) {
    SCOPED_TRACE(pipe ? "a named pipe" : "a folder");
    TempDir tmp;
    Installation inst(tmp.path());
    write_plain(inst);
    const std::string files_ra = inst.ra_dir() + "/files.ra";
    fs::remove(files_ra);
    if (pipe) {
      ASSERT_EQ(std::system(("mkfifo '" + files_ra + "'").c_str()), 0);
    } else {
      fs::create_directories(files_ra);
    }
    const ProgramResult without = convert(inst, {});
    const ProgramResult with = convert(inst, {"--report", tmp / "report.txt"});
    EXPECT_EQ(without.status, 1);
    EXPECT_EQ(with.status, 1);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
    EXPECT_TRUE(has_lines_in_order(read_text_file(tmp / "report.txt"),
                                   {"  The run stopped: Error reading file D:\\RA\\files.ra",
                                    "FGROUPS.RA: 1 group, 1 named"}));
  }
}

// An area whose listing holds a separator and a heading as nameless entries, among a
// named comment entry, a nameless entry without a description and listed entries.
void write_nameless(Installation& inst) {
  inst.write_config();
  inst.write_groups({group("Games")});
  inst.write_areas({files_area()});
  const std::string separator = "--- Arcade games ---";
  const std::string heading = "New this week:\nfrom our callers";
  const std::string note = "Register what you keep.";
  const std::string txt = kText + separator + '\0' + heading + '\0' + note + '\0';
  const auto at = [&](const std::string& d) { return static_cast<int32_t>(txt.find(d)); };
  inst.write_area_files(1,
                        {entry("ONE.ZIP", 10), entry("", 0, 0, at(separator)), entry("TWO.ZIP", 20),
                         entry("", 100, 0x02, at(heading)), entry("", 5, 0, at(kText) + 19),
                         entry("NOTE", 0, 0x02, at(note))},
                        &txt);
}

TEST(RealBasesTest, NamelessCommentsWritesNamelessEntriesInPlaceAndChangesNothingElse) {
  TempDir without_dir, with_dir;
  Installation without(without_dir.path()), with(with_dir.path());
  write_nameless(without);
  write_nameless(with);
  const ProgramResult plain = convert(without, {"--report", without_dir / "report.txt"});
  const ProgramResult commented =
      convert(with, {"--nameless-comments", "--report", with_dir / "report.txt"});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(commented.status, 0);
  EXPECT_EQ(commented.out, plain.out);

  // The listing gains the comment lines where the entries stand, one for each line of a
  // description; nothing else changes.
  std::map<std::string, std::string> plain_files = files_under(without_dir / "c");
  std::map<std::string, std::string> commented_files = files_under(with_dir / "c");
  std::string& listing = plain_files["tbbs/files/1.dir"];
  ASSERT_NE(listing.find("C:\\FILES\\TWO.ZIP"), std::string::npos) << listing;
  listing.insert(listing.find("C:\\FILES\\TWO.ZIP"), ";--- Arcade games ---\r\n");
  listing.insert(listing.find(";Register"), ";New this week:\r\n;from our callers\r\n");
  EXPECT_EQ(commented_files, plain_files);
  EXPECT_EQ(files_under(with_dir / "work"), files_under(without_dir / "work"));

  EXPECT_TRUE(has_lines_in_order(
      read_text_file(with_dir / "report.txt"),
      {"  entries read: 6", "    listed: 2", "    comment lines: 3 (unlisted 1, nameless 2)",
       "    not carried over: 1 (nameless 1)", "  nameless entries with a description: 2",
       "area 1: nameless entry written as a comment line: --- Arcade games ---",
       "area 1: nameless entry written as a comment line: New this week:\\x0Afrom our callers",
       "area 1: entries read: 6; listed: 2; comment lines: 3 (unlisted 1, nameless 2); not "
       "carried over: 1 (nameless 1)"}));
  EXPECT_TRUE(has_lines_in_order(
      read_text_file(without_dir / "report.txt"),
      {"    comment lines: 1 (unlisted 1)", "    not carried over: 3 (nameless 3)",
       "area 1: nameless entry with a description, not carried over: --- Arcade games ---"}));
}

// The sample holds a nameless entry without a description: the option changes nothing.
TEST(RealBasesTest, NamelessCommentsLeavesTheSampleAsItIs) {
  TempDir plain, commented;
  for (const TempDir* tmp : {&plain, &commented}) {
    for (const char* dir : {"c/tbbs/files", "d", "work"}) fs::create_directories(*tmp / dir);
    ProgramResult built = testing_support::run_program(
        FBMKBASE_BIN, {SAMPLE_MANIFEST, *tmp / "d/RA"}, {}, tmp->path());
    ASSERT_EQ(built.status, 0) << built.err;
  }
  const auto run = [](const TempDir& tmp, const std::vector<std::string>& args) {
    return testing_support::run_program(
        FBCONVERT_BIN, args,
        {{"RA", "D:\\RA"}, {"FBCONVERT_DRIVE_C", tmp / "c"}, {"FBCONVERT_DRIVE_D", tmp / "d"}},
        tmp / "work");
  };
  const ProgramResult without = run(plain, {});
  const ProgramResult with = run(commented, {"--nameless-comments"});
  ASSERT_EQ(without.status, 0);
  EXPECT_EQ(with.status, 0);
  EXPECT_EQ(with.out, without.out);
  EXPECT_EQ(files_under(commented / "c"), files_under(plain / "c"));
  EXPECT_EQ(files_under(commented / "work"), files_under(plain / "work"));
}

}  // namespace
