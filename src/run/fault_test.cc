// Damaged, hostile and failing inputs, end to end through the built program: inputs that
// are folders, truncated records, overlong length bytes, wild description pointers, very
// large files, odd group numbers and names full of format characters.
// Every run also checks that it left the installation's input files as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testing/installation.h"
#include "testing/program.h"
#include "testing/system_words.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::area;
using testing_support::encode;
using testing_support::entry;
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
using testing_support::write_file;

const std::string kNoText;

// The listing line of an entry made by entry() in an area with an empty path.
std::string listed(std::string_view name, int32_t size, std::string_view line0) {
  const std::string n(name);
  return "\\" + n + "  " + std::to_string(size) + "  03-07-94  " + n + "  'Sysop'  " +
         std::string(line0) + "\r\n";
}

// Runs the program on `inst` and checks that the inputs (everything on drive D:) are
// byte for byte what they were before.
ProgramResult run_on(const Installation& inst) {
  const auto before = snapshot(inst.root() + "/d");
  EXPECT_FALSE(before.empty());
  ProgramResult r =
      testing_support::run_program(FBCONVERT_BIN, {}, inst.environment(), inst.work_dir());
  EXPECT_TRUE(snapshot(inst.root() + "/d") == before) << "the run changed an input file";
  return r;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.write_config();
    inst_.write_groups({});
  }
  ProgramResult run() { return run_on(inst_); }
  std::string out_file(std::string_view name) const {
    return read_file(inst_.out_dir() + "/" + std::string(name));
  }
  std::string allfiles() const { return read_file(inst_.work_dir() + "/allfiles.txt"); }
  std::vector<std::string> output_files() const {
    return testing_support::file_names(inst_.out_dir());
  }
  TempDir tmp_;
  Installation inst_{tmp_.path()};
};

// An input that is a folder opens but cannot be read; one that is a pipe or a device
// could keep the run waiting or reading forever and is refused at its first read; an area
// header that is there but cannot be opened is no missing area. Each way the run ends
// with "Error reading file" and the reason, at once.
TEST(InputNotAFileTest, EachInputThatIsNoFileEndsTheRun) {
  enum Kind { kFolder, kPipe, kDevZero, kDanglingLink };
  struct Case {
    std::string input;
    std::string dos_name;
    Kind kind;
  } cases[] = {
      {"d/RA/config.ra", "D:\\RA\\config.ra", kFolder},
      {"d/RA/FGROUPS.RA", "d:\\RA\\FGROUPS.RA", kFolder},
      {"d/RA/files.ra", "D:\\RA\\files.ra", kFolder},
      {"d/RA/filebase/hdr/fdb1.hdr", "D:\\RA\\filebase\\hdr\\fdb1.hdr", kFolder},
      {"d/RA/filebase/txt/fdb1.txt", "D:\\RA\\filebase\\txt\\fdb1.txt", kFolder},
  // Windows has no named pipe a folder can hold, and a test there cannot link a name to a
  // device: host_test reads NUL as an input instead.
#ifndef _WIN32
      {"d/RA/config.ra", "D:\\RA\\config.ra", kPipe},
      {"d/RA/filebase/hdr/fdb1.hdr", "D:\\RA\\filebase\\hdr\\fdb1.hdr", kPipe},
      {"d/RA/filebase/hdr/fdb1.hdr", "D:\\RA\\filebase\\hdr\\fdb1.hdr", kDevZero},
      {"d/RA/filebase/txt/fdb1.txt", "D:\\RA\\filebase\\txt\\fdb1.txt", kDevZero},
      {"d/RA/filebase/hdr/fdb1.hdr", "D:\\RA\\filebase\\hdr\\fdb1.hdr", kDanglingLink},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " as kind " + std::to_string(c.kind));
    TempDir tmp;
    Installation inst(tmp.path());
    inst.write_config();
    inst.write_groups({group("Games")});
    inst.write_areas({area("One")});
    inst.write_area_files(1, {entry("ONE.ZIP", 1)}, &kNoText);
    fs::remove(tmp / c.input);
    if (c.kind == kFolder) {
      fs::create_directories(tmp / c.input);
    } else if (c.kind == kPipe) {
      ASSERT_EQ(std::system(("mkfifo '" + tmp / c.input + "'").c_str()), 0);
    } else if (c.kind == kDanglingLink) {
      fs::create_symlink("nowhere.hdr", tmp / c.input);
    } else {
      if (!fs::is_character_file("/dev/zero")) continue;
      fs::create_symlink("/dev/zero", tmp / c.input);
    }
    ProgramResult r = run_on(inst);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Error reading file " + c.dos_name + "\n")) << r.out;
    EXPECT_EQ(r.err, "fbconvert: " + tmp / c.input + ": " +
                         (c.kind == kFolder         ? system_words(Failure::kFolderRead)
                          : c.kind == kDanglingLink ? std::string(std::strerror(ENOENT))
                                                    : "Not a regular file") +
                         "\n" + kNothingChanged);
  }
}

#ifndef _WIN32
// The installation the output link tests start from: one group, two areas of one entry.
void write_two_areas(Installation& inst) {
  inst.write_config();
  inst.write_groups({group("Games")});
  inst.write_areas({area("One"), area("Two")});
  inst.write_area_files(1, {entry("ONE.ZIP", 1)}, &kNoText);
  inst.write_area_files(2, {entry("TWO.ZIP", 2)}, &kNoText);
}
#endif

// An output that is a link into the Remote Access folder would be written over a file of
// the board: it is refused where it is first opened, and no file changes. Links need a
// privilege on Windows.
TEST(OutputLinkTest, AnOutputLinkedIntoTheFileBaseIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "links need a privilege on Windows";
#else
  struct Case {
    std::string output;  // below the installation
    std::string dos_name;
    std::string link;    // as the link holds it
    std::string target;  // below the installation
  } cases[] = {
      {"c/tbbs/files/files.far", "c:\\tbbs\\files\\files.far", "", "d/RA/files.ra"},
      {"c/tbbs/files/1.dir", "c:\\tbbs\\files\\1.dir", "../../../d/RA/filebase/hdr/fdb1.hdr",
       "d/RA/filebase/hdr/fdb1.hdr"},
      {"work/allfiles.txt", "allfiles.txt", "../d/RA/config.ra", "d/RA/config.ra"},
      {"c/tbbs/files/2.dir", "c:\\tbbs\\files\\2.dir", "", "d/RA/filebase/txt/fdb2.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir tmp;
    Installation inst(tmp.path());
    write_two_areas(inst);
    fs::create_symlink(c.link.empty() ? tmp / c.target : c.link, tmp / c.output);
    const auto before = snapshot(tmp.path());
    ProgramResult r = run_on(inst);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Error opening new file " + c.dos_name + "\n")) << r.out;
    EXPECT_EQ(r.err, "fbconvert: " +
                         (c.output.starts_with("work/") ? c.output.substr(5) : tmp / c.output) +
                         ": a link to " + fs::canonical(tmp / c.target).string() +
                         ", a file in a folder the run reads\n" + kNothingChanged);
    EXPECT_EQ(snapshot(tmp.path()), before);
  }
#endif
}

// Two outputs that are one file, one a link to the other: written through, the last one
// written would take the other's place, so the run (or the check) stops at the second.
TEST(OutputLinkTest, AnOutputLinkedToAnotherOutputIsRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "links need a privilege on Windows";
#else
  struct Case {
    std::string link;     // below the installation
    std::string target;   // as the link holds it
    std::string refused;  // the output the run stops at, below the installation
    std::string dos_name;
    std::string other;  // the output it is one file with, as the message names it
  } cases[] = {
      {"c/tbbs/files/2.dir", "1.dir", "c/tbbs/files/2.dir", "c:\\tbbs\\files\\2.dir",
       "c/tbbs/files/1.dir"},
      {"c/tbbs/files/1.dir", "2.dir", "c/tbbs/files/2.dir", "c:\\tbbs\\files\\2.dir",
       "c/tbbs/files/1.dir"},
      {"work/filemenu.sdl", "allfiles.txt", "work/allfiles.txt", "allfiles.txt",
       "work/filemenu.sdl"},
  };
  // An output of the current folder is named as the run opens it, relative.
  const auto host_name = [](const TempDir& tmp, const std::string& below) {
    return below.starts_with("work/") ? below.substr(5) : tmp / below;
  };
  for (const Case& c : cases) {
    for (const bool check : {false, true}) {
      SCOPED_TRACE(c.link + (check ? " --check" : ""));
      TempDir tmp;
      Installation inst(tmp.path());
      write_two_areas(inst);
      fs::create_symlink(c.target, tmp / c.link);
      const auto before = snapshot(tmp.path());
      ProgramResult r = testing_support::run_program(
          FBCONVERT_BIN, check ? std::vector<std::string>{"--check"} : std::vector<std::string>{},
          inst.environment(), inst.work_dir());
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("Error opening new file " + c.dos_name + "\n"), std::string::npos)
          << r.out;
      EXPECT_EQ(r.err, "fbconvert: " + host_name(tmp, c.refused) + ": the same file as " +
                           host_name(tmp, c.other) + ", which the run also writes\n" +
                           kNothingChanged);
      EXPECT_EQ(snapshot(tmp.path()), before);
    }
  }
#endif
}

// The console may go to a log file; a run whose messages were lost is not a success.
TEST_F(FaultTest, LostConsoleOutputFailsTheRun) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  inst_.write_areas({area("One")});
  inst_.write_area_files(1, {}, &kNoText);
  ProgramResult r = testing_support::run_tool(
      "/bin/sh", {"-c", "exec " + testing_support::shell_command(FBCONVERT_BIN) + " >/dev/full"},
      inst_.environment(), inst_.work_dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fbconvert: standard output: No space left on device\n");
}

// Areas 1 to 194: each header file holds one entry and then 0 to 193 bytes of a second.
// The trailing part is never an entry, whatever its length.
TEST_F(FaultTest, EveryTruncationOfAHeaderRecordIsIgnored) {
  inst_.write_areas({});
  const std::string txt = std::string("First entry") + '\0' + "Second entry" + '\0';
  const std::string first = encode(entry("FIRST.ZIP", 100));
  const std::string second = encode(entry("SECOND.ZIP", 200, 0, 12));
  for (size_t k = 0; k < ra::kFileshdrSize; ++k) {
    const std::string n = std::to_string(k + 1);
    write_file(inst_.ra_dir() + "/filebase/hdr/fdb" + n + ".hdr", first + second.substr(0, k));
    write_file(inst_.ra_dir() + "/filebase/txt/fdb" + n + ".txt", txt);
  }
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with(summary(1000, 194, 194))) << r.out;
  std::string expected_index;
  for (size_t k = 0; k < ra::kFileshdrSize; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(out_file(std::to_string(k + 1) + ".dir"), listed("FIRST.ZIP", 100, "First entry"));
    expected_index += "FIRST.ZIP,3,100," + std::to_string(k + 1) + "\r\n";
  }
  EXPECT_EQ(allfiles(), expected_index);
}

// Length bytes of 255 read as the field's capacity, and not a byte of the field after it.
TEST_F(FaultTest, OverlongLengthBytesReadAsTheCapacity) {
  const std::string group_name(40, 'G');
  ra::GROUP g = group(group_name);
  g.l1 = 255;
  g.security = 0x4343;  // "CC" right after the name
  inst_.write_groups({g});

  const std::string area_name(40, 'N');
  const std::string path(40, 'P');
  ra::FILES a = area(area_name, path);
  a.l1 = a.l2 = a.l3 = 255;
  a.attrib = 'a';          // right after the name
  a.killsdaysdl = 0x4B4B;  // "KK" right after the path
  a.password = "WWWWWWWWWWWWWWW";
  a.group = 1;
  // A second record a base could hold: a file of such records alone is no file base.
  inst_.write_areas({a, area("Two")});

  const std::string name(12, 'F');
  const std::string uploader(35, 'U');
  ra::FILESHDR e = entry(name, 0x41414141);  // "AAAA" right after the name
  e.l1 = e.l2 = e.l3 = 255;
  e.uploader = uploader;
  e.uploaddate = 0x42424242;  // "BBBB" right after the uploader
  e.password = "WWWWWWWWWWWWWWW";
  e.keyword.fill(255);
  const std::string txt = std::string("Text") + '\0';
  inst_.write_area_files(1, {e}, &txt);

  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(
      r.err.ends_with("files.ra: 1 of its 2 records cannot be Remote Access file areas "
                      "(a text whose length byte is past its field), and their areas "
                      "are converted as they read: --report names them\n"))
      << r.err;
  EXPECT_NE(r.out.find("1 " + group_name + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("Converting RA file area # 1 " + area_name + "\n file path: " + path + "\n"),
            std::string::npos);
  EXPECT_NE(read_file(inst_.work_dir() + "/filemenu.sdl").find("[1] " + group_name + ":\r\n"),
            std::string::npos);
  const std::string line = "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' " + area_name + "\r\n";
  EXPECT_EQ(out_file("files.far"), line);
  EXPECT_EQ(out_file("FGROUP01.FAR"), "~ File Group: " + group_name + "\r\n~ \r\n" + line);
  EXPECT_EQ(out_file("1.dir"), path + "\\" + name + "  1094795585  03-07-94  " + name + "  '" +
                                   uploader + "'  Text\r\n");
  EXPECT_EQ(allfiles(), name + ",3,1094795585,1\r\n");
}

// files.ra as the run finds it when it opens it: records that no Remote Access base
// holds (a text whose length byte is past its field) are counted on standard error, and
// when they are all there is, the file is no file base and the run stops, changing
// nothing; no record at all is said too.
TEST_F(FaultTest, FilesRaOfRecordsNoBaseHoldsIsSaidOrStopsTheRun) {
  const auto damaged = [](uint8_t ra::FILES::*length) {
    ra::FILES files = area("Damaged", "C:\\DAMAGED");
    files.*length = 41;
    return testing_support::encode(files);
  };
  const std::string good = testing_support::encode(area("Files", "C:\\FILES"));
  std::string noise;  // 10 records of bytes from a fixed generator
  for (uint32_t x = 12345; noise.size() < 10 * ra::kFilesSize;) {
    x = x * 1103515245u + 12345u;
    noise += static_cast<char>(x >> 24);
  }
  const std::string stop =
      "Error reading FILES.RA: it holds no Remote Access 2.x file area record\n";
  const std::string converted = summary(1000, 1, 0);
  struct Case {
    std::string name;
    std::string files_ra;
    std::string out_end;
    std::string err;  // after "fbconvert: HOSTPATH: "
  } cases[] = {
      {"its only record", damaged(&ra::FILES::l1), stop,
       "its record has a text whose length byte is past its field\n" +
           std::string(kNothingChanged)},
      {"every record", damaged(&ra::FILES::l1) + damaged(&ra::FILES::l2) + damaged(&ra::FILES::l3),
       stop,
       "each of its 3 records has a text whose length byte is past its field\n" +
           std::string(kNothingChanged)},
      {"1680 bytes of noise", noise, stop,
       "each of its 10 records has a text whose length byte is past its field\n" +
           std::string(kNothingChanged)},
      {"some records", damaged(&ra::FILES::l2) + good + damaged(&ra::FILES::l3), converted,
       "2 of its 3 records cannot be Remote Access file areas (a text whose length byte is "
       "past its field), and their areas are converted as they read: --report names them\n"},
      {"no byte", "", converted,
       "empty: area numbers 1 to 1000 are tried with an empty name and path\n"},
      {"only a partial record", good.substr(0, 50), converted,
       "no whole record, only 50 bytes: area numbers 1 to 1000 are tried under what they give\n"},
  };
  inst_.write_area_files(1, {}, &kNoText);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(inst_.ra_dir() + "/files.ra", c.files_ra);
    ProgramResult r = run();
    EXPECT_EQ(r.status, c.out_end == stop ? 1 : 0);
    EXPECT_TRUE(r.out.ends_with(c.out_end)) << r.out;
    EXPECT_EQ(r.err, "fbconvert: " + tmp_ / "d/RA/files.ra" + ": " + c.err);
    const std::vector<std::string> written = {"1.dir", "files.far"};
    EXPECT_EQ(output_files(), c.out_end == stop ? std::vector<std::string>{} : written);
  }
}

// Header files past the last record of files.ra are converted under what that record
// left, another area's name and groups: a run that reaches its end says which, however
// the file ends, and nothing when every header file has a record.
TEST_F(FaultTest, HeaderFilesPastTheEndOfFilesRaAreSaid) {
  const std::string record = testing_support::encode(area("Files", "C:\\FILES"));
  const std::string tail =
      " converted under the name, path, level, flags and groups its last record left: add ";
  struct Case {
    std::string name;
    int records;
    size_t partial;  // bytes of a record after them
    std::vector<int> headers;
    std::string err;  // after "fbconvert: HOSTPATH has "
  } cases[] = {
      {"every header file with its record", 3, 0, {1, 3}, ""},
      {"one past the end",
       2,
       0,
       {1, 2, 7},
       "2 area records: area 7, past its end, has a header file and is" + tail +
           "the area in Remote Access, or leave its header file out of the copy converted\n"},
      {"two, after a partial record",
       2,
       50,
       {1, 3, 4},
       "2 area records: 2 areas past its end (3 and 4) have header files and are" + tail +
           "the areas in Remote Access, or leave their header files out of the copy converted\n"},
      {"many, up to the last area number",
       1,
       0,
       {1, 5, 9, 1000},
       "1 area record: 3 areas past its end (5 to 1000) have header files and are" + tail +
           "the areas in Remote Access, or leave their header files out of the copy converted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    Installation inst(tmp.path());
    inst.write_config();
    inst.write_groups({});
    std::string files_ra;
    for (int i = 0; i < c.records; ++i) files_ra += record;
    write_file(inst.ra_dir() + "/files.ra", files_ra + record.substr(0, c.partial));
    for (int an : c.headers) inst.write_area_files(an, {}, &kNoText);
    const std::string said =
        c.err.empty()
            ? ""
            : "fbconvert: " + testing_support::join(inst.ra_dir(), "files.ra") + " has " + c.err;
    ProgramResult r = run_on(inst);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, said);
    // A check says what the run would: it is the same run.
    r = testing_support::run_program(FBCONVERT_BIN, {"--check"}, inst.environment(),
                                     inst.work_dir());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, said);
  }
}

// A description pointer that is negative or at or past the end of the description file
// gives an empty description, for listed entries and comments alike.
TEST_F(FaultTest, WildDescriptionPointersGiveEmptyDescriptions) {
  inst_.write_areas({});
  const std::string txt = std::string("Only description") + '\0';  // 17 bytes
  const int32_t size = static_cast<int32_t>(txt.size());
  const int32_t wild[] = {-1, INT32_MIN, size, size + 1, 1000000, INT32_MAX};
  std::vector<ra::FILESHDR> entries{entry("GOOD.ZIP", 1)};
  for (int32_t ptr : wild) {
    entries.push_back(entry("WILD.ZIP", 2, 0, ptr));
    entries.push_back(entry("COMMENT", 0, 0x01, ptr));
  }
  inst_.write_area_files(1, entries, &txt);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  std::string dir = listed("GOOD.ZIP", 1, "Only description");
  std::string index = "GOOD.ZIP,3,1,1\r\n";
  for (size_t i = 0; i < std::size(wild); ++i) {
    dir += listed("WILD.ZIP", 2, "") + ";\r\n";
    index += "WILD.ZIP,3,2,1\r\n";
  }
  EXPECT_EQ(out_file("1.dir"), dir);
  EXPECT_EQ(allfiles(), index);
}

// Joins the description field of the listing's first entry line with its continuation
// lines, a space between each two.
std::string listed_description(const std::string& dir) {
  const std::string marker = "'Sysop'  ";
  size_t at = dir.find(marker);
  if (at == std::string::npos) return "<no entry line>";
  at += marker.size();
  std::string text = dir.substr(at, dir.find("\r\n", at) - at);
  for (at = dir.find("\r\n!>", at); at != std::string::npos; at = dir.find("\r\n!>", at + 1)) {
    const size_t begin = at + 4;
    text += " " + dir.substr(begin, dir.find("\r\n", begin) - begin);
  }
  return text;
}

// A 10 MB description file without a NUL: a description is at most 512 bytes, or what
// is left before the end of the file.
TEST_F(FaultTest, TenMegabyteDescriptionFileWithoutNul) {
  inst_.write_areas({});
  std::string txt;
  txt.reserve(10'000'000);
  while (txt.size() < 10'000'000) txt += "abcdefghi ";
  struct Case {
    int32_t ptr;
    size_t length;
  } cases[] = {{0, 512}, {5'000'000, 512}, {9'999'900, 100}, {9'999'997, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ptr);
    fs::remove_all(inst_.ra_dir() + "/filebase");
    inst_.write_area_files(1, {entry("BIG.ZIP", 1, 0, c.ptr)}, &txt);
    ProgramResult r = run();
    EXPECT_EQ(r.status, 0);
    // The text has single spaces only and no word longer than a line, so the wrapped lines
    // joined by spaces give it back.
    EXPECT_EQ(listed_description(out_file("1.dir")),
              txt.substr(static_cast<size_t>(c.ptr), c.length));
  }
}

// 200,000 entries in one header file are all listed and counted.
TEST_F(FaultTest, TwoHundredThousandEntries) {
  constexpr int kEntries = 200'000;
  inst_.write_areas({});
  std::string hdr;
  hdr.reserve(kEntries * ra::kFileshdrSize);
  const std::string record = encode(entry("X.ZIP", 1));
  for (int i = 0; i < kEntries; ++i) hdr += record;
  write_file(inst_.ra_dir() + "/filebase/hdr/fdb1.hdr", hdr);
  write_file(inst_.ra_dir() + "/filebase/txt/fdb1.txt", std::string("D") + '\0');
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with(summary(1000, 1, kEntries))) << r.out.substr(r.out.size() - 200);
  const std::string line = listed("X.ZIP", 1, "D");
  const std::string dir = out_file("1.dir");
  EXPECT_EQ(dir.size(), line.size() * kEntries);
  EXPECT_TRUE(dir.starts_with(line) && dir.ends_with(line));
  const std::string index = allfiles();
  EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), kEntries);
  EXPECT_TRUE(index.ends_with("X.ZIP,3,1,1\r\n"));
}

// A FILES.RA of one byte gives every area an empty name and path, as an empty one does.
TEST_F(FaultTest, OneByteFilesRa) {
  write_file(inst_.ra_dir() + "/files.ra", "\xff");
  inst_.write_area_files(1, {entry("ONE.ZIP", 1)}, &kNoText);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Converting RA file area # 1 \n file path: \n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(summary(1000, 1, 1)));
  EXPECT_EQ(out_file("files.far"), "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' \r\n");
  EXPECT_EQ(out_file("1.dir"), listed("ONE.ZIP", 1, ""));
}

// Group slots hold 16-bit numbers of which only the low byte names a group: 0 is no
// group, 255 is the highest.
TEST_F(FaultTest, GroupSlotsZeroAnd255WithHighBytesSet) {
  ra::FILES a = area("One");
  a.group = 0xFF00;                       // group 0: none
  a.altgroup = {0x01FF, 0xAB00, 0x8003};  // 255, none, 3
  inst_.write_areas({a});
  inst_.write_area_files(1, {}, &kNoText);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  const std::string line = "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' One\r\n";
  EXPECT_EQ(out_file("FGROU255.FAR"), line);
  EXPECT_EQ(out_file("FGROUP03.FAR"), line);
  EXPECT_EQ(output_files(),
            (std::vector<std::string>{"1.dir", "FGROU255.FAR", "FGROUP03.FAR", "files.far"}));
}

// Format characters in file names, uploaders and descriptions are written as they stand.
TEST_F(FaultTest, FormatCharactersInEntriesAreWrittenLiterally) {
  inst_.write_areas({area("Area", "C:\\%s")});
  const std::string txt = std::string("100% %s%n %d %x %%") + '\0' + "%n%s;%c" + '\0';
  ra::FILESHDR listed_entry = entry("%s%n%d%x.ZIP", 7);
  listed_entry.l2 = 10;
  listed_entry.uploader = "%s%n %p %%";
  ra::FILESHDR comment = entry("%n", 0, 0x01, 19);
  inst_.write_area_files(1, {listed_entry, comment}, &txt);
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(out_file("1.dir"),
            "C:\\%s\\%s%n%d%x.ZIP  7  03-07-94  %s%n%d%x.ZIP  '%s%n %p %%'  100% %s%n %d %x %%\r\n"
            ";%n%s;%c\r\n");
  EXPECT_EQ(allfiles(), "%s%n%d%x.ZIP,3,7,1\r\n");
}

}  // namespace
