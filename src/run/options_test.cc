#include "run/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace run {
namespace {

using Request = Options::Request;

TEST(OptionsTest, ReadsTheArgumentsInOrder) {
  struct Case {
    std::vector<const char*> args;
    Request request;
    bool quiet;
    const char* rejected;
    const char* report = "";
  } cases[] = {
      {{}, Request::kConvert, false, ""},
      {{"--report", "r.txt", "-q"}, Request::kConvert, true, "", "r.txt"},
      {{"--report", "-"}, Request::kConvert, false, "", "-"},
      {{"--report", "--help"}, Request::kConvert, false, "", "--help"},
      {{"--report", "a", "--report", "b"}, Request::kConvert, false, "", "b"},
      {{"-q", "--report"}, Request::kRejected, true, "--report"},
      {{"--report", ""}, Request::kRejected, false, "--report"},
      {{"-q"}, Request::kConvert, true, ""},
      {{"--quiet", "-q"}, Request::kConvert, true, ""},
      {{"-h"}, Request::kHelp, false, ""},
      {{"--help"}, Request::kHelp, false, ""},
      {{"/?"}, Request::kHelp, false, ""},
      {{"--version"}, Request::kVersion, false, ""},
      {{"-q", "--help"}, Request::kHelp, true, ""},
      // The first request or argument not understood decides; the rest are not read.
      {{"--version", "--bogus"}, Request::kVersion, false, ""},
      {{"--help", "--version"}, Request::kHelp, false, ""},
      {{"D:\\RA", "--help"}, Request::kRejected, false, "D:\\RA"},
      // Near misses, abbreviations, joined short options and stray words are refused.
      {{"--dry-run"}, Request::kRejected, false, "--dry-run"},
      {{"-n"}, Request::kRejected, false, "-n"},
      {{"-qh"}, Request::kRejected, false, "-qh"},
      {{"--quie"}, Request::kRejected, false, "--quie"},
      {{"--QUIET"}, Request::kRejected, false, "--QUIET"},
      {{"--quiet=yes"}, Request::kRejected, false, "--quiet=yes"},
      {{"-"}, Request::kRejected, false, "-"},
      {{"--"}, Request::kRejected, false, "--"},
      {{""}, Request::kRejected, false, ""},
      {{"-q", "help"}, Request::kRejected, true, "help"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string("'") + a + "' ";
    SCOPED_TRACE(shown);
    const Options got = parse_options(c.args);
    EXPECT_EQ(got.request, c.request);
    EXPECT_EQ(got.quiet, c.quiet);
    EXPECT_EQ(got.rejected, c.rejected);
    EXPECT_EQ(got.report, c.report);
    EXPECT_EQ(got.missing_value,
              c.request == Request::kRejected && c.rejected == std::string("--report"));
  }
}

}  // namespace
}  // namespace run
