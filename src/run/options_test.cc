/*
 * Feeds argument lists to parse_options and compares the Options it returns field by field,
 * without starting the program or touching a file. A table of cases covers the request, the check
 * and quiet flags, the report name and the details of a refusal; a second test covers the
 * nameless-comments flag, which the table does not compare. Cases share no state, since each call
 * builds its Options afresh, so rows may be added in any order.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <vector>

namespace run {
namespace {

using Request = Options::Request;
using Refusal = Options::Refusal;
constexpr Refusal kUnknown = Refusal::kUnknown;
constexpr Refusal kMissing = Refusal::kMissingValue;
constexpr Refusal kUnwanted = Refusal::kUnwantedValue;

// A rejected row also states what was read before the refusal, because the parser hands back the
// options gathered so far: "-q --report" is refused with quiet already true, and a second --report
// leaves the first one's "a" in place.
TEST(OptionsTest, ReadsTheArgumentsInOrder) {
  struct Case {
    std::vector<const char*> args;
    Request request;
    bool check;
    bool quiet;
    // The whole argument as typed for an unknown option or an unwanted value ("--reports=r.txt"),
    // but only the part before '=' for a missing value or a repeat ("--report=" gives "--report").
    // An empty argument is refused with "" here too, so only request and refusal tell it from an
    // accepted row.
    const char* rejected;
    // From here on members have defaults and a row may stop early. Rows are filled by position, so
    // one that names a refusal must spell out the report before it, even as "".
    const char* report = "";
    Refusal refusal = Refusal::kNone;
    // "--cehck" is one swap from --check, and "--nameless" counts as near only because it starts
    // the full name, being nine letters short of it. "--c" gets no hint, as names of three
    // characters or fewer are not matched, while "--ch" does.
    const char* meant = "";
  } cases[] = {
      {{}, Request::kConvert, false, false, ""},
      {{"--report", "r.txt", "-q"}, Request::kConvert, false, true, "", "r.txt"},
      {{"--report", "-"}, Request::kConvert, false, false, "", "-"},
      {{"--report", "--help"}, Request::kRejected, false, false, "--report", "", kMissing},
      {{"--report", "--check"}, Request::kRejected, false, false, "--report", "", kMissing},
      {{"--report", "-q"}, Request::kRejected, false, false, "--report", "", kMissing},
      {{"-q", "--report"}, Request::kRejected, false, true, "--report", "", kMissing},
      {{"--report", ""}, Request::kRejected, false, false, "--report", "", kMissing},
      // The value joined by '=', as GNU tools take it; given so, it is the value whatever
      // it looks like.
      {{"--report=r.txt", "-q"}, Request::kConvert, false, true, "", "r.txt"},
      {{"--report=-"}, Request::kConvert, false, false, "", "-"},
      {{"--report=-q"}, Request::kConvert, false, false, "", "-q"},
      {{"--report=a=b"}, Request::kConvert, false, false, "", "a=b"},
      {{"--report="}, Request::kRejected, false, false, "--report", "", kMissing},
      {{"-q"}, Request::kConvert, false, true, ""},
      {{"-h"}, Request::kHelp, false, false, ""},
      {{"--help"}, Request::kHelp, false, false, ""},
      {{"/?"}, Request::kHelp, false, false, ""},
      {{"--version"}, Request::kVersion, false, false, ""},
      {{"-q", "--help"}, Request::kHelp, false, true, ""},
      {{"--check"}, Request::kConvert, true, false, ""},
      {{"--check", "--quiet"}, Request::kConvert, true, true, ""},
      {{"--check", "--report", "r.txt"}, Request::kConvert, true, false, "", "r.txt"},
      // An option given twice, by either of its names, is refused: of two reports one
      // would be dropped unseen.
      {{"--report", "a", "--report", "b"},
       Request::kRejected,
       false,
       false,
       "--report",
       "a",
       Refusal::kRepeated,
       "--report"},
      {{"--report=a", "--report", "b"},
       Request::kRejected,
       false,
       false,
       "--report",
       "a",
       Refusal::kRepeated,
       "--report"},
      {{"--quiet", "-q"}, Request::kRejected, false, true, "-q", "", Refusal::kRepeated, "--quiet"},
      {{"-q", "--check", "--check"},
       Request::kRejected,
       true,
       true,
       "--check",
       "",
       Refusal::kRepeated,
       "--check"},
      // The first request or argument not understood decides; the rest are not read.
      {{"--version", "--bogus"}, Request::kVersion, false, false, ""},
      {{"--help", "--version"}, Request::kHelp, false, false, ""},
      {{"--help", "--help"}, Request::kHelp, false, false, ""},
      {{"D:\\RA", "--help"}, Request::kRejected, false, false, "D:\\RA", "", kUnknown},
      // Near misses, abbreviations, joined short options and stray words are refused; a
      // long one near a known option names it.
      {{"--dry-run"}, Request::kRejected, false, false, "--dry-run", "", kUnknown},
      {{"--chek"}, Request::kRejected, false, false, "--chek", "", kUnknown, "--check"},
      {{"--cehck"}, Request::kRejected, false, false, "--cehck", "", kUnknown, "--check"},
      {{"--quie"}, Request::kRejected, false, false, "--quie", "", kUnknown, "--quiet"},
      {{"--QUIET"}, Request::kRejected, false, false, "--QUIET", "", kUnknown, "--quiet"},
      {{"--reports=r.txt"},
       Request::kRejected,
       false,
       false,
       "--reports=r.txt",
       "",
       kUnknown,
       "--report"},
      {{"--versions"}, Request::kRejected, false, false, "--versions", "", kUnknown, "--version"},
      {{"--nameless"},
       Request::kRejected,
       false,
       false,
       "--nameless",
       "",
       kUnknown,
       "--nameless-comments"},
      {{"--ch"}, Request::kRejected, false, false, "--ch", "", kUnknown, "--check"},
      {{"--c"}, Request::kRejected, false, false, "--c", "", kUnknown},
      {{"--check=yes"}, Request::kRejected, false, false, "--check=yes", "", kUnwanted, "--check"},
      {{"--quiet=yes"}, Request::kRejected, false, false, "--quiet=yes", "", kUnwanted, "--quiet"},
      {{"--help=x"}, Request::kRejected, false, false, "--help=x", "", kUnwanted, "--help"},
      {{"-n"}, Request::kRejected, false, false, "-n", "", kUnknown},
      {{"-qh"}, Request::kRejected, false, false, "-qh", "", kUnknown},
      {{"-c"}, Request::kRejected, false, false, "-c", "", kUnknown},
      {{"-q=1"}, Request::kRejected, false, false, "-q=1", "", kUnknown},
      {{"-"}, Request::kRejected, false, false, "-", "", kUnknown},
      {{"--"}, Request::kRejected, false, false, "--", "", kUnknown},
      {{""}, Request::kRejected, false, false, "", "", kUnknown},
      {{"-q", "help"}, Request::kRejected, false, true, "help", "", kUnknown},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The quotes keep an empty argument visible, as ''.
    for (const char* a : c.args) shown += std::string("'") + a + "' ";
    // The rows have no names and a failed EXPECT does not end the loop, so the trace is what tells
    // which row failed.
    SCOPED_TRACE(shown);
    const Options got = parse_options(c.args);
    EXPECT_EQ(got.request, c.request);
    EXPECT_EQ(got.check, c.check);
    EXPECT_EQ(got.quiet, c.quiet);
    EXPECT_EQ(got.rejected, c.rejected);
    EXPECT_EQ(got.report, c.report);
    EXPECT_EQ(got.refusal, c.refusal);
    EXPECT_EQ(got.meant, c.meant);
  }
}

TEST(OptionsTest, NamelessCommentsIsAFlagOfItsOwn) {
  // Taking a vector lets a call pass a braced list. It outlives the parse, and the Options
  // returned hold strings of their own, so nothing points into it afterwards.
  const auto parse = [](std::vector<const char*> args) {
    return parse_options(std::span<const char* const>(args.data(), args.size()));
  };
  EXPECT_FALSE(parse({}).nameless_comments);
  const Options both = parse({"--nameless-comments", "--report", "r.txt"});
  EXPECT_EQ(both.request, Request::kConvert);
  EXPECT_TRUE(both.nameless_comments);
  EXPECT_EQ(both.report, "r.txt");
  // Each is refused on a different ground: a value on a flag, an abbreviation, and other letter
  // case. Case is ignored only when looking for a hint, not when matching an option.
  for (const char* near_miss : {"--nameless-comments=yes", "--nameless", "--NAMELESS-COMMENTS"}) {
    EXPECT_EQ(parse({near_miss}).request, Request::kRejected) << near_miss;
  }
}

}  // namespace
}  // namespace run
