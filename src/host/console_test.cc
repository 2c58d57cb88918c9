#include "host/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testing/temp_dir.h"

namespace host {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

// The console gathers what it prints, a block at most: everything printed is written by
// the time a diagnostic follows it, when the console asks whether the stream took it,
// and when the console goes; a text larger than what it gathers goes through whole.
TEST(ConsoleTest, WritesOutWhatItPrintedBeforeWhatComesAfter) {
  TempDir tmp;
  const std::string out_path = tmp / "out.txt";
  const std::string err_path = tmp / "err.txt";
  std::FILE* out = std::fopen(out_path.c_str(), "wb");
  std::FILE* err = std::fopen(err_path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  std::string printed;
  {
    Console console(out, err);
    for (int i = 1; i <= 1000; ++i) {
      const std::string line = "Converting RA file area # " + std::to_string(i) + " \n";
      console.print(line);
      printed += line;
      // No more than a block waits, as a stream of its own would hold, for a reader of a
      // pipe and at an interrupt.
      ASSERT_GE(read_file(out_path).size() + 4096, printed.size()) << "after area " << i;
    }
    console.diagnose("a diagnostic");
    std::fflush(out);
    EXPECT_EQ(read_file(out_path), printed) << "held back past a diagnostic";
    const std::string large(10000, 'x');
    console.print("a line\n");
    console.print(large);
    printed += "a line\n" + large;
    std::string reason;
    EXPECT_TRUE(console.flush_ok(reason)) << reason;
    EXPECT_EQ(read_file(out_path), printed);
    console.print("the last line\n");
    printed += "the last line\n";
  }
  std::fclose(out);
  std::fclose(err);
  EXPECT_EQ(read_file(out_path), printed);
  EXPECT_EQ(read_file(err_path), "fbconvert: a diagnostic\n");
}

}  // namespace
}  // namespace host
