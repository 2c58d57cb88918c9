#include "host/output_comparison.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace host {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// An output compared with the old file's bytes as the report read them gets the fate it
// gets from the file, and the file is not read again: changed since, it changes nothing.
TEST(OutputComparisonTest, GivenBytesTellTheFateTheFileTells) {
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
    OutputComparison from_file;
    from_file.start(path, true, false);
    from_file.take(c.written.data(), c.written.size());
    from_file.pause();
    EXPECT_EQ(from_file.fate(), c.fate);
    for (bool closed : {true, false}) {
      OutputComparison given;
      given.start(path, true, false);
      given.compare_with(c.old_bytes);
      write_file(path, "another file altogether, which would change every fate");
      const size_t half = c.written.size() / 2;
      given.take(c.written.data(), half);
      given.take(c.written.data() + half, c.written.size() - half);
      if (closed) given.pause();
      EXPECT_EQ(given.fate(), c.fate) << (closed ? "closed" : "open");
      write_file(path, c.old_bytes);
    }
  }
}

}  // namespace
}  // namespace host
