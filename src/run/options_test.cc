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
    bool check;
    bool quiet;
    const char* rejected;
    const char* report = "";
  } cases[] = {
      {{}, Request::kConvert, false, false, ""},
      {{"--report", "r.txt", "-q"}, Request::kConvert, false, true, "", "r.txt"},
      {{"--report", "-"}, Request::kConvert, false, false, "", "-"},
      {{"--report", "--help"}, Request::kRejected, false, false, "--report"},
      {{"--report", "--check"}, Request::kRejected, false, false, "--report"},
      {{"--report", "-q"}, Request::kRejected, false, false, "--report"},
      {{"--report", "a", "--report", "b"}, Request::kConvert, false, false, "", "b"},
      {{"-q", "--report"}, Request::kRejected, false, true, "--report"},
      {{"--report", ""}, Request::kRejected, false, false, "--report"},
      {{"-q"}, Request::kConvert, false, true, ""},
      {{"--quiet", "-q"}, Request::kConvert, false, true, ""},
      {{"-h"}, Request::kHelp, false, false, ""},
      {{"--help"}, Request::kHelp, false, false, ""},
      {{"/?"}, Request::kHelp, false, false, ""},
      {{"--version"}, Request::kVersion, false, false, ""},
      {{"-q", "--help"}, Request::kHelp, false, true, ""},
      {{"--check"}, Request::kConvert, true, false, ""},
      {{"--check", "--quiet"}, Request::kConvert, true, true, ""},
      {{"-q", "--check", "--check"}, Request::kConvert, true, true, ""},
      {{"--check", "--report", "r.txt"}, Request::kConvert, true, false, "", "r.txt"},
      // The first request or argument not understood decides; the rest are not read.
      {{"--version", "--bogus"}, Request::kVersion, false, false, ""},
      {{"--help", "--version"}, Request::kHelp, false, false, ""},
      {{"D:\\RA", "--help"}, Request::kRejected, false, false, "D:\\RA"},
      // Near misses, abbreviations, joined short options and stray words are refused.
      {{"--dry-run"}, Request::kRejected, false, false, "--dry-run"},
      {{"-n"}, Request::kRejected, false, false, "-n"},
      {{"-qh"}, Request::kRejected, false, false, "-qh"},
      {{"--quie"}, Request::kRejected, false, false, "--quie"},
      {{"--check=yes"}, Request::kRejected, false, false, "--check=yes"},
      {{"-c"}, Request::kRejected, false, false, "-c"},
      {{"--QUIET"}, Request::kRejected, false, false, "--QUIET"},
      {{"--quiet=yes"}, Request::kRejected, false, false, "--quiet=yes"},
      {{"-"}, Request::kRejected, false, false, "-"},
      {{"--"}, Request::kRejected, false, false, "--"},
      {{""}, Request::kRejected, false, false, ""},
      {{"-q", "help"}, Request::kRejected, false, true, "help"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const char* a : c.args) shown += std::string("'") + a + "' ";
    SCOPED_TRACE(shown);
    const Options got = parse_options(c.args);
    EXPECT_EQ(got.request, c.request);
    EXPECT_EQ(got.check, c.check);
    EXPECT_EQ(got.quiet, c.quiet);
    EXPECT_EQ(got.rejected, c.rejected);
    EXPECT_EQ(got.report, c.report);
    EXPECT_EQ(got.missing_value,
              c.request == Request::kRejected && c.rejected == std::string("--report"));
  }
}

TEST(OptionsTest, NamelessCommentsIsAFlagOfItsOwn) {
  const auto parse = [](std::vector<const char*> args) {
    return parse_options(std::span<const char* const>(args.data(), args.size()));
  };
  EXPECT_FALSE(parse({}).nameless_comments);
  const Options both = parse({"--nameless-comments", "--report", "r.txt"});
  EXPECT_EQ(both.request, Request::kConvert);
  EXPECT_TRUE(both.nameless_comments);
  EXPECT_EQ(both.report, "r.txt");
  for (const char* near_miss : {"--nameless-comments=yes", "--nameless", "--NAMELESS-COMMENTS"}) {
    EXPECT_EQ(parse({near_miss}).request, Request::kRejected) << near_miss;
  }
}

}  // namespace
}  // namespace run
