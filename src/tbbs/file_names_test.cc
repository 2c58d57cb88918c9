#include "tbbs/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tbbs {
namespace {

TEST(GroupListPathTest, BaseNameIsEightCharactersForEveryGroupNumber) {
  struct Case {
    int64_t grp;
    std::string file_name;
  } cases[] = {
      {1, "FGROUP01.FAR"},        {9, "FGROUP09.FAR"},          {10, "FGROUP10.FAR"},
      {99, "FGROUP99.FAR"},       {100, "FGROU100.FAR"},        {123, "FGROU123.FAR"},
      {255, "FGROU255.FAR"},      {1000, "FGRO1000.FAR"},       {65536, "FGR65536.FAR"},
      {12345678, "12345678.FAR"}, {123456789, "123456789.FAR"},
  };
  GroupListPath path;
  EXPECT_EQ(path.path(), "c:\\tbbs\\files\\FGROUP00.FAR");
  for (const Case& c : cases) {
    path.set(c.grp);
    EXPECT_EQ(path.file_name(), c.file_name) << c.grp;
    EXPECT_EQ(path.path(), "c:\\tbbs\\files\\" + c.file_name) << c.grp;
  }
  // A shorter name after a longer one leaves nothing of the longer behind.
  path.set(3);
  EXPECT_EQ(path.path(), "c:\\tbbs\\files\\FGROUP03.FAR");
}

// The per-area names, made into buffers that held a longer name before.
TEST(FileNamesTest, AreaFilesAreNamedByTheAreaNumberInDecimal) {
  std::string path(80, 'x');
  header_path(path, "C:\\RA\\filebase", 7);
  EXPECT_EQ(path, "C:\\RA\\filebase\\hdr\\fdb7.hdr");
  text_path(path, "C:\\RA\\\\filebase", 1000);
  EXPECT_EQ(path, "C:\\RA\\\\filebase\\txt\\fdb1000.txt");
  listing_path(path, 25);
  EXPECT_EQ(path, "c:\\tbbs\\files\\25.dir");
  listing_reference(path, 25);
  EXPECT_EQ(path, "C:\\TBBS\\FILES\\25.DIR");
  EXPECT_EQ(header_file_name(kAreaNumbers), "fdb1000.hdr");
  EXPECT_EQ(config_path("C:\\RA\\"), "C:\\RA\\\\config.ra");
  EXPECT_EQ(files_ra_path(""), "\\files.ra");
}

// A name found in a folder is the run's own file of an area only as the run spells the
// number; other digits are of the form but of no area; anything else is not the run's.
TEST(FileNamesTest, FolderNamesAreParsedAsTheRunSpellsThem) {
  struct Case {
    std::string_view name;
    int64_t header;
    int64_t listing;
  } cases[] = {
      {"fdb7.hdr", 7, -1},    {"FDB7.HDR", 7, -1},     {"fdb1000.hdr", 1000, -1},
      {"fdb0.hdr", 0, -1},    {"fdb07.hdr", 0, -1},    {"fdb1001.hdr", 0, -1},
      {"fdb12345.hdr", 0, -1}, {"fdb.hdr", -1, -1},    {"fdb7.hdr.bak", -1, -1},
      {"fdbx.hdr", -1, -1},   {"7.dir", -1, 7},        {"7.DIR", -1, 7},
      {"007.dir", -1, 0},     {"1001.dir", -1, 0},     {".dir", -1, -1},
      {"a7.dir", -1, -1},     {"fdb7.txt", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_header_name(c.name), c.header) << c.name;
    EXPECT_EQ(parse_listing_name(c.name), c.listing) << c.name;
  }
}

// A group list's name stands for the group whose list the run names so; any other
// spelling of the number is no list of the run's.
TEST(FileNamesTest, GroupListNamesAreParsedAsTheRunSpellsThem) {
  struct Case {
    std::string_view name;
    int64_t grp;
  } cases[] = {
      {"FGROUP01.FAR", 1},    {"fgroup01.far", 1},    {"FGROUP00.FAR", 0},
      {"FGROUP99.FAR", 99},   {"FGROU100.FAR", 100},  {"FGRO1000.FAR", 1000},
      {"12345678.FAR", 12345678},                     {"FGROUP1.FAR", -1},
      {"FGROUP100.FAR", -1},  {"FGROUP001.FAR", -1},  {"FGROUX01.FAR", -1},
      {"FGROUP01.DIR", -1},   {"FGROUP.FAR", -1},     {"files.far", -1},
      {"FGROUP01.FAR.bak", -1}, {"9999999999999999999999.FAR", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_group_list_name(c.name), c.grp) << c.name;
}

// Only a line as the run writes it names an area's listing: a sysop's own line is none.
TEST(FileNamesTest, AreaLinesAreTheRunsOnlyInItsOwnSpelling) {
  struct Case {
    std::string_view line;
    int64_t an;
  } cases[] = {
      {"C:\\TBBS\\FILES\\7.DIR 'A1=-------- P>=10' Utilities", 7},
      {"C:\\TBBS\\FILES\\1000.DIR 'A1=-------- P>=0' ", 1000},
      {"C:\\TBBS\\FILES\\7.DIR", 0},
      {"c:\\tbbs\\files\\7.dir 'A1=-------- P>=10' Utilities", 0},
      {"C:\\TBBS\\FILES\\07.DIR x", 0},
      {"C:\\TBBS\\FILES\\0.DIR x", 0},
      {"C:\\TBBS\\FILES\\SUB\\7.DIR x", 0},
      {"~ File Group: Games", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_area_line(c.line), c.an) << c.line;
}

// A file's path is its folder and its name, as the guard and the help take them apart.
TEST(FileNamesTest, RunFilesAreTheirFolderAndName) {
  for (const RunFile& f : run_files("D:\\RA")) {
    if (f.role != Role::kInput && f.role != Role::kOutput) continue;
    EXPECT_EQ(f.folder.empty() ? f.name : f.folder + "\\" + f.name, f.dos_path);
  }
}

}  // namespace
}  // namespace tbbs
