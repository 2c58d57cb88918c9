#include "tbbs/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tbbs {
namespace {

std::string utf8(std::string_view text) {
  std::string out = "[";  // appended to, not replaced
  append_cp437_as_utf8(out, text);
  return out;
}

TEST(Cp437Test, BytesAsTheCharactersOfADosScreen) {
  const struct {
    std::string_view cp437;
    std::string_view utf8;
  } cases[] = {
      {"GAMES.ZIP", "[GAMES.ZIP"},
      {"CAF\x82.ZIP", "[CAF\xC3\xA9.ZIP"},                        // é
      {"\xB3\xC4\xDA", "[\xE2\x94\x82\xE2\x94\x80\xE2\x94\x8C"},  // │─┌
      {"0.4\xE1", "[0.4\xC3\x9F"},                                // ß
      {"\x80\x9E\xFF", "[\xC3\x87\xE2\x82\xA7\xC2\xA0"},          // Ç ₧ and the no-break space
      {"\xE0\xE2\x9F", "[\xCE\xB1\xCE\x93\xC6\x92"},              // α Γ ƒ, two bytes each
      {std::string_view("a\0b\r\n\x1B\x7F~", 8), "[a\\x00b\\x0D\\x0A\\x1B\\x7F~"},
      {"", "["},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8(c.cp437), c.utf8) << c.cp437;
}

// Each byte of the upper half is one well-formed character of its own.
TEST(Cp437Test, UpperHalfIsOneDistinctCharacterEach) {
  std::set<std::string> seen;
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string out;
    append_cp437_as_utf8(out, std::string(1, static_cast<char>(b)));
    const auto lead = static_cast<unsigned char>(out[0]);
    const size_t length = lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    ASSERT_EQ(out.size(), length) << b;
    for (size_t i = 1; i < out.size(); ++i) {
      EXPECT_EQ(static_cast<unsigned char>(out[i]) & 0xC0, 0x80) << b;
    }
    EXPECT_TRUE(seen.insert(out).second) << b;
  }
}

}  // namespace
}  // namespace tbbs
