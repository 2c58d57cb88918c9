// Runs the built fbmkbase on manifests: good ones are decoded back from the files it
// wrote, faulty ones must be reported by line and leave nothing behind.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ra/record_io.h"
#include "ra/records.h"
#include "testing/program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::exists;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// Writes the manifest as m.fbm and runs the program inside tmp, so both paths are relative and its
// messages name plain m.fbm, as the expected texts do.
ProgramResult mkbase(const TempDir& tmp, const std::string& manifest, const std::string& target) {
  write_file(tmp / "m.fbm", manifest);
  return testing_support::run_program(FBMKBASE_BIN, {"m.fbm", target}, {}, tmp.path());
}

/// Decodes record `n` (1-based) of the file `bytes`.
template <class R, size_t N>
R record(const std::string& bytes, size_t n, ra::RecordBuffer<N>& buffer) {
  EXPECT_GE(bytes.size(), n * N);
  // Record n starts at (n - 1) * N: record 3 follows two whole records.
  std::memcpy(buffer.data(), bytes.data() + (n - 1) * N, N);
  return R::decode(buffer);
}

// A slice with no bytes also counts as zero, so callers check the file's size first.
bool all_zero(const std::string& bytes, size_t from, size_t count) {
  return bytes.substr(from, count).find_first_not_of('\0') == std::string::npos;
}

// Feeds one manifest that uses each keyword, in awkward but valid forms, and decodes the written
// files to compare them with it.
TEST(FbmkbaseTest, RoundTripGivesBackEveryField) {
  TempDir tmp;
  const std::string manifest =
      "\xEF\xBB\xBF# A comment after a byte-order mark, blank lines, blocks in any order.\n"
      "\n"
      "group 3 Utilities and Tools\n"
      "group 1 Games\n"
      "area 7 Utilities\r\n"  // a CR LF line end is taken as LF
      "  path C:\\FILES\\UTIL\\\n"
      "  level 300\n"
      "  flags A4 b6 C1 A8 D8\n"
      "  groups 3 1 0 12\n"
      "file EDITOR12.ZIP\n"
      "  size 912\n"
      "  date 1994-03-07 13:45:30\n"
      "  uploader Local Upload\n"
      "  downloads 40000\n"
      "  attrib deleted unlisted free notavailable locked offline notime\n"
      "  desc First line\n"
      "  desc   with  two  spaces  \n"
      "  desc\n"
      "  desc last\n"
      "file\n"
      "\tsize -5\n"
      "area 2\n"
      "  filebase no\n"
      "area 3 Empty\n";
  // Neither inst nor RA exists yet, so the program has to create both levels.
  ProgramResult r = mkbase(tmp, manifest, "inst/RA");
  ASSERT_EQ(r.status, 0) << r.err;
  // One line says what was built: areas 2 and 3 have no entries, area 2 no file base.
  EXPECT_EQ(r.out, "Built 3 areas (2 with a file base), 2 file entries and 2 groups in inst/RA\n");
  EXPECT_EQ(r.err, "");
  const std::string root = tmp / "inst/RA";

  EXPECT_EQ(read_file(root + "/config.ra"), std::string(ra::kRaconfWritten, '\0'));

  const std::string groups = read_file(root + "/FGROUPS.RA");
  // The highest number sets the length: groups 3 and 1 need three records, in number order though
  // 3 was given first.
  ASSERT_EQ(groups.size(), 3 * ra::kGroupSize);
  ra::RecordBuffer<ra::kGroupSize> gb;
  ra::GROUP g1 = record<ra::GROUP>(groups, 1, gb);
  EXPECT_EQ(g1.l1, 5);
  EXPECT_EQ(g1.name, "Games");
  EXPECT_TRUE(all_zero(groups, ra::kGroupSize, ra::kGroupSize));  // group 2: unnamed
  ra::GROUP g3 = record<ra::GROUP>(groups, 3, gb);
  EXPECT_EQ(g3.name, "Utilities and Tools");

  const std::string areas = read_file(root + "/files.ra");
  // Three areas are defined, yet area 7 needs seven records so that it stays at its own position.
  ASSERT_EQ(areas.size(), 7 * ra::kFilesSize);
  for (size_t n : {1, 4, 5, 6}) EXPECT_TRUE(all_zero(areas, (n - 1) * ra::kFilesSize, 168)) << n;
  ra::RecordBuffer<ra::kFilesSize> fb;
  // Area 2 is defined without a name, so its length byte is zero.
  ra::FILES a2 = record<ra::FILES>(areas, 2, fb);
  EXPECT_EQ(a2.l1, 0);
  ra::FILES a3 = record<ra::FILES>(areas, 3, fb);
  EXPECT_EQ(a3.name, "Empty");
  EXPECT_EQ(a3.security, 0);
  ra::FILES a7 = record<ra::FILES>(areas, 7, fb);
  EXPECT_EQ(a7.l1, 9);
  EXPECT_EQ(a7.name, "Utilities");
  EXPECT_EQ(a7.filepath, "C:\\FILES\\UTIL\\");
  EXPECT_EQ(a7.security, 300);
  // A4 and A8 share the first byte, 0x08 | 0x80; b6 is 0x20 in the second, C1 0x01 in the third
  // and D8 0x80 in the fourth.
  EXPECT_EQ(a7.flags, (ra::FlagType{0x88, 0x20, 0x01, 0x80}));
  EXPECT_EQ(a7.group, 3);
  // The first of the four slots is the main group above; 0 keeps its place among the others
  // instead of being skipped.
  EXPECT_EQ(a7.altgroup, (std::array<uint16_t, 3>{1, 0, 12}));

  // "filebase no" keeps the area's record but writes neither of its two files.
  EXPECT_FALSE(exists(root + "/filebase/hdr/fdb2.hdr"));
  EXPECT_FALSE(exists(root + "/filebase/txt/fdb2.txt"));
  // Checked apart from the content, since read_file() gives an empty text for a missing file too.
  EXPECT_TRUE(exists(root + "/filebase/hdr/fdb3.hdr"));
  EXPECT_EQ(read_file(root + "/filebase/hdr/fdb3.hdr"), "");
  EXPECT_EQ(read_file(root + "/filebase/txt/fdb3.txt"), "");

  const std::string hdr = read_file(root + "/filebase/hdr/fdb7.hdr");
  const std::string txt = read_file(root + "/filebase/txt/fdb7.txt");
  // Asserted, not expected: the decoding below needs both records to be there.
  ASSERT_EQ(hdr.size(), 2 * ra::kFileshdrSize);
  ra::RecordBuffer<ra::kFileshdrSize> hb;
  ra::FILESHDR e1 = record<ra::FILESHDR>(hdr, 1, hb);
  EXPECT_EQ(e1.l1, 12);
  EXPECT_EQ(e1.name, "EDITOR12.ZIP");
  EXPECT_EQ(e1.size, 912);
  EXPECT_EQ(e1.uploader, "Local Upload");
  // The low word is the time: 13 << 11 | 45 << 5 | 30 / 2 = 0x6DAF.
  EXPECT_EQ(e1.filedate, static_cast<int32_t>(0x1C676DAF));  // 1994-03-07, 13:45:30
  EXPECT_EQ(ra::dos_date_text(e1.date_word()).view(), "03-07-94");
  // Above 32767, so a signed 16-bit count would not give it back.
  EXPECT_EQ(e1.timesdl, 40000);
  // The seven words of the attrib line, ORed together.
  EXPECT_EQ(e1.attrib, 0x7F);
  EXPECT_EQ(e1.longdescptr, 0);
  ra::FILESHDR e2 = record<ra::FILESHDR>(hdr, 2, hb);
  // The second "file" line has no name and only a size, so the other fields show their defaults.
  EXPECT_EQ(e2.l1, 0);
  EXPECT_EQ(e2.size, -5);
  EXPECT_EQ(e2.filedate, 0);
  EXPECT_EQ(e2.attrib, 0);
  // Blanks after the keyword and at the line end are dropped, those between words stay, and the
  // bare "desc" gives the blank line.
  const std::string d1 = "First line\r\nwith  two  spaces\r\n\r\nlast";
  // The first text is 37 bytes and its NUL makes 38, where the second text starts.
  EXPECT_EQ(e2.longdescptr, static_cast<int32_t>(d1.size() + 1));
  // The second entry has no description but still gets its NUL, so the file ends in two.
  EXPECT_EQ(txt, d1 + '\0' + '\0');
}

// Takes the first and last dates the packed form holds and a leap day in 2000.
TEST(FbmkbaseTest, DatesAcrossTheCentury) {
  TempDir tmp;
  ProgramResult r = mkbase(tmp,
                           "area 1 A\n"
                           "file A\n  date 1980-01-01\n"
                           "file B\n  date 2000-02-29 23:59\n"
                           "file C\n  date 2107-12-31\n",
                           "out");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string hdr = read_file(tmp / "out/filebase/hdr/fdb1.hdr");
  ra::RecordBuffer<ra::kFileshdrSize> hb;
  // The year is shown as years since 1900: 80, 100 and 207.
  const std::string_view want[] = {"01-01-80", "02-29-100", "12-31-207"};
  for (size_t i = 0; i < 3; ++i) {
    ra::FILESHDR e = record<ra::FILESHDR>(hdr, i + 1, hb);
    EXPECT_EQ(ra::dos_date_text(e.date_word()).view(), want[i]);
  }
  // With HH:MM alone the seconds bits stay zero.
  EXPECT_EQ(record<ra::FILESHDR>(hdr, 2, hb).filedate & 0xFFFF, (23 << 11) | (59 << 5));
}

// Compares standard error whole, so a wrong line number, a missing fault or an extra one fails the
// case.
TEST(FbmkbaseTest, FaultyManifestsAreReportedByLineAndWriteNothing) {
  struct Case {
    std::string manifest;
    std::string err;
  };
  const Case cases[] = {
      {"area 1 A\n  colour red\n", "m.fbm:2: unknown keyword \"colour\"\n"},
      {"file A.ZIP\n", "m.fbm:1: file entry outside an area: an \"area\" line must come first\n"},
      {"group 1 G\n  path C:\\X\n",
       "m.fbm:2: \"path\" outside an area: an \"area\" line must come first\n"},
      {"area 1 A\n  size 5\n",
       "m.fbm:2: \"size\" outside a file entry: a \"file\" line must come first\n"},
      {"area 1 A\nfile X\n  level 5\n",
       "m.fbm:3: \"level\" belongs to the area and must come before its first \"file\"\n"},
      {"area 1 A\n\narea 1 B\n", "m.fbm:3: area 1 is already defined on line 1\n"},
      {"group 2 A\ngroup 2\n", "m.fbm:2: group 2 is already defined on line 1\n"},
      {"area 1001 X\n", "m.fbm:1: area number \"1001\" is not from 1 to 1000\n"},
      {"area 0\n", "m.fbm:1: area number \"0\" is not from 1 to 1000\n"},
      {"area\n", "m.fbm:1: area needs a number\n"},
      {"group x Games\n", "m.fbm:1: group number \"x\" is not from 1 to 1000\n"},
      {"area 1 " + std::string(41, 'N') + "\n",
       "m.fbm:1: area name \"" + std::string(41, 'N') + "\" is longer than 40 characters\n"},
      {"area 1 A\nfile ABCDEFGH.ZIPX\n",
       "m.fbm:2: file name \"ABCDEFGH.ZIPX\" is longer than 12 characters\n"},
      {"area 1 A\nfile X\n  uploader " + std::string(36, 'u') + "\n",
       "m.fbm:3: uploader \"" + std::string(36, 'u') + "\" is longer than 35 characters\n"},
      {"area 1 A\nfile X\n  date 1994-02-30\n",
       "m.fbm:3: date \"1994-02-30\" is not a date from 1980-01-01 to 2107-12-31 (YYYY-MM-DD, "
       "then HH:MM or HH:MM:SS if wanted)\n"},
      {"area 1 A\nfile X\n  date 1979-12-31\n",
       "m.fbm:3: date \"1979-12-31\" is not a date from 1980-01-01 to 2107-12-31 (YYYY-MM-DD, "
       "then HH:MM or HH:MM:SS if wanted)\n"},
      {"area 1 A\nfile X\n  date 1994-03-07 24:00\n",
       "m.fbm:3: date \"1994-03-07 24:00\" is not a date from 1980-01-01 to 2107-12-31 "
       "(YYYY-MM-DD, then HH:MM or HH:MM:SS if wanted)\n"},
      {"area 1 A\n  flags A4 E1\n", "m.fbm:2: flag \"E1\" is not one of A1 to D8\n"},
      {"area 1 A\nfile X\n  attrib unlisted hidden\n",
       "m.fbm:3: attribute \"hidden\" is not one of deleted, unlisted, free, notavailable, "
       "locked, offline, notime\n"},
      {"area 1 A\n  groups 1 2 3 4 5\n",
       "m.fbm:2: \"groups\" takes one to four group numbers (0 leaves a slot empty)\n"},
      {"area 1 A\n  groups 1 65536\n", "m.fbm:2: group number \"65536\" is not from 0 to 65535\n"},
      {"area 1 A\n  level 65536\n", "m.fbm:2: level \"65536\" is not a number from 0 to 65535\n"},
      {"area 1 A\n  level\n", "m.fbm:2: \"level\" needs a value\n"},
      {"area 1 A\n  filebase maybe\n", "m.fbm:2: \"filebase\" takes yes or no\n"},
      {"area 1 A\nfile X\n  size 12k\n", "m.fbm:3: size \"12k\" is not a number of bytes\n"},
      {"area 1 A\nfile X\n  size 2147483648\n",
       "m.fbm:3: size \"2147483648\" is not a number of bytes\n"},
      {"area 1 A\nfile X\n  downloads -1\n",
       "m.fbm:3: downloads \"-1\" is not a number from 0 to 65535\n"},
      {"area 1 A\nfile X\n  size 1\n  size 2\n", "m.fbm:4: \"size\" given twice for this file\n"},
      {"area 1 A\n  path C:\\A\n  path C:\\B\n", "m.fbm:3: \"path\" given twice for this area\n"},
      // Every fault is reported, and the keys of a faulty block are still checked.
      {"area 0 A\n  level x\nfile X\n  size y\n",
       "m.fbm:1: area number \"0\" is not from 1 to 1000\n"
       "m.fbm:2: level \"x\" is not a number from 0 to 65535\n"
       "m.fbm:4: size \"y\" is not a number of bytes\n"},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so that output left by one cannot be charged to the next.
    TempDir tmp;
    ProgramResult r = mkbase(tmp, c.manifest, "out");
    EXPECT_EQ(r.status, 1) << c.manifest;
    EXPECT_EQ(r.err, c.err) << c.manifest;
    EXPECT_EQ(r.out, "");
    // The program parses the whole manifest before it creates a folder, so even the target itself
    // must be missing.
    EXPECT_FALSE(exists(tmp / "out")) << c.manifest;
  }
}

// Here the fault is on the last line, after blocks that could have been written already if parsing
// and writing were mixed.
TEST(FbmkbaseTest, FaultAfterGoodBlocksLeavesTheTargetUntouched) {
  TempDir tmp;
  // The target exists beforehand, so emptiness is tested and not absence.
  std::filesystem::create_directories(tmp / "out");
  ProgramResult r =
      mkbase(tmp, "group 1 G\narea 1 A\nfile X\n  size 10\nfile Y\n  sise 3\n", "out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "m.fbm:6: unknown keyword \"sise\"\n");
  EXPECT_TRUE(std::filesystem::is_empty(tmp / "out"));
}

// Tells apart the exit statuses: 1 when the manifest or target fails, 2 for wrong arguments.
TEST(FbmkbaseTest, UnreadableManifestAndWrongUsage) {
  TempDir tmp;
  // Run directly, since mkbase() would write a manifest first.
  ProgramResult r = testing_support::run_program(FBMKBASE_BIN, {"none.fbm", "out"}, {}, tmp.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fbmkbase: none.fbm: No such file or directory\n");
  // Wrong usage is one line, not the whole help, and nothing is read or written.
  struct Usage {
    std::vector<std::string> args;
    const char* why;
  } const usages[] = {
      {{}, "no manifest and folder given"},
      {{"only-one"}, "no folder given"},
      {{"m.fbm", "out", "extra"}, "3 arguments given, not 2"},
      {{"--force", "m.fbm", "out"}, "unrecognized option '--force'"},
      {{"m.fbm", "-o", "out"}, "unrecognized option '-o'"},
  };
  // A good manifest is in place, so a run that went on with m.fbm and out would create the folder
  // and be caught below.
  write_file(tmp / "m.fbm", "area 1 A\n");
  // Two cases have an option among three arguments: the option is what is reported, because it is
  // looked for before the arguments are counted.
  for (const Usage& u : usages) {
    SCOPED_TRACE(u.why);
    r = testing_support::run_program(FBMKBASE_BIN, u.args, {}, tmp.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("fbmkbase: ") + u.why +
                         "; usage: fbmkbase MANIFEST FOLDER (--help for more)\n");
    EXPECT_FALSE(exists(tmp / "out"));
  }
  // A target that cannot be created as a folder.
  write_file(tmp / "file", "x");
  // "file" is a regular file, so no folder can be made below it.
  r = mkbase(tmp, "area 1 A\n", "file/RA");
  EXPECT_EQ(r.status, 1);
  // Only the start is compared: the failing folder lies deeper, and the separators and the reason
  // differ between systems.
  EXPECT_TRUE(r.err.starts_with("fbmkbase: file/RA")) << r.err;
}

// The help and version answers; when standard output cannot take them (a full disk),
// the program says so and fails.
TEST(FbmkbaseTest, HelpAndVersionAnswerOrFailWhenTheirOutputIsLost) {
  TempDir tmp;
  for (const std::string arg : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(arg);
    ProgramResult r = testing_support::run_program(FBMKBASE_BIN, {arg}, {}, tmp.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with(arg == "--version" ? "fbmkbase " : "Usage: fbmkbase ")) << r.out;
    EXPECT_EQ(r.err, "");
    // The help writes this system's paths and names its manual as this system has it: a
    // plain text file beside the program on Windows, which has no manual reader.
#ifdef _WIN32
    const char* system_words[] = {"filebase\\hdr\\fdbN.hdr", "fbmkbase.txt, beside fbmkbase.exe"};
#else
    const char* system_words[] = {"filebase/hdr/fdbN.hdr", "man fbmkbase"};
#endif
    if (arg != "--version") {
      for (const char* words : system_words)
        EXPECT_NE(r.out.find(words), std::string::npos) << words;
    }
    // /dev/full refuses writes with a full-disk error; systems without it skip the rest.
    if (!std::filesystem::is_character_file("/dev/full")) continue;
    // A shell is needed for the redirection, and exec puts the program in its place, so the status
    // and messages are the program's own.
    r = testing_support::run_tool(
        "/bin/sh",
        {"-c", "exec " + testing_support::shell_command(FBMKBASE_BIN) + " " + arg + " >/dev/full"},
        {}, tmp.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "fbmkbase: standard output: No space left on device\n");
  }
}

}  // namespace
