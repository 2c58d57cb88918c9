#include "host/output_comparison.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace host {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// The bytes written, compared with the old file's as they are given, in one piece or in
// two, tell the fate: the same bytes, or other ones, fewer or more.
TEST(OutputComparisonTest, TheBytesWrittenTellTheFate) {
  struct Case {
    const char* name;
    std::string old_bytes;
    std::string written;
    OutputFate fate;
  } cases[] = {
      {"the same", "1.ZIP 100\r\n!> text\r\n", "1.ZIP 100\r\n!> text\r\n", OutputFate::kUnchanged},
      {"a byte other", "1.ZIP 100\r\n", "1.ZIP 101\r\n", OutputFate::kChanged},
      {"the old longer", "1.ZIP 100\r\n2.ZIP\r\n", "1.ZIP 100\r\n", OutputFate::kChanged},
      {"the new longer", "1.ZIP 100\r\n", "1.ZIP 100\r\n2.ZIP\r\n", OutputFate::kChanged},
      {"both empty", "", "", OutputFate::kUnchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string path = tmp / "1.dir";
    write_file(path, c.old_bytes);
    for (bool closed : {true, false}) {
      OutputComparison compared;
      compared.start(path, true, false);
      const size_t half = c.written.size() / 2;
      compared.take(c.written.data(), half);
      compared.take(c.written.data() + half, c.written.size() - half);
      if (closed) compared.pause();
      EXPECT_EQ(compared.fate(), c.fate) << (closed ? "closed" : "open");
    }
  }
}

}  // namespace
}  // namespace host
