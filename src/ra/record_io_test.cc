/*
 * Exercises record reads, both description fetches and date text on small files written to a
 * temporary directory. The fixture keeps one stream that each test opens on its own content, and
 * the case tables run in order on it, so later cases also depend on seeking correctly after
 * earlier ones.
 */
#include "ra/record_io.h"

#include "ra/fetch_for_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace ra {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

class RecordIoTest : public ::testing::Test {
 protected:
  // Rewrites the one test file and reopens file_ on it, so references from earlier calls name the
  // same stream.
  host::InputFile& open(std::string_view content) {
    write_file(tmp_ / "f", std::string(content));
    std::string reason;
    EXPECT_TRUE(file_.open(tmp_ / "f", "f", reason));
    return file_;
  }
  TempDir tmp_;
  host::InputFile file_{64};
};

TEST_F(RecordIoTest, ProcessesEveryCompleteRecordAndStopsAtAPartialOne) {
  struct Case {
    size_t bytes;
    int records;
  } cases[] = {{0, 0}, {153, 1}, {3 * 153, 3}, {3 * 153 + 10, 3}, {152, 0}};
  for (const Case& c : cases) {
    std::string content;
    // Byte i holds its record's number, counted from 1: bytes 0 to 152 are 1, byte 153 is 2. The
    // first byte of a record thus shows whether one was skipped or repeated.
    for (size_t i = 0; i < c.bytes; ++i) content.push_back(static_cast<char>(i / 153 + 1));
    host::InputFile& in = open(content);
    RecordBuffer<kGroupSize> record{};
    int processed = 0;
    bool end = read_record(in, record);
    while (!end) {
      EXPECT_EQ(record[0], processed + 1);
      ++processed;
      end = read_record(in, record);
    }
    EXPECT_EQ(processed, c.records) << c.bytes << " bytes";
  }
}

TEST_F(RecordIoTest, ReadsPastTheEndKeepStaleBytes) {
  std::string content(4, 'a');
  content += "bb";  // one full record of 4, then a partial one of 2
  host::InputFile& in = open(content);
  std::array<uint8_t, 4> record{};
  EXPECT_FALSE(read_record(in, record.data(), 4));  // takes the last byte? no: 2 remain
  EXPECT_TRUE(read_record(in, record.data(), 4));
  // The partial read replaced two bytes; "aa" is left from the first record.
  EXPECT_EQ(std::string(record.begin(), record.end()), "bbaa");
  EXPECT_TRUE(read_record(in, record.data(), 4));  // nothing left: unchanged
  EXPECT_EQ(std::string(record.begin(), record.end()), "bbaa");

  host::InputFile& exact = open("abcd");
  EXPECT_FALSE(read_record(exact, record.data(), 4));  // exactly the last byte: no end yet
  EXPECT_TRUE(read_record(exact, record.data(), 4));
}

TEST_F(RecordIoTest, FetchesDescriptions) {
  // The explicit length 18 keeps the embedded NUL. The parts start at 0, 6 and 19, and "tail" at
  // 19 + 600 = 619, so the file ends at 623.
  std::string txt = std::string("first\0second\r\nline", 18) + '\0' + std::string(600, 'x');
  host::InputFile& in = open(txt + "tail");
  DescriptionBuffer buffer;
  struct Case {
    int32_t ptr;
    std::string expected;
  } cases[] = {
      {0, "first"},
      {6, "second\r\nline"},
      {19, std::string(512, 'x')},                 // no NUL within 512: the first 512
      {19 + 600, "tail"},                          // ends at the end of the file
      {static_cast<int32_t>(txt.size() + 4), ""},  // at the end
      {1 << 30, ""},                               // past the end
      {-1, ""},                                    // negative: damaged, empty
      {INT32_MIN, ""},
      {2, "rst"},  // backward
  };
  for (const Case& c : cases) EXPECT_EQ(fetch_description(in, c.ptr, buffer), c.expected) << c.ptr;
}

TEST_F(RecordIoTest, TellsADescriptionCutAt512Bytes) {
  // The runs start at 0, 512, 1025 and 1539. For the first, byte 512 is already a 'b', so only the
  // NUL at 511 tells that it was not cut.
  const std::string txt = std::string(511, 'a') + '\0' + std::string(512, 'b') + '\0' +
                          std::string(513, 'c') + '\0' + std::string(512, 'd');
  host::InputFile& in = open(txt);
  RawDescription raw;
  struct Case {
    int32_t ptr;
    bool cut;
  } cases[] = {
      {0, false},           // 511 bytes
      {512, false},         // 512 bytes, then its NUL
      {1025, true},         // 513 bytes
      {1025 + 514, false},  // 512 bytes at the end of the file
  };
  for (const Case& c : cases) {
    fetch_raw_description(in, c.ptr, raw);
    EXPECT_EQ(description_cut(raw), c.cut) << c.ptr;
  }
}

// Word 0x1C21 holds day 1, month 1 and year 14, and 14 + 80 gives 94. The words 0x0000 and 0xFFFF
// show that impossible dates are written as they stand.
TEST(DosDateTextTest, WritesMonthDayYear) {
  struct Case {
    uint16_t word;
    const char* text;
  } cases[] = {
      {0x1C21, "01-01-94"}, {0x2821, "01-01-100"}, {(21 << 9) | (1 << 5) | 15, "01-15-101"},
      {0x1C67, "03-07-94"}, {0x0000, "00-00-80"},  {0xFFFF, "15-31-207"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_date_text(c.word).view(), c.text) << c.word;
}

}  // namespace
}  // namespace ra
