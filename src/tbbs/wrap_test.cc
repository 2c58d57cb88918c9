/*
 * Checks the wrap of descriptions by both of its ways out. The first two tests go through
 * wrap_description and compare the lines themselves; the last collapses each text and calls
 * write_wrapped, comparing the facts it reports but not the bytes it writes. The helpers build
 * words of known length, so that breaks fall on chosen columns.
 */
#include "tbbs/wrap.h"

#include "tbbs/wrap_for_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tbbs {
namespace {

// Returns copies of the lines, because the views that `out` gives end with it, and checks on the
// way that each line keeps to 44 characters and is terminated.
std::vector<std::string> wrap(std::string_view text) {
  WrappedDescription out;
  wrap_description(text, out);
  std::vector<std::string> lines;
  for (int i = 0; i <= out.line; ++i) {
    std::string_view l = out[i];
    EXPECT_LE(l.size(), 44u);
    EXPECT_EQ(out.desc[static_cast<size_t>(i)][l.size()], '\0') << "line " << i;
    lines.emplace_back(l);
  }
  return lines;
}

// Counts up from `first` and starts over after 26 characters, not at 'z'. Character 43 of
// letters(50) is therefore 'r', and what follows a cut there is letters(7, 'r').
std::string letters(size_t n, char first = 'a') {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

// One letter, a space, 43 letters, a space, over and over, cut to 506 characters.
std::string alternating_pattern() {
  // A unit has 46 characters and fills two lines: the 43 letters after "x " reach column 44, so
  // the only break is column 1; the letters then break at their own space on column 43.
  std::string unit = "x " + letters(43) + " ";
  std::string s;
  while (s.size() < 506) s += unit;
  // Eleven whole units make 506 characters, enough for 22 lines, so the line limit is reached with
  // text left over.
  return s.substr(0, 506);
}

std::vector<std::string> alternating_lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) {
    lines.push_back("x");
    lines.push_back(letters(43));
  }
  return lines;
}

// The cases sit on the edges of the rule: runs of 2, 3, 4 and 5 spaces collapse pair by pair to 1,
// 2, 2 and 3; 44 characters stay whole while 45 are wrapped; a space on column 44 breaks the line,
// one on column 0 does not.
TEST(WrapDescriptionTest, CollapsesSpacesAndWrapsAtTheLastSpace) {
  const std::string s44 = letters(20) + " " + letters(10) + " " + letters(12);
  const std::string w45 = letters(45);
  const std::string w88 = letters(88);
  const std::string w100 = letters(100);
  const std::string tab = letters(30) + "\t" + letters(20);
  // 512 characters without a space are 11 lines of 44, which take 484, and a last one of 28.
  std::vector<std::string> z512(11, std::string(44, 'z'));
  z512.push_back(std::string(28, 'z'));
  struct Case {
    std::string name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {""}},
      {"short", "Hello world", {"Hello world"}},
      {"worked example",
       "Text editor, version 1.2, with documentation and the sample macro files for every "
       "supported printer",
       {"Text editor, version 1.2, with documentation", "and the sample macro files for every",
        "supported printer"}},
      {"collapse of 2, 3, 4 and 5 spaces", "w  a   b    c     d", {"w a  b  c   d"}},
      {"collapsed space pairs wrap as single spaces",
       letters(30) + "  " + letters(20),
       {letters(30), letters(20)}},
      {"a tab is no break point", tab, {tab.substr(0, 44), tab.substr(44)}},
      {"44 characters with spaces", s44, {s44}},
      {"44 characters without a space", letters(44), {letters(44)}},
      {"10, a space and 34", letters(10) + " " + letters(34), {letters(10), letters(34)}},
      {"space on column 44 ends the text", letters(44) + " ", {letters(44), ""}},
      {"space on column 44 inside the text",
       letters(44) + " " + letters(5),
       {letters(44), letters(5)}},
      {"space on column 0 is no break point",
       " " + letters(50),
       {" " + letters(43), letters(7, 'r')}},
      {"last of several spaces breaks", "ab cd " + letters(40), {"ab cd", letters(40)}},
      {"word of 45 cut hard", w45, {w45.substr(0, 44), w45.substr(44)}},
      {"word of 88 cut hard", w88, {w88.substr(0, 44), w88.substr(44)}},
      {"word of 100 cut hard", w100, {w100.substr(0, 44), w100.substr(44, 44), w100.substr(88)}},
      {"long word after a short one",
       "ab " + w100,
       {"ab", w100.substr(0, 44), w100.substr(44, 44), w100.substr(88)}},
      {"506-character pattern fills all 20 lines", alternating_pattern(), alternating_lines()},
      {"512 characters cut hard", std::string(512, 'z'), z512},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap(c.text), c.lines) << c.name;
}

TEST(WrapDescriptionTest, StopsAtTwentyLinesAndReusesItsLines) {
  // Twenty-one words of 23 characters, each on a line of its own, would need 21 lines.
  std::string text;
  // A word and its space take 24 characters, 504 in all, so the whole text is within the 512 used
  // and it is the line limit that drops the word of 'U'.
  for (int i = 0; i < 21; ++i) text += std::string(23, static_cast<char>('A' + i)) + " ";
  WrappedDescription out;
  wrap_description(text, out);
  ASSERT_EQ(out.line, 19);
  EXPECT_EQ(out[19], std::string(23, 'T'));

  // Only the first 512 characters count.
  wrap_description(std::string(512, 'z') + " tail", out);
  EXPECT_EQ(out.line, 11);
  EXPECT_EQ(out[11], std::string(28, 'z'));

  // The same object wrapped again holds only the new lines.
  wrap_description("Hello world", out);
  EXPECT_EQ(out.line, 0);
  EXPECT_EQ(out[0], "Hello world");
  EXPECT_EQ(out.length[1], 0u);
}

// In "one word cut twice" the 100 letters are cut on two lines running and count once; in "two
// words cut" a break at a space lies between the cuts, so both count. A twentieth line of 44 uses
// up its closing space too, which leaves nothing over.
TEST(WrapDescriptionTest, TellsWhatWasCut) {
  std::string twenty;  // twenty lines of 23 characters, nothing left
  for (int i = 0; i < 20; ++i) twenty += std::string(23, static_cast<char>('A' + i)) + " ";
  struct Case {
    std::string name;
    std::string text;
    int line;
    bool lines_cut;
    int words_cut;
  } cases[] = {
      {"short", "Hello world", 0, false, 0},
      {"twenty lines exactly", twenty, 19, false, 0},
      {"twenty-one lines", twenty + std::string(23, 'U'), 19, true, 0},
      {"a twentieth line of 44 and the space that ends the text",
       twenty.substr(0, 19 * 24) + std::string(44, 'T') + " ", 19, false, 0},
      {"one word cut twice", "ab " + letters(100), 3, false, 1},
      {"two words cut", letters(50) + " " + letters(50), 3, false, 2},
      {"cut at the limit", std::string(512, 'z'), 11, false, 1},
  };
  for (const Case& c : cases) {
    ra::RawDescription raw;
    raw.size = c.text.copy(raw.bytes, raw.kFetch);
    CollapsedText text;
    collapse(raw, text);
    // Each line is written with a copy of kLineCopy bytes whatever its length, so the buffer needs
    // room for the surplus as well as for the lines.
    char out[kWrappedRoom];
    WrapFacts facts;
    write_wrapped(text, out, facts);
    EXPECT_EQ(facts.line, c.line) << c.name;
    EXPECT_EQ(facts.lines_cut, c.lines_cut) << c.name;
    EXPECT_EQ(facts.words_cut, c.words_cut) << c.name;
  }
}

}  // namespace
}  // namespace tbbs
