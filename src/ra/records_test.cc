#include "ra/records.h"

#include <gtest/gtest.h>

#include <string>

namespace ra {
namespace {

TEST(PascalTextTest, TakesLengthStopsAtNulAndCapsAtCapacity) {
  const uint8_t chars[5] = {'a', 'b', 0, 'd', 'e'};
  struct Case {
    uint8_t length;
    size_t capacity;
    std::string_view text;
  } cases[] = {
      {0, 5, ""},     {1, 5, "a"},
      {2, 5, "ab"},   {5, 5, "ab"},  // NUL inside the length ends the text
      {255, 2, "ab"},                // oversize length reads as the capacity
  };
  for (const Case& c : cases) EXPECT_EQ(pascal_text(c.length, chars, c.capacity), c.text);
  const uint8_t full[3] = {'x', 'y', 'z'};
  EXPECT_EQ(pascal_text(200, full, 3), "xyz");
}

TEST(RecordsTest, FileshdrFieldsSitAtTheirOffsets) {
  FILESHDR h;
  h.l1 = 12;
  h.name = "EDITOR12.ZIP";
  h.size = -2;
  h.l2 = 12;
  h.uploader = "Local Upload";
  h.filedate = static_cast<int32_t>(0x1C67A000u);
  h.timesdl = 40000;
  h.attrib = 0x10;
  h.longdescptr = 0x01020304;
  RecordBuffer<kFileshdrSize> b{};
  h.encode(b);
  EXPECT_EQ(b[0], 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[1]), 12), "EDITOR12.ZIP");
  EXPECT_EQ(b[13], 0xFE);
  EXPECT_EQ(b[16], 0xFF);
  EXPECT_EQ(b[21], 12);
  EXPECT_EQ(b[63], 0x67);  // the date word is the high half of filedate
  EXPECT_EQ(b[64], 0x1C);
  EXPECT_EQ(b[69] | b[70] << 8, 40000);
  EXPECT_EQ(b[71], 0x10);
  EXPECT_EQ(b[170], 0x04);
  EXPECT_EQ(b[173], 0x01);

  FILESHDR d = FILESHDR::decode(b);
  EXPECT_EQ(d.name, "EDITOR12.ZIP");
  EXPECT_EQ(d.size, -2);
  EXPECT_EQ(d.uploader, "Local Upload");
  EXPECT_EQ(d.date_word(), 0x1C67);
  EXPECT_EQ(d.timesdl, 40000);
  EXPECT_EQ(d.attrib, 0x10);
  EXPECT_EQ(d.longdescptr, 0x01020304);
}

TEST(RecordsTest, FilesAndGroupFieldsSitAtTheirOffsets) {
  FILES f;
  f.areanum = 0x0312;
  f.l1 = 9;
  f.name = "Utilities";
  f.l2 = 13;
  f.filepath = "C:\\FILES\\UTIL";
  f.group = 0x0103;
  f.security = 40000;
  f.flags = {0x08, 0x20, 0x01, 0x00};
  f.altgroup = {4, 5, 0xFF06};
  f.attrib2 = attrib2::kAllGroups;
  RecordBuffer<kFilesSize> b{};
  f.encode(b);
  EXPECT_EQ(b[0], 0x12);  // the area's own number, from Remote Access 2.50 on
  EXPECT_EQ(b[1], 0x03);
  EXPECT_EQ(b[4], 9);
  EXPECT_EQ(b[5], 'U');
  EXPECT_EQ(b[46], 13);
  EXPECT_EQ(b[47], 'C');
  EXPECT_EQ(b[111], 0x03);
  EXPECT_EQ(b[113], 0x01);
  EXPECT_EQ(b[128] | b[129] << 8, 40000);
  EXPECT_EQ(b[130], 0x08);
  EXPECT_EQ(b[132], 0x01);
  EXPECT_EQ(b[148], 4);
  EXPECT_EQ(b[152], 6);
  EXPECT_EQ(b[153], 0xFF);
  FILES d = FILES::decode(b);
  EXPECT_EQ(d.areanum, 0x0312);
  EXPECT_EQ(d.name, "Utilities");
  EXPECT_EQ(d.filepath, "C:\\FILES\\UTIL");
  EXPECT_EQ(d.group, 0x0103);
  EXPECT_EQ(d.security, 40000);
  EXPECT_EQ(d.flags, f.flags);
  EXPECT_EQ(d.altgroup, f.altgroup);
  EXPECT_EQ(d.attrib2, attrib2::kAllGroups);

  GROUP g;
  g.l1 = 40;
  const std::string long_name(45, 'G');  // more than the capacity: only 40 are stored
  g.name = long_name;
  RecordBuffer<kGroupSize> gb{};
  g.encode(gb);
  EXPECT_EQ(gb[2], 40);
  EXPECT_EQ(gb[42], 'G');
  EXPECT_EQ(gb[43], 0);  // security follows the 40 characters
  EXPECT_EQ(GROUP::decode(gb).name, std::string(40, 'G'));
}

// A length byte past its field's capacity is what no real base holds; one at the
// capacity is a full field.
TEST(RecordsTest, AFilesRecordWithALengthPastItsFieldIsImpossible) {
  using Overlong = FILES::Overlong;
  struct Case {
    size_t offset;  // of the length byte set
    uint8_t length;
    std::optional<Overlong> overlong;
  } cases[] = {
      {4, 40, std::nullopt},   {4, 41, Overlong{"name", 41, 40}},
      {46, 40, std::nullopt},  {46, 255, Overlong{"path", 255, 40}},
      {91, 15, std::nullopt},  {91, 16, Overlong{"password", 16, 15}},
      {45, 255, std::nullopt},  // attrib, between the name and the path, is no length
  };
  for (const Case& c : cases) {
    RecordBuffer<kFilesSize> b{};
    b[c.offset] = c.length;
    EXPECT_EQ(FILES::decode(b).overlong_field(), c.overlong) << c.offset << " " << int{c.length};
  }
  RecordBuffer<kFilesSize> all{};
  all[4] = all[46] = all[91] = 200;
  EXPECT_EQ(FILES::decode(all).overlong_field(), (Overlong{"name", 200, 40}));
}

}  // namespace
}  // namespace ra
