#include "tbbs/collapse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tbbs {
namespace {

struct Way {
  const char* name;
  void (*collapse)(const ra::RawDescription&, CollapsedText&);
};

std::vector<Way> ways() {
  std::vector<Way> all = {{"portable", collapse_portable}, {"chosen", collapse}};
#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
  all.push_back({"sse2", collapse_sse2});
#endif
#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
  if (avx2_available()) all.push_back({"avx2", collapse_avx2});
#endif
  return all;
}

// The spaces of `text` as the bits CollapsedText keeps.
std::vector<uint64_t> space_bits(const std::string& text) {
  std::vector<uint64_t> bits(sizeof CollapsedText::spaces / sizeof(uint64_t), 0);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') bits[i / 64] |= uint64_t{1} << (i % 64);
  }
  return bits;
}

TEST(CollapseTest, EveryWayBlanksBreaksAndDropsEverySecondSpace) {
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
  };
  for (const Way& way : ways()) {
    for (const Case& c : cases) {
      ra::RawDescription raw;
      for (size_t i = 0; i < sizeof raw.bytes; ++i) raw.bytes[i] = "  \n\0"[i % 4];  // stale
      raw.size = c.raw.size();
      c.raw.copy(raw.bytes, raw.size);
      CollapsedText out;
      way.collapse(raw, out);
      SCOPED_TRACE(std::string(way.name) + ": " + c.name);
      EXPECT_EQ(std::string(out.text, out.size), c.text);
      EXPECT_EQ(std::vector<uint64_t>(std::begin(out.spaces), std::end(out.spaces)),
                space_bits(c.text));
      EXPECT_EQ(out.cut, c.cut);
    }
  }
}

TEST(CollapseTest, EveryWayFindsTheNulsAndBreaksOfAField) {
  std::string bytes(64, 'a');
  bytes[0] = '\0';
  bytes[13] = '\n';
  bytes[40] = '\r';
  bytes[63] = '\0';
  const FieldBits want{(uint64_t{1} << 63) | 1, (uint64_t{1} << 40) | (uint64_t{1} << 13)};
  std::vector<FieldBits (*)(const char*)> all = {field_bits_portable, field_bits};
#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
  all.push_back(field_bits_sse2);
#endif
#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
  if (avx2_available()) all.push_back(field_bits_avx2);
#endif
  for (auto way : all) {
    const FieldBits got = way(bytes.data());
    EXPECT_EQ(got.nuls, want.nuls);
    EXPECT_EQ(got.breaks, want.breaks);
  }
}

}  // namespace
}  // namespace tbbs
