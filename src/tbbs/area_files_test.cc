/*
 * Runs convert_area_files() over header and description files written to a temporary folder, and
 * compares the exact bytes of the resulting listing and all-files index. Tests build header
 * records with entry() and lay out the descriptions in one string, whose offsets go into the
 * records. The fixture writes the inputs, converts, closes the outputs and reads them back. Its
 * counters last for a whole test, so the count of listed entries runs on from one conversion to
 * the next unless the test resets it.
 */
#include "tbbs/area_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/installation.h"
#include "testing/temp_dir.h"

namespace tbbs {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

// A named entry of the given size and attributes, uploaded by Sysop on 03-07-94, three
// downloads, its description at `ptr`; the time half of its file date is set, as it
// plays no part.
ra::FILESHDR entry(std::string_view name, int32_t size, uint8_t attrib = 0, int32_t ptr = 0) {
  ra::FILESHDR h = testing_support::entry(name, size, attrib, ptr);
  // The date word is the high half of filedate, so these low bits must not show in any expected
  // date.
  h.filedate |= 0x5A3C;
  return h;
}

std::string encode_all(const std::vector<ra::FILESHDR>& entries) {
  std::string bytes;
  for (const ra::FILESHDR& e : entries) bytes += testing_support::encode(e);
  return bytes;
}

// What one call of the entry phase wrote.
struct Output {
  std::string allfiles;
  std::string dir;
};

class AreaFilesTest : public ::testing::Test {
 protected:
  // Runs the entry phase over header bytes `hdr` and description file `txt`.
  Output convert_bytes(const std::string& hdr, const std::string& txt,
                       std::string_view filepath = "C:\\FILES", bool nameless_comments = false) {
    write_file(tmp_ / "fdb.hdr", hdr);
    write_file(tmp_ / "fdb.txt", txt);
    std::string reason;
    // Two 194-byte records do not fit in 256 bytes, so records also come to lie across the edge of
    // a window.
    host::InputFile FILEBASEHDR(256), FILEBASETXT(256);  // small windows: many refills
    EXPECT_TRUE(FILEBASEHDR.open(tmp_ / "fdb.hdr", "fdb.hdr", reason));
    EXPECT_TRUE(FILEBASETXT.open(tmp_ / "fdb.txt", "fdb.txt", reason));
    host::TextOutput DIRfile, ALLFILES;
    // A test may convert several times under the same file names; kCreate makes each output hold
    // the lines of the latest run alone.
    EXPECT_TRUE(DIRfile.open(tmp_ / "1.dir", "1.dir", host::TextOutput::Mode::kCreate, reason));
    EXPECT_TRUE(ALLFILES.open(tmp_ / "allfiles.txt", "allfiles.txt",
                              host::TextOutput::Mode::kCreate, reason));
    convert_area_files(FILEBASEHDR, FILEBASETXT, DIRfile, ALLFILES, filepath, counters_, nullptr,
                       nameless_comments);
    // The entry phase leaves its streams open and writes into their buffers, so both must be
    // closed before the files are read back.
    DIRfile.close();
    ALLFILES.close();
    return {read_file(tmp_ / "allfiles.txt"), read_file(tmp_ / "1.dir")};
  }
  Output convert(const std::vector<ra::FILESHDR>& entries, const std::string& txt,
                 std::string_view filepath = "C:\\FILES", bool nameless_comments = false) {
    return convert_bytes(encode_all(entries), txt, filepath, nameless_comments);
  }

  TempDir tmp_;
  // ac differs from an, so an index line ending in the wrong one of the two would show.
  Counters counters_{.an = 3, .ac = 1, .fc = 0};
};

// A line holds 44 characters of description. "Text editor, version 1.2, with documentation" is
// exactly 44 and stays whole. The next line stops at "every", 36 characters, because " supported"
// would make it 46.
TEST_F(AreaFilesTest, WorkedExample) {
  ra::FILESHDR e = entry("EDITOR12.ZIP", 912);
  e.l2 = 12;
  e.uploader = "Local Upload";
  e.timesdl = 12;
  e.longdescptr = 4;
  // The explicit length 4 takes in the NUL after "old", so the description begins at offset 4, the
  // value in longdescptr.
  const std::string txt = std::string("old", 4) +
                          "Text editor, version 1.2, with documentation and the sample macro "
                          "files for every supported printer" +
                          std::string(1, '\0');
  Output out = convert({e}, txt, "C:\\FILES\\UTIL");
  EXPECT_EQ(out.allfiles, "EDITOR12.ZIP,12,912,1\r\n");
  EXPECT_EQ(out.dir,
            "C:\\FILES\\UTIL\\EDITOR12.ZIP  912  03-07-94  EDITOR12.ZIP  'Local Upload'  "
            "Text editor, version 1.2, with documentation\r\n"
            "!>and the sample macro files for every\r\n"
            "!>supported printer\r\n");
  EXPECT_EQ(counters_.fc, 1);
  // The entry phase reads the area's ordinal but leaves advancing it to its caller.
  EXPECT_EQ(counters_.ac, 1);
}

// A named entry with none of the bits 0x01, 0x02, 0x08 and 0x20 gets an index line, and an entry
// line too if its size is above 0 and bit 0x10 is clear. With one of those four bits it becomes a
// comment at size 0 and nothing at another size. Nameless entries are dropped here, as
// nameless_comments stays false.
TEST_F(AreaFilesTest, TreatsEachKindOfEntry) {
  const std::string index = "T.ZIP,3,100,1\r\n";
  const std::string listed = "C:\\FILES\\T.ZIP  100  03-07-94  T.ZIP  'Sysop'  Fine tool\r\n";
  const std::string comment = ";Fine tool\r\n";
  ra::FILESHDR unnamed = entry("", 100);
  ra::FILESHDR unnamed_comment = entry("", 0, 0x01);
  ra::FILESHDR empty_name = entry("T.ZIP", 100);  // a length but a NUL first: present
  // The length 5 is needed because a plain literal would end at its first NUL. The record's length
  // byte is not 0, so the entry counts as named, yet text_length() stops at the NUL and the lines
  // show an empty name.
  empty_name.name = std::string_view("\0.ZIP", 5);
  struct Case {
    std::string what;
    ra::FILESHDR e;
    std::string allfiles;
    std::string dir;
  } cases[] = {
      {"no name", unnamed, "", ""},
      {"no name, size 0 and a comment bit", unnamed_comment, "", ""},
      {"listed", entry("T.ZIP", 100), index, listed},
      {"listed despite bits 0x04, 0x40, 0x80", entry("T.ZIP", 100, 0xC4), index, listed},
      {"name of NUL first", empty_name, ",3,100,1\r\n",
       "C:\\FILES\\  100  03-07-94    'Sysop'  Fine tool\r\n"},
      {"bit 0x10: index only", entry("T.ZIP", 100, 0x10), index, ""},
      {"bit 0x10 and size 0: index only", entry("T.ZIP", 0, 0x10), "T.ZIP,3,0,1\r\n", ""},
      {"size 0: index only", entry("T.ZIP", 0), "T.ZIP,3,0,1\r\n", ""},
      {"negative size: index only", entry("T.ZIP", -5), "T.ZIP,3,-5,1\r\n", ""},
      {"bit 0x01, size 0: comment", entry("T.ZIP", 0, 0x01), "", comment},
      {"bit 0x02, size 0: comment", entry("T.ZIP", 0, 0x02), "", comment},
      {"bit 0x08, size 0: comment", entry("T.ZIP", 0, 0x08), "", comment},
      {"bit 0x20 and 0x10, size 0: comment", entry("T.ZIP", 0, 0x30), "", comment},
      {"bit 0x01, size not 0: nothing", entry("T.ZIP", 100, 0x01), "", ""},
      {"bit 0x20, negative size: nothing", entry("T.ZIP", -1, 0x20), "", ""},
  };
  for (const Case& c : cases) {
    // The cases share one fixture and the entry phase adds to fc, so each case starts again from
    // 0.
    counters_.fc = 0;
    Output out = convert({c.e}, std::string("Fine tool", 10));
    EXPECT_EQ(out.allfiles, c.allfiles) << c.what;
    EXPECT_EQ(out.dir, c.dir) << c.what;
    // An entry line begins with the path, hence with "C:", while a comment begins with ";". The
    // expected text thus tells whether the entry was counted.
    EXPECT_EQ(counters_.fc, c.dir.starts_with("C:") ? 1 : 0) << c.what;
  }
}

TEST_F(AreaFilesTest, FetchesDescriptions) {
  // Descriptions laid out one after the other, each ended by a NUL except the last.
  std::string txt;
  // Returns the offset at which the text starts, taken before appending, for use as the record's
  // description pointer.
  auto add = [&txt](std::string_view text) {
    int32_t at = static_cast<int32_t>(txt.size());
    txt.append(text);
    txt.push_back('\0');
    return at;
  };
  const int32_t empty = add("");
  // One CR LF comes out in three ways. In an entry line it collapses to a space; in a named
  // comment put() turns its LF into CR LF, giving CR CR LF; in a nameless comment it starts a new
  // ";" line.
  const int32_t broken = add("First part.\r\nSecond part.");
  const int32_t long_one = add(std::string(600, 'x'));
  // CR LF is one break but LF CR is two, so an empty line follows "Three". The final CR LF ends
  // "Four" without opening a seventh line.
  const int32_t lines = add("One\r\n\nTwo\rThree\n\rFour\r\n");
  const int32_t last = static_cast<int32_t>(txt.size());
  txt += "Ends the file";
  const int32_t end = static_cast<int32_t>(txt.size());

  const std::string head = "C:\\FILES\\T.ZIP  100  03-07-94  T.ZIP  'Sysop'  ";
  // A word longer than a line is cut every 44 characters: 11 full lines make 484, and the
  // remaining 28 of the 512 fetched go on the last.
  std::string long_listed = head + std::string(44, 'x') + "\r\n";
  for (int i = 1; i < 11; ++i) long_listed += "!>" + std::string(44, 'x') + "\r\n";
  long_listed += "!>" + std::string(28, 'x') + "\r\n";  // 512 in all
  struct Case {
    std::string what;
    ra::FILESHDR e;
    std::string dir;
    bool nameless_comments = false;
  } cases[] = {
      {"empty, listed", entry("T.ZIP", 100, 0, empty), head + "\r\n"},
      {"empty, comment", entry("T.ZIP", 0, 0x01, empty), ";\r\n"},
      {"CR LF, listed", entry("T.ZIP", 100, 0, broken), head + "First part. Second part.\r\n"},
      {"CR LF, comment", entry("T.ZIP", 0, 0x01, broken), ";First part.\r\r\nSecond part.\r\n"},
      {"600 bytes without NUL, listed", entry("T.ZIP", 100, 0, long_one), long_listed},
      {"600 bytes without NUL, comment", entry("T.ZIP", 0, 0x01, long_one),
       ";" + std::string(512, 'x') + "\r\n"},
      {"ending at the end of the file", entry("T.ZIP", 100, 0, last), head + "Ends the file\r\n"},
      {"at the end of the file", entry("T.ZIP", 100, 0, end), head + "\r\n"},
      {"past the end of the file", entry("T.ZIP", 100, 0, end + 1000), head + "\r\n"},
      {"negative offset, listed", entry("T.ZIP", 100, 0, -1), head + "\r\n"},
      {"negative offset, comment", entry("T.ZIP", 0, 0x01, INT32_MIN), ";\r\n"},
      // Without a name, as comment lines: each line of the text a comment line of its own.
      {"CR LF, nameless", entry("", 0, 0, broken), ";First part.\r\n;Second part.\r\n", true},
      {"CR LF, LF and CR, empty lines, nameless", entry("", 0, 0, lines),
       ";One\r\n;\r\n;Two\r\n;Three\r\n;\r\n;Four\r\n", true},
      {"empty, nameless", entry("", 0, 0, empty), "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert({c.e}, txt, "C:\\FILES", c.nameless_comments).dir, c.dir) << c.what;
  }
}

TEST_F(AreaFilesTest, WritesNumbersDatesAndPathsAsStored) {
  ra::FILESHDR y1994 = entry("A.ZIP", 2147483647);
  // 0x1C21 holds year 14 from 1980, month 1 and day 1, hence 01-01-94.
  y1994.filedate = 0x1C21 << 16;
  // Above 32767, so a signed 16-bit reading would print a negative count.
  y1994.timesdl = 40000;
  ra::FILESHDR y2000 = entry("B.ZIP", 1);
  // 0x2821 holds year 20 from 1980. The year is written as years since 1900, so 2000 gives 100,
  // three digits.
  y2000.filedate = static_cast<int32_t>(0x2821FFFFu);
  y2000.timesdl = 65535;
  counters_.ac = 7;  // the area's ordinal, whatever its number
  Output out = convert({y1994, y2000}, std::string("x", 2));
  EXPECT_EQ(out.allfiles, "A.ZIP,40000,2147483647,7\r\nB.ZIP,65535,1,7\r\n");
  EXPECT_EQ(out.dir,
            "C:\\FILES\\A.ZIP  2147483647  01-01-94  A.ZIP  'Sysop'  x\r\n"
            "C:\\FILES\\B.ZIP  1  01-01-100  B.ZIP  'Sysop'  x\r\n");
  EXPECT_EQ(counters_.fc, 2);

  // The backslash before the name is written whatever the path holds: an empty path leaves it
  // leading, and a path that ends in one gets a second.
  EXPECT_EQ(convert({entry("T.ZIP", 9)}, "", "").dir, "\\T.ZIP  9  03-07-94  T.ZIP  'Sysop'  \r\n");
  EXPECT_EQ(convert({entry("T.ZIP", 9)}, "", "C:\\FILES\\").dir,
            "C:\\FILES\\\\T.ZIP  9  03-07-94  T.ZIP  'Sysop'  \r\n");
}

// A line feed makes convert_entries() build the head of the line apart and pass it through put(),
// which stores CR LF. The index line holds neither path nor uploader, so a line feed in those
// changes the listing alone.
TEST_F(AreaFilesTest, LineFeedsInNamesUploadersAndPathsAreStoredAsCrLf) {
  ra::FILESHDR lf_name = entry("A\nB.ZIP", 7);
  ra::FILESHDR cr_name = entry("A\rB.ZIP", 7);
  ra::FILESHDR lf_uploader = entry("U.ZIP", 7);
  // The uploader's text ends at its length byte, so l2 must count all six characters, the line
  // feed among them.
  lf_uploader.l2 = 6;
  lf_uploader.uploader = "Sys\nop";
  struct Case {
    std::string name;
    ra::FILESHDR e;
    std::string path;
    std::string allfiles;
    std::string dir;
  } cases[] = {
      {"name", lf_name, "C:\\F", "A\r\nB.ZIP,3,7,1\r\n",
       "C:\\F\\A\r\nB.ZIP  7  03-07-94  A\r\nB.ZIP  'Sysop'  x\r\n"},
      {"a CR stays as it is", cr_name, "C:\\F", "A\rB.ZIP,3,7,1\r\n",
       "C:\\F\\A\rB.ZIP  7  03-07-94  A\rB.ZIP  'Sysop'  x\r\n"},
      {"uploader", lf_uploader, "C:\\F", "U.ZIP,3,7,1\r\n",
       "C:\\F\\U.ZIP  7  03-07-94  U.ZIP  'Sys\r\nop'  x\r\n"},
      {"path", entry("P.ZIP", 7), "C:\n", "P.ZIP,3,7,1\r\n",
       "C:\r\n\\P.ZIP  7  03-07-94  P.ZIP  'Sysop'  x\r\n"},
  };
  for (const Case& c : cases) {
    const Output out = convert({c.e}, std::string("x", 2), c.path);
    EXPECT_EQ(out.allfiles, c.allfiles) << c.name;
    EXPECT_EQ(out.dir, c.dir) << c.name;
  }
}

TEST_F(AreaFilesTest, ConvertsEveryCompleteRecordAndWritesAllWrappedLines) {
  // Twenty lines: a short word, a word filling a line, then words of 23 characters a
  // line each, past the limit and past 512 characters.
  std::string text = "Intro " + std::string(44, 'w') + " ";
  // Two such words need 23 + 1 + 23 = 47 columns, more than 44, so each takes its own line. The
  // whole text has 531 characters.
  for (int i = 0; i < 20; ++i) text += std::string(23, static_cast<char>('a' + i)) + " ";
  std::string expected =
      "C:\\FILES\\B.ZIP  2  03-07-94  B.ZIP  'Sysop'  Intro\r\n!>" + std::string(44, 'w') + "\r\n";
  // "Intro" and the w's use two of the twenty lines, which leaves room for 18 words, a to r; the
  // rest is not written.
  for (int i = 0; i < 18; ++i) {
    expected += "!>" + std::string(23, static_cast<char>('a' + i)) + "\r\n";
  }
  // A space on column 44 ending the text gives an empty continuation line.
  const int32_t at_44 = static_cast<int32_t>(text.size() + 2);
  expected +=
      "C:\\FILES\\D.ZIP  4  03-07-94  D.ZIP  'Sysop'  " + std::string(44, 'v') + "\r\n!>\r\n";

  // Offset 0 is a NUL, the empty description of A.ZIP and C.ZIP. The long text starts at 1, and
  // the v's at its size plus 2, past both NULs.
  std::string txt = std::string(1, '\0') + text + std::string(1, '\0') + std::string(44, 'v') + " ";
  std::vector<ra::FILESHDR> entries = {entry("A.ZIP", 0, 0x01), entry("B.ZIP", 2, 0, 1),
                                       entry("C.ZIP", 3, 0x10), entry("D.ZIP", 4, 0, at_44)};
  // A trailing partial record, the start of a listed entry, is not converted.
  std::string hdr = encode_all(entries) + testing_support::encode(entry("X.ZIP", 4)).substr(0, 100);
  Output out = convert_bytes(hdr, txt);
  EXPECT_EQ(out.allfiles, "B.ZIP,3,2,1\r\nC.ZIP,3,3,1\r\nD.ZIP,3,4,1\r\n");
  EXPECT_EQ(out.dir, ";\r\n" + expected);
  // B.ZIP and D.ZIP count; A.ZIP is a comment and C.ZIP is indexed without being listed.
  EXPECT_EQ(counters_.fc, 2);

  // The next area starts afresh and adds to the count; an empty header file adds nothing.
  Output next = convert({entry("E.ZIP", 5)}, "");
  EXPECT_EQ(next.allfiles, "E.ZIP,3,5,1\r\n");
  EXPECT_EQ(next.dir, "C:\\FILES\\E.ZIP  5  03-07-94  E.ZIP  'Sysop'  \r\n");
  EXPECT_EQ(counters_.fc, 3);
  Output none = convert_bytes("", "");
  EXPECT_EQ(none.allfiles, "");
  EXPECT_EQ(none.dir, "");
  EXPECT_EQ(counters_.fc, 3);
}

}  // namespace
}  // namespace tbbs
