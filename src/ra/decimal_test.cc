/*
 * Checks both write_decimal overloads against std::to_string, comparing only the characters up to
 * the returned end pointer.
 */
#include "ra/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ra {
namespace {

TEST(DecimalTest, WritesEveryNumberOfDigits) {
  // Values on both sides of digit-count changes, such as 99 and 100.
  const uint32_t unsigned_cases[] = {0,        1,         9,         10,         99,
                                     100,      999,       1000,      65535,      99999,
                                     100000,   999999,    1000000,   9999999,    10000000,
                                     99999999, 100000000, 999999999, 1000000000, 4294967295u};
  // INT32_MIN has the magnitude 2147483648, which int32_t cannot hold.
  const int32_t signed_cases[] = {0, 7, -1, -10, 2147483647, INT32_MIN, -25536};
  const auto expect_written = [](auto v) {
    char out[16];
    EXPECT_EQ(std::string(out, write_decimal(out, v)), std::to_string(v));
  };
  for (uint32_t v : unsigned_cases) expect_written(v);
  for (int32_t v : signed_cases) expect_written(v);
}

}  // namespace
}  // namespace ra
