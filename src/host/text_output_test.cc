#include "host/text_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <sys/stat.h>
#include <sys/statvfs.h>
#endif

#include "host/system.h"
#include "testing/system_words.h"
#include "testing/temp_dir.h"

namespace host {
namespace {

using testing_support::Failure;
using testing_support::read_file;
using testing_support::system_words;
using testing_support::TempDir;
using testing_support::write_file;

TEST(TextOutputTest, StoresLineFeedsAsCrLfAcrossBufferRefills) {
  TempDir tmp;
  TextOutput out(8);  // tiny buffer: every write crosses a flush
  std::string reason;
  ASSERT_TRUE(out.open(tmp / "t", "t", TextOutput::Mode::kCreate, reason));
  out.put("abc\ndefghijkl\n\n");
  out.put('\n');
  out.put("x\r\ny");  // a CR already there is kept: CR CR LF
  out.put('\xe1');
  out.put("-25536");
  out.put("2147483647");
  out.close();
  EXPECT_EQ(read_file(tmp / "t"), "abc\r\ndefghijkl\r\n\r\n\r\nx\r\r\ny\xe1-255362147483647");
}

TEST(TextOutputTest, ReservedBytesAreStoredAsTheyStand) {
  TempDir tmp;
  TextOutput out(8);
  std::string reason;
  ASSERT_TRUE(out.open(tmp / "t", "t", TextOutput::Mode::kCreate, reason));
  out.put("ab\n");
  char* p = out.reserve(5);  // does not fit after "ab\r\n": written out first
  std::memcpy(p, "cd\r\n", 4);
  out.finish_reserved(p + 4);
  p = out.reserve(20);  // more than the buffer holds: it grows
  std::memcpy(p, "0123456789\n012345678", 20);
  out.finish_reserved(p + 20);
  out.put('\n');
  out.close();
  EXPECT_EQ(read_file(tmp / "t"), "ab\r\ncd\r\n0123456789\n012345678\r\n");
}

// Lines collected with no file, as another thread makes them, and written later as they
// stand: the collection grows past its buffer and keeps the LF rule, and bytes written as
// they stand keep their place among the buffered ones, whether they fit or not.
TEST(TextOutputTest, CollectedLinesAreWrittenInTheirPlace) {
  TextOutput collected(4);
  collected.collect();
  collected.put("one\ntwo\n");
  char* p = collected.reserve(9);
  std::memcpy(p, "three\r\n", 7);
  collected.finish_reserved(p + 7);
  EXPECT_EQ(collected.collected(), "one\r\ntwo\r\nthree\r\n");

  TempDir tmp;
  TextOutput out(8);
  std::string reason;
  ASSERT_TRUE(out.open(tmp / "t", "t", TextOutput::Mode::kCreate, reason));
  out.put("a\n");
  out.put_formatted(collected.collected());  // more than the buffer: one write
  out.put_formatted("b\r\n");                // fits: buffered
  out.put("c\n");
  out.close();
  EXPECT_EQ(read_file(tmp / "t"), "a\r\none\r\ntwo\r\nthree\r\nb\r\nc\r\n");
  collected.clear();
  EXPECT_EQ(collected.collected(), "");
}

#ifndef NDEBUG
#if defined(__SANITIZE_ADDRESS__)
#define TEXT_OUTPUT_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEXT_OUTPUT_TEST_ASAN 1
#endif
#endif

// A debug build stops a writer that ends outside the bytes it reserved, and, under
// AddressSanitizer, one that writes a byte past them, though the buffer holds that byte.
TEST(TextOutputDeathTest, DebugBuildStopsAWriterPastItsReservation) {
  EXPECT_DEATH(
      {
        TextOutput out(64);
        char* p = out.reserve(8);
        out.finish_reserved(p + 9);
      },
      "outside the span reserved");
  EXPECT_DEATH(
      {
        TextOutput out(64);
        out.put("ab");
        char* p = out.reserve(8);
        out.finish_reserved(p - 1);
      },
      "outside the span reserved");
#if defined(TEXT_OUTPUT_TEST_ASAN)
  EXPECT_DEATH(
      {
        TextOutput out(64);
        char* p = out.reserve(8);
        std::memset(p, 'x', 9);
        out.finish_reserved(p + 8);
      },
      "use-after-poison");
#endif
  // Within the span, each reservation is free to fill it, across refills of the buffer.
  TempDir tmp;
  TextOutput out(60);
  std::string reason;
  ASSERT_TRUE(out.open(tmp / "t", "t", TextOutput::Mode::kCreate, reason));
  for (int i = 0; i < 20; ++i) {
    char* p = out.reserve(8);
    std::memset(p, 'x', 8);
    out.finish_reserved(p + 8);
  }
  out.close();
  EXPECT_EQ(read_file(tmp / "t"), std::string(160, 'x'));
}
#endif

TEST(TextOutputTest, CreateTruncatesAndAppendKeeps) {
  TempDir tmp;
  write_file(tmp / "t", "old\r\n");
  std::string reason;
  TextOutput out;
  ASSERT_TRUE(out.open(tmp / "t", "t", TextOutput::Mode::kAppend, reason));
  out.put("more\n");
  out.close();
  EXPECT_EQ(read_file(tmp / "t"), "old\r\nmore\r\n");
  ASSERT_TRUE(out.open(tmp / "t", "t", TextOutput::Mode::kCreate, reason));
  out.close();
  EXPECT_EQ(read_file(tmp / "t"), "");
  ASSERT_TRUE(out.open(tmp / "new", "new", TextOutput::Mode::kAppend, reason));
  out.close();
  EXPECT_EQ(read_file(tmp / "new"), "");
}

TEST(TextOutputTest, DestructorFlushesWhatWasWritten) {
  TempDir tmp;
  std::string reason;
  {
    TextOutput out;
    ASSERT_TRUE(out.open(tmp / "t", "t", TextOutput::Mode::kCreate, reason));
    out.put("kept\n");
  }
  EXPECT_EQ(read_file(tmp / "t"), "kept\r\n");
}

#if defined(__linux__)
// Returns the bytes of the disk the file `path` takes, or 0 when that cannot be had.
uint64_t room_taken(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_blocks) * 512 : 0;
}

// Returns whether the file system of `path` has a gigabyte free, so that room is set
// aside ahead of a big file's writes.
bool has_room(const std::string& path) {
  struct statvfs fs {};
  return ::statvfs(path.c_str(), &fs) == 0 &&
         static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize > (uint64_t{1} << 30);
}
#endif

// A staged file that another thread writes (write_staged) gets room on the disk ahead of
// its writes once it has grown big, up to the size expected, where it is known; on close
// the room left past its end goes back (an estimate too high leaves some), or already
// after the write said to be the last, and the file holds what it held (an appended
// output's copy) and what was written, nothing more.
TEST(TextOutputTest, RoomSetAsideAheadOfAThreadsWritesGoesBackOnClose) {
  TempDir tmp;
  const std::string chunk(700 * 1024, 'y');
  const uint64_t unknown = 0;
  const uint64_t too_high = uint64_t{12} << 20;
  struct Case {
    const char* name;
    uint64_t expected;
    bool last_said;  // the last write is said to be the last
  };
  for (const Case& c : {Case{"unknown", unknown, false}, Case{"high", too_high, false},
                        Case{"high, last said", too_high, true}}) {
    SCOPED_TRACE(c.name);
    const uint64_t expected = c.expected;
    const std::string path = tmp / c.name;
    write_file(path, "held\r\n");
    int fd = -1;
    ASSERT_FALSE(sys::open(path.c_str(), sys::Open::kAppend, fd));
    TextOutput out;
    out.adopt(fd, path, "t");
    ASSERT_EQ(out.fresh_descriptor(), fd);
    std::string bytes = "held\r\n";
    StagedWrites writes;
    writes.expected = expected;
    for (int i = 0; i < 4; ++i) {
      writes.last = c.last_said && i == 3;
      ASSERT_FALSE(write_staged(fd, chunk, writes));
      bytes += chunk;
    }
#if defined(__linux__)
    const bool room_kept = expected != unknown && !c.last_said && has_room(path);
#else
    const bool room_kept = false;  // no room is set aside
#endif
    EXPECT_EQ(writes.room_past_end(), room_kept);
    out.written_elsewhere(writes.written, writes.room_past_end());
#if defined(__linux__)
    // Past the first megabyte, room ahead was set aside where the size is expected (and
    // the system does), up to that size, and kept until the close unless the last write
    // was said.
    if (room_kept) {
      EXPECT_GT(room_taken(path), bytes.size() + (4 << 20));
      EXPECT_LT(room_taken(path), expected + (1 << 20));
    } else {
      EXPECT_LT(room_taken(path), bytes.size() + (1 << 20));
    }
#endif
    out.close();
    EXPECT_EQ(read_file(path), bytes);
#if defined(__linux__)
    EXPECT_LT(room_taken(path), bytes.size() + (1 << 20));
#endif
  }
}

// A listing written whole in one write gets the room it takes before the write, and no
// more: nothing is left past its end for the close to give back.
TEST(TextOutputTest, AWholeWriteTakesTheRoomOfItsBytesAlone) {
  TempDir tmp;
  const std::string path = tmp / "whole";
  const std::string bytes(300 * 1024 + 5, 'w');
  int fd = -1;
  ASSERT_FALSE(sys::open(path.c_str(), sys::Open::kCreate, fd));
  TextOutput out;
  out.adopt(fd, path, "t");
  StagedWrites writes;
  writes.expected = bytes.size();
  writes.whole = true;
  ASSERT_FALSE(write_staged(fd, bytes, writes));
  EXPECT_FALSE(writes.room_past_end());
#if defined(__linux__)
  EXPECT_LT(room_taken(path), bytes.size() + 64 * 1024);
#endif
  out.written_elsewhere(writes.written, writes.room_past_end());
  out.close();
  EXPECT_EQ(read_file(path), bytes);
}

TEST(TextOutputTest, FullDiskIsAWriteError) {
  TextOutput out(4);
  std::string reason;
  if (!out.open("/dev/full", "c:\\tbbs\\files\\files.far", TextOutput::Mode::kCreate, reason)) {
    GTEST_SKIP() << "no /dev/full";
  }
  try {
    out.put("more than four bytes\n");
    out.close();
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.kind, IoError::Kind::kWrite);
    EXPECT_EQ(error.dos_name, "c:\\tbbs\\files\\files.far");
    EXPECT_EQ(error.reason, system_words(Failure::kDiskFull));
  }
}

}  // namespace
}  // namespace host
