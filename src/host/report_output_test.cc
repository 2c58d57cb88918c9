#include "host/report_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host {
namespace {

// A report held for standard output that cannot be read back when the run is over is a
// read error: the console never gets part of the report as if it were the whole.
TEST(ReportOutputTest, AHeldReportThatCannotBeReadBackIsAReadError) {
#ifdef _WIN32
  GTEST_SKIP() << "the held file's descriptor is swapped by POSIX calls";
#else
  // The temporary file takes the lowest free descriptor; once made it is swapped for one
  // that takes writes but no reads, as a failing disk would.
  const int lowest = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  ReportOutput report;
  std::string reason;
  ASSERT_TRUE(report.open("-", false, reason)) << reason;
  struct stat held;
  ASSERT_EQ(::fstat(lowest, &held), 0);
  ASSERT_EQ(held.st_nlink, 0u) << "descriptor " << lowest << " is not the unnamed temporary";
  const int write_only = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(write_only, 0);
  ASSERT_EQ(::dup2(write_only, lowest), lowest);
  ::close(write_only);

  report.put("fbconvert conversion report\n");
  report.complete();
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  Console console(out, stderr);
  try {
    report.copy_to(console);
    ADD_FAILURE() << "no error";
  } catch (const IoError& error) {
    EXPECT_EQ(error.kind, IoError::Kind::kRead);
    EXPECT_EQ(error.dos_name, "-");
  }
  std::fclose(out);
#endif
}

}  // namespace
}  // namespace host
