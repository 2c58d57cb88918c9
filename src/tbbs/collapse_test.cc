/*
 * Runs one table of raw descriptions and one 64-byte field through each way of collapsing text and
 * finding NULs and line breaks, so that the ways must agree on the same expected bytes and bits.
 * The rows of kWays become the parameters of CollapseTest, whose SetUp skips a row before its
 * functions are called if the build or processor lacks it. Expected space bits are recomputed one
 * character at a time by space_bits, independently of the code under test. A separate test checks
 * how a setting's name is turned into a way.
 */
#include "tbbs/collapse.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tbbs {
namespace {

// One way of collapsing and finding field bits; the functions are null where the build
// lacks the way.
struct Way {
  const char* name;
  // Asked of way_available() before the row runs; the "chosen" row's value is not consulted, since
  // SetUp exempts collapse() itself.
  CollapseWay way;
  void (*collapse)(const ra::RawDescription&, CollapsedText&);
  FieldBits (*field_bits)(const char*);
};

// The avx512 row pairs its own collapse with the AVX2 field_bits, which its processor check also
// covers.
const Way kWays[] = {
    {"portable", CollapseWay::kPortable, collapse_portable, field_bits_portable},
#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
    {"sse2", CollapseWay::kSse2, collapse_sse2, field_bits_sse2},
#else
    {"sse2", CollapseWay::kSse2, nullptr, nullptr},
#endif
#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
    {"avx2", CollapseWay::kAvx2, collapse_avx2, field_bits_avx2},
#else
    {"avx2", CollapseWay::kAvx2, nullptr, nullptr},
#endif
#if defined(FBCONVERT_HAVE_AVX512_COLLAPSE)
    {"avx512", CollapseWay::kAvx512, collapse_avx512, field_bits_avx2},
#else
    {"avx512", CollapseWay::kAvx512, nullptr, nullptr},
#endif
    {"chosen", CollapseWay::kPortable, collapse, field_bits},
};

// Test names and messages show a way by its name.
void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

// Each test runs on every way; one this build or processor lacks is skipped.
class CollapseTest : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override {
    const Way& w = GetParam();
    // A skip here returns from SetUp and keeps the test body from running, so the null pointers
    // are never called.
    if (w.collapse == nullptr) GTEST_SKIP() << "this build has no " << w.name << " way";
    if (w.collapse != collapse && !way_available(w.way))
      GTEST_SKIP() << "this processor has no " << w.name << " instructions";
  }
};

INSTANTIATE_TEST_SUITE_P(Ways, CollapseTest, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) {
                           // GoogleTest needs these names unique and made of letters, digits or
                           // underscores, so a new row's name must be too.
                           return std::string(info.param.name);
                         });

// The spaces of `text` as the bits CollapsedText keeps.
std::vector<uint64_t> space_bits(const std::string& text) {
  // Sized as the whole array, spare word included, so that the comparison also demands zero bits
  // past the text.
  std::vector<uint64_t> bits(sizeof CollapsedText::spaces / sizeof(uint64_t), 0);
  for (size_t i = 0; i < text.size(); ++i) {
    // A space at position 64, for example, is bit 0 of word 1.
    if (text[i] == ' ') bits[i / 64] |= uint64_t{1} << (i % 64);
  }
  return bits;
}

// Runs are placed around position 64 because the pairing must carry over a block's edge: after 63
// letters, four spaces lie at 63 to 66 and must still give two.
TEST_P(CollapseTest, BlanksBreaksAndDropsEverySecondSpace) {
  const std::string x63(63, 'x');
  struct Case {
    std::string name;
    std::string raw;  // the bytes fetched, at most 513
    std::string text;
    bool cut;
  } cases[] = {
      {"empty", "", "", false},
      {"pairs, threes, fours and fives", "a  b   c    d     e", "a b  c  d   e", false},
      {"line breaks become spaces first", "a\r\nb\rc\n\nd", "a b c d", false},
      {"ends at a NUL", std::string("ab  c\0  d", 9), "ab c", false},
      {"a run across two blocks", x63 + "    y", x63 + "  y", false},
      {"an odd run ending a block", x63.substr(0, 61) + "   y", x63.substr(0, 61) + "  y", false},
      {"a pair split by the block edge", x63 + "  y", x63 + " y", false},
      {"a NUL in the second block", x63 + "  " + std::string("z\0zz", 4), x63 + " z", false},
      {"512 bytes and a NUL", std::string(512, 'q') + '\0', std::string(512, 'q'), false},
      {"cut after 512", std::string(513, 'q'), std::string(512, 'q'), true},
      {"all spaces", std::string(513, ' '), std::string(256, ' '), true},
      {"code page 437 bytes are text", "a\x80\x8a\x8d\xa0\xa0 b\xff  c",
       "a\x80\x8a\x8d\xa0\xa0 b\xff c", false},
  };
  for (const Case& c : cases) {
    ra::RawDescription raw;
    // A way that took bytes past raw.size for text would find spaces and breaks here, and its
    // result would differ.
    for (size_t i = 0; i < sizeof raw.bytes; ++i) raw.bytes[i] = "  \n\0"[i % 4];  // stale
    raw.size = c.raw.size();
    c.raw.copy(raw.bytes, raw.size);
    CollapsedText out;
    GetParam().collapse(raw, out);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(out.text, out.size), c.text);
    EXPECT_EQ(std::vector<uint64_t>(std::begin(out.spaces), std::end(out.spaces)),
              space_bits(c.text));
    EXPECT_EQ(out.cut, c.cut);
  }
}

TEST_P(CollapseTest, FindsTheNulsAndBreaksOfAField) {
  std::string bytes(64, 'a');
  bytes[0] = '\0';
  bytes[13] = '\n';
  bytes[40] = '\r';
  bytes[63] = '\0';
  // These are NUL, LF and CR with the high bit set: a way that ignored that bit would wrongly
  // report positions 20 to 22.
  bytes.replace(20, 3, "\x80\x8a\x8d");  // code page 437 letters, neither NULs nor breaks
  const FieldBits want{(uint64_t{1} << 63) | 1, (uint64_t{1} << 40) | (uint64_t{1} << 13)};
  const FieldBits got = GetParam().field_bits(bytes.data());
  EXPECT_EQ(got.nuls, want.nuls);
  EXPECT_EQ(got.breaks, want.breaks);
}

TEST(CollapseWayTest, TheSettingNamesAWayWhereItIsAvailable) {
  // Asked from the widest down, as the first available way must win.
  const CollapseWay widest = way_available(CollapseWay::kAvx512) ? CollapseWay::kAvx512
                             : way_available(CollapseWay::kAvx2) ? CollapseWay::kAvx2
                             : way_available(CollapseWay::kSse2) ? CollapseWay::kSse2
                                                                 : CollapseWay::kPortable;
  EXPECT_EQ(choose_way(nullptr), widest);
  EXPECT_EQ(choose_way(""), widest);
  EXPECT_EQ(choose_way("vector"), widest);
  EXPECT_EQ(choose_way("portable"), CollapseWay::kPortable);
  for (const auto& [name, way] :
       {std::pair{"sse2", CollapseWay::kSse2}, std::pair{"avx2", CollapseWay::kAvx2},
        std::pair{"avx512", CollapseWay::kAvx512}}) {
    EXPECT_EQ(choose_way(name), way_available(way) ? way : widest) << name;
  }
}

}  // namespace
}  // namespace tbbs
