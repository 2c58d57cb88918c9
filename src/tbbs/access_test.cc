/*
 * Compares whole clauses from access_text(), apostrophes included, with expected text in two
 * tables. The first varies the four flag bytes at level 10, and the second varies the level with
 * no flag set, so a failure points at one half of the clause.
 */
#include "tbbs/access.h"

#include <gtest/gtest.h>

#include <string>

namespace tbbs {
namespace {

ra::FILES area(uint16_t security, ra::FlagType flags = {}) {
  ra::FILES files;
  files.security = security;
  files.flags = flags;
  return files;
}

// Characters count from 0 after "A1=". In {0x88, 0x20, 0x01, 0x00}, 0x08 and 0x80 mark 3 and 5,
// 0x20 marks 4 and 0x01 marks 2.
TEST(AccessTextTest, EachTestedFlagBitMarksItsCharacter) {
  struct Case {
    ra::FlagType flags;
    std::string clause;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x00}, "'A1=-------- P>=10'"},
      {{0x00, 0x00, 0x01, 0x00}, "'A1=--X----- P>=10'"},
      {{0x08, 0x00, 0x00, 0x00}, "'A1=---X---- P>=10'"},
      {{0x00, 0x20, 0x00, 0x00}, "'A1=----X--- P>=10'"},
      {{0x80, 0x00, 0x00, 0x00}, "'A1=-----X-- P>=10'"},
      {{0x88, 0x20, 0x01, 0x00}, "'A1=--XXXX-- P>=10'"},
      // Every other bit is not looked at.
      {{0x77, 0xDF, 0xFE, 0xFF}, "'A1=-------- P>=10'"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "'A1=--XXXX-- P>=10'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(access_text(area(10, c.flags)).view(), c.clause)
        << int{c.flags[0]} << " " << int{c.flags[1]} << " " << int{c.flags[2]};
  }
}

// 255 stays but 256 becomes 254. From 32768 up, a signed 16-bit reading would be negative and
// escape that limit.
TEST(AccessTextTest, LevelIsUnsignedAndHeldBelowTheTop) {
  struct Case {
    uint16_t security;
    std::string clause;
  } cases[] = {
      {0, "'A1=-------- P>=0'"},       {1, "'A1=-------- P>=1'"},
      {255, "'A1=-------- P>=255'"},   {256, "'A1=-------- P>=254'"},
      {300, "'A1=-------- P>=254'"},   {32768, "'A1=-------- P>=254'"},
      {40000, "'A1=-------- P>=254'"}, {65535, "'A1=-------- P>=254'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(access_text(area(c.security)).view(), c.clause) << c.security;
  }
}

}  // namespace
}  // namespace tbbs
