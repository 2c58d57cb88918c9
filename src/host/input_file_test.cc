#include "host/input_file.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace host {
namespace {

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

TEST(InputFileErrorTest, ReadingADirectoryIsAReadError) {
  TempDir tmp;
  InputFile file;
  std::string reason;
  if (!file.open(tmp.path(), "c:\\dir", reason)) GTEST_SKIP() << "host refuses to open folders";
  char byte;
  try {
    file.read(&byte, 1);
    FAIL() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.kind, IoError::Kind::kRead);
    EXPECT_EQ(error.dos_name, "c:\\dir");
  }
}

}  // namespace
}  // namespace host
