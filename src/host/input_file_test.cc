#include "host/input_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <thread>
#endif

#include "testing/system_words.h"
#include "testing/temp_dir.h"

namespace host {
namespace {

using testing_support::Failure;
using testing_support::system_words;
using testing_support::TempDir;
using testing_support::write_file;

class InputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 100; ++i) content_.push_back(static_cast<char>('A' + i % 26));
    write_file(tmp_ / "data", content_);
    std::string reason;
    ASSERT_TRUE(file_.open(tmp_ / "data", "c:\\data", reason)) << reason;
  }

  std::string read_at(uint64_t offset, size_t n) {
    std::string out(n, '\0');
    file_.seek(offset);
    out.resize(file_.read(out.data(), n));
    return out;
  }

  TempDir tmp_;
  std::string content_;
  InputFile file_{16};  // a small window, so the reads below cross its edges
};

TEST_F(InputFileTest, PeeksWithoutMovingOn) {
  const unsigned char* data = nullptr;
  struct Case {
    uint64_t at;
    size_t n;
    size_t got;
  } cases[] = {
      {0, 10, 10},   // inside the first window
      {10, 10, 10},  // across its edge: the window moves there
      {95, 10, 5},   // the end of the file
      {100, 4, 0},   // at the end
      {200, 4, 0},   // past it
      {3, 40, 16},   // at most a window
  };
  for (const Case& c : cases) {
    file_.seek(c.at);
    ASSERT_EQ(file_.peek(data, c.n), c.got) << c.at;
    if (c.got > 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), c.got),
                content_.substr(c.at, c.got));
    }
    EXPECT_EQ(file_.position(), c.at);
  }
  file_.seek(20);
  file_.skip(5);
  EXPECT_EQ(read_at(25, 3), content_.substr(25, 3));
}

TEST_F(InputFileTest, ServesReadsAcrossTheWindowEdges) {
  std::string sequential;
  char chunk[7];
  size_t got;
  while ((got = file_.read(chunk, sizeof chunk)) > 0) sequential.append(chunk, got);
  EXPECT_EQ(sequential, content_);

  EXPECT_EQ(read_at(10, 20), content_.substr(10, 20));  // starts inside, ends past it
  EXPECT_EQ(read_at(3, 5), content_.substr(3, 5));      // backward, outside the window
  EXPECT_EQ(read_at(5, 4), content_.substr(5, 4));      // inside the refilled window
  EXPECT_EQ(read_at(95, 20), content_.substr(95));      // ends at the end of the file
  EXPECT_EQ(read_at(100, 5), "");                       // at the end
  EXPECT_EQ(read_at(1000, 5), "");                      // past the end
  EXPECT_EQ(read_at(0, 100), content_);                 // back to the start
}

// A folder or a device opens as an input, but its first read is refused.
TEST(InputFileErrorTest, FoldersAndDevicesAreRefusedAtTheFirstRead) {
  TempDir tmp;
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {tmp.path(), system_words(Failure::kFolderRead)},
      {device, "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    InputFile file;
    std::string reason;
    ASSERT_TRUE(file.open(c.path, "c:\\input", reason)) << reason;
    char byte;
    try {
      file.read(&byte, 1);
      ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
      EXPECT_EQ(error.kind, IoError::Kind::kRead);
      EXPECT_EQ(error.dos_name, "c:\\input");
      EXPECT_EQ(error.reason, c.reason);
    }
  }
}

#ifdef _WIN32
// A part of an input another program has locked (a board locking the record it updates)
// keeps reads of it out: a read waits for it, as an open waits for a file another program
// holds, and goes on once it is let go; one still locked after the wait fails in the
// words of a held file.
TEST_F(InputFileTest, APartAnotherProgramLockedIsWaitedFor) {
  const std::string path = tmp_ / "data";
  HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const auto lock = [&] {
    OVERLAPPED at{};
    return LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &at);
  };
  const auto unlock = [&] {
    OVERLAPPED at{};
    UnlockFileEx(other, 0, 100, 0, &at);
  };
  ASSERT_TRUE(lock());
  {
    // wine lets a read through a part another handle has locked.
    InputFile probe;
    std::string reason;
    ASSERT_TRUE(probe.open(path, "c:\\data", reason));
    char byte;
    bool refused = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread let_go([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      unlock();
    });
    try {
      EXPECT_EQ(probe.read(&byte, 1), 1u);
      refused = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(400);
    } catch (const IoError& error) {
      ADD_FAILURE() << error.reason;
    }
    let_go.join();
    if (!refused) {
      CloseHandle(other);
      GTEST_SKIP() << "this system lets reads through a part another program has locked";
    }
  }
  ASSERT_TRUE(lock());
  InputFile held;
  std::string reason;
  ASSERT_TRUE(held.open(path, "c:\\data", reason));
  char byte;
  try {
    held.read(&byte, 1);
    ADD_FAILURE() << "read through the lock";
  } catch (const IoError& error) {
    EXPECT_EQ(error.reason, "in use by another program");
  }
  unlock();
  CloseHandle(other);
}
#endif

}  // namespace
}  // namespace host
