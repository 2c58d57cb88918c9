#include "tbbs/old_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace tbbs {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

// A listing as an earlier run wrote it, then edited by hand: a comment, an entry saved
// with LF line ends, a name listed twice, a line that is no entry, and a last line
// without a line end.
const std::string kOne = "C:\\FILES\\ONE.ZIP  10  01-02-03  First\r\n!>  more words\r\n";
const std::string kListing = "; the board's files\r\n" + kOne +
                             "C:\\FILES\\two.zip  20  01-02-03  Second\n!>  its more\n"
                             "C:\\FILES\\ONE.ZIP  99  01-02-03  Again\r\n"
                             "NOSLASH.ZIP  1  01-01-01  no path\r\n"
                             "C:\\FILES\\GONE.ZIP  5  01-01-01  Gone\r\n"
                             "C:\\FILES\\WORDS.ZIP  3  01-01-01  Old words\r\n"
                             "C:\\FILES\\ALSO.ZIP  5  01-01-01  Also gone\r\n"
                             "C:\\FILES\\LAST.ZIP  7  01-01-01  Last";

// Each entry of a new listing is matched by name ignoring case, whatever the size of
// the chunks the old one is read in: an entry split between two chunks is the same.
TEST(OldListingTest, MatchesEntriesReadInAnyChunks) {
  TempDir tmp;
  write_file(tmp / "1.dir", kListing);
  for (const size_t chunk : {size_t{1}, size_t{5}, size_t{64}, size_t{64 * 1024}}) {
    SCOPED_TRACE(chunk);
    host::InputFile file;
    std::string reason;
    ASSERT_TRUE(file.open(tmp / "1.dir", "1.DIR", reason)) << reason;
    OldListing old;
    old.read(file, chunk);
    using Match = OldListing::Match;
    EXPECT_EQ(old.match("ONE.ZIP", "10", "01-02-03", kOne), Match::kSame);
    EXPECT_EQ(old.match("TWO.ZIP", "20", "01-02-03",
                        "C:\\FILES\\two.zip  20  01-02-03  Second\r\n!>  its more\r\n"),
              Match::kLineEnds);
    EXPECT_EQ(old.match("WORDS.ZIP", "3", "01-01-01", "C:\\FILES\\WORDS.ZIP  3  01-01-01  New\r\n"),
              Match::kText);
    EXPECT_EQ(old.match("LAST.ZIP", "8", "01-01-01", "C:\\FILES\\LAST.ZIP  8  01-01-01  Last\r\n"),
              Match::kSizeDate);
    EXPECT_EQ(old.match("NOSLASH.ZIP", "1", "01-01-01", "C:\\NOSLASH.ZIP  1  01-01-01  x\r\n"),
              Match::kAdded);
    EXPECT_EQ(old.match("NEW.ZIP", "1", "01-01-01", "C:\\FILES\\NEW.ZIP  1  01-01-01  New\r\n"),
              Match::kAdded);
    std::vector<std::string> unmatched;
    old.for_each_unmatched([&](std::string_view name) { unmatched.emplace_back(name); });
    EXPECT_EQ(unmatched, (std::vector<std::string>{"ALSO.ZIP", "GONE.ZIP"}));
  }
}

}  // namespace
}  // namespace tbbs
