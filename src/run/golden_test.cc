// A whole small installation converted by the built program: every output file is
// compared byte for byte with the expected files under testdata/golden/expected, and the
// console with testdata/golden/console.txt.
//
// The installation:
//   groups   1 Games, 2 (unnamed), 3 Utilities
//   area 1   Old CD-ROM, no header file
//   area 2   Utilities, C:\FILES\UTIL, groups 3 and 5 (5 has no named record), level 300
//   area 3   Games, C:\FILES\GAMES, group 1, level 10: entries of every kind
//   area 4   Uploads, D:\UPLOADS\ (trailing backslash), group 1 twice, level 40000
//   area 5   Sysop only, empty path, no group, level 255; the last FILES.RA record
//   area 7   an orphan header past the end of FILES.RA
//   area 1000  an orphan with empty header and description files

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "run/run.h"
#include "testing/installation.h"
#include "testing/program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::files_under;
using testing_support::Installation;
using testing_support::read_file;
using testing_support::TempDir;

// Builds a description file: each text appended followed by a NUL, its offset returned.
class Descriptions {
 public:
  int32_t add(std::string_view text, bool nul = true) {
    auto at = static_cast<int32_t>(bytes_.size());
    bytes_.append(text);
    if (nul) bytes_.push_back('\0');
    return at;
  }
  int32_t end() const { return static_cast<int32_t>(bytes_.size()); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

ra::FILESHDR entry(std::string_view name, int32_t size, uint16_t date, std::string_view uploader,
                   uint16_t timesdl, int32_t longdescptr, uint8_t attrib = 0) {
  ra::FILESHDR h;
  h.l1 = static_cast<uint8_t>(name.size());
  h.name = name;
  h.size = size;
  h.CRC32 = 0x12345678;
  h.l2 = static_cast<uint8_t>(uploader.size());
  h.uploader = uploader;
  h.filedate = static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | 0x6000u);
  h.timesdl = timesdl;
  h.attrib = attrib;
  h.longdescptr = longdescptr;
  return h;
}

ra::FILES area(std::string_view name, std::string_view filepath, uint16_t security, uint16_t group,
               uint16_t alt1 = 0) {
  ra::FILES f;
  f.l1 = static_cast<uint8_t>(name.size());
  f.name = name;
  f.l2 = static_cast<uint8_t>(filepath.size());
  f.filepath = filepath;
  f.security = security;
  f.group = group;
  f.altgroup = {alt1, 0, 0};
  return f;
}

constexpr uint16_t k1994March7 = 0x1C67;
constexpr uint16_t k1994Jan1 = 0x1C21;
constexpr uint16_t k1995Feb15 = 0x1E4F;
constexpr uint16_t k2000Jan1 = 0x2821;
constexpr uint16_t k2001Jan15 = 0x2A2F;

void write_installation(Installation& inst) {
  inst.write_config();
  inst.write_groups(
      {testing_support::group("Games"), ra::GROUP{}, testing_support::group("Utilities")});

  ra::FILES utilities = area("Utilities", "C:\\FILES\\UTIL", 300, 3, 5);
  utilities.flags = {0x08, 0, 0, 0};
  ra::FILES uploads = area("Uploads", "D:\\UPLOADS\\", 40000, 1, 1);
  uploads.flags = {0x88, 0x20, 0x01, 0};
  inst.write_areas({area("Old CD-ROM", "E:\\CDROM", 10, 1), utilities,
                    area("Games", "C:\\FILES\\GAMES", 10, 1), uploads,
                    area("Sysop only", "", 255, 0)});

  {  // Area 2: the worked example, a word too long for a line, a negative size.
    Descriptions txt;
    int32_t editor = txt.add(
        "Text editor, version 1.2, with documentation and the sample macro files for every "
        "supported printer");
    int32_t bigdisk = txt.add(
        "Full disk image. Download from "
        "http://files.example.org/mirror/utilities/disk/bigdisk-full-image.arj today");
    inst.write_area_files(2,
                          {entry("EDITOR12.ZIP", 912, k1994March7, "Local Upload", 12, editor),
                           entry("BIGDISK.ARJ", 2147483647, k2000Jan1, "Sysop", 1, bigdisk),
                           entry("NEG.ZIP", -1, k1994March7, "Sysop", 0, editor)},
                          &txt.bytes());
  }
  {  // Area 3: entries of every kind, then a partial record.
    Descriptions txt;
    int32_t chess = txt.add("Chess against the computer, ten levels.");
    int32_t note = txt.add("Games from the nineties.\r\nAll tested by the sysop.");
    int32_t tetris = txt.add("Falling blocks game.\r\nNeeds  a  colour  screen   and a keyboard.");
    int32_t other = txt.add("Not shown");
    ra::FILESHDR ghost = entry("GHOST.ZIP", 300, k1994March7, "Sysop", 1, other);
    ghost.l1 = 0;  // the name's characters are there, its length says none
    inst.write_area_files(
        3,
        {entry("CHESS.ZIP", 150000, k1995Feb15, "John Smith", 40000, chess),
         entry("NOTE", 0, 0, "", 0, note, 0x08),
         entry("TETRIS.ZIP", 48213, k1994Jan1, "Mary Jones", 7, tetris),
         entry("OFFLINE.ZIP", 5000, k1994March7, "Sysop", 0, other, 0x10),
         entry("OLDGAME.ZIP", 2000, k1994March7, "Sysop", 4, other, 0x01), ghost,
         entry("EMPTY.TXT", 0, k1994March7, "Sysop", 2, other),
         entry("PINBALL.ZIP", 1, k2001Jan15, "", 65535, txt.end() + 100)},
        &txt.bytes(), testing_support::encode(entry("PARTIAL.ZIP", 9, 0, "", 0, 0)).substr(0, 50));
  }
  {  // Area 4: a 600-byte description without NUL, a negative offset, comments.
    Descriptions txt;
    std::string pattern;
    while (pattern.size() < 600) pattern += "x abcdefghijklmnopqrstuvwxyzabcdefghijklmnopq ";
    int32_t newfile = txt.add(pattern.substr(0, 600), false);
    int32_t wait = txt.add("Uploads wait for checking.");
    inst.write_area_files(
        4,
        {entry("NEWFILE.ZIP", 12345, k1994March7, "New User", 0, newfile),
         entry("README.1ST", 80, 0, "Sysop", 3, -5), entry("*", 0, 0, "", 0, wait, 0x20),
         entry("KILLED.ZIP", 10, 0, "", 0, wait, 0x02)},
        &txt.bytes());
  }
  {  // Area 5: code-page-437 bytes and a tab, kept as they are; none of them ends the
     // text, breaks it or counts as a space, though their low 7 bits are NUL, LF, CR, space.
    Descriptions txt;
    int32_t secret = txt.add("Menu for the caf\x82, \xe1 edition\ttab \x8a\x8d\xa0\xa0\x80 end");
    inst.write_area_files(5, {entry("SECRET.ZIP", 100, k1994March7, "Sysop", 5, secret)},
                          &txt.bytes());
  }
  {  // Area 7: a description ending at the end of the file, percent signs.
    Descriptions txt;
    int32_t percent = txt.add("%s %d %n 100%");
    int32_t last = txt.add("Found after the last area", false);
    inst.write_area_files(7,
                          {entry("ORPHAN.ZIP", 42, k1994March7, "Sysop", 0, last),
                           entry("50%OFF.ZIP", 7, k1994March7, "Sysop", 9, percent)},
                          &txt.bytes());
  }
  const std::string empty;
  inst.write_area_files(1000, {}, &empty);
}

// Converts the installation with `program` and checks every output and the console.
void expect_golden(const std::string& program) {
  TempDir tmp;
  Installation inst(tmp.path());
  write_installation(inst);
  testing_support::ProgramResult r =
      testing_support::run_program(program, {}, inst.environment(), inst.work_dir());
  EXPECT_EQ(r.status, 0);
  // The header files past the last record are converted under its name, and said so.
  EXPECT_EQ(r.err, "fbconvert: " + testing_support::join(inst.ra_dir(), "files.ra") +
                       " has 5 area records: 2 areas past its end (7 and 1000) have header "
                       "files and are converted under the name, path, level, flags and groups "
                       "its last record left: add the areas in Remote Access, or leave their "
                       "header files out of the copy converted\n");

  // The console: as kept up to area 7, then the areas without a header file under the
  // last record's name, the orphan area 1000 and the summary.
  std::string console =
      std::string(run::kBanner) +
      "Written for sysops moving their file base from Remote Access to TBBS.\n\n\n" +
      read_file(GOLDEN_DIR "/console.txt");
  for (int an = 8; an <= 1000; ++an) {
    console += "Converting RA file area # " + std::to_string(an) + " Sysop only\n file path: \n";
    if (an < 1000)
      console += "Can't find RA HDR file #" + std::to_string(an) + ", so can't open it!\n";
  }
  console +=
      "\nClosed all files, conversion complete.\n"
      " File Areas checked: 1000, Areas converted: 6, Total # Files: 10\n\n";
  EXPECT_EQ(r.out, console);

  // Every output file, and no other.
  for (const std::string& dir : {std::string("c"), std::string("work")}) {
    std::map<std::string, std::string> expected = files_under(GOLDEN_DIR "/expected/" + dir);
    std::map<std::string, std::string> actual = files_under(inst.root() + "/" + dir);
    std::set<std::string> expected_names, actual_names;
    for (const auto& [name, bytes] : expected) expected_names.insert(name);
    for (const auto& [name, bytes] : actual) actual_names.insert(name);
    EXPECT_EQ(actual_names, expected_names) << dir;
    for (const auto& [name, bytes] : expected) {
      auto it = actual.find(name);
      if (it != actual.end()) {
        EXPECT_EQ(it->second, bytes) << dir << "/" << name;
      }
    }
  }
}

TEST(GoldenTest, ConvertsAWholeInstallation) { expect_golden(FBCONVERT_BIN); }

// The rest of the suite runs the test build; the program as shipped, without the test
// seam, converts the same.
TEST(GoldenTest, TheShippedProgramConvertsTheSame) { expect_golden(SHIPPED_FBCONVERT_BIN); }

}  // namespace
