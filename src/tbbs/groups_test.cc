/*
 * Takes one GroupListPath through rising group numbers and back to a small one, so the spelling
 * and the reuse of its buffer are checked together.
 */
#include "tbbs/group_list.h"

#include <gtest/gtest.h>

#include <string>

namespace tbbs {
namespace {

TEST(GroupListPathTest, BaseNameIsEightCharactersForEveryGroupNumber) {
  struct Case {
    int64_t grp;
    std::string file_name;
  } cases[] = {
      {1, "FGROUP01.FAR"},        {9, "FGROUP09.FAR"},          {10, "FGROUP10.FAR"},
      {99, "FGROUP99.FAR"},       {100, "FGROU100.FAR"},        {123, "FGROU123.FAR"},
      {255, "FGROU255.FAR"},      {1000, "FGRO1000.FAR"},       {65536, "FGR65536.FAR"},
      {12345678, "12345678.FAR"}, {123456789, "123456789.FAR"},
  };
  GroupListPath path;
  // A new object already holds a complete path, that of group 0, before any set().
  EXPECT_EQ(path.path(), "c:\\tbbs\\files\\FGROUP00.FAR");
  for (const Case& c : cases) {
    path.set(c.grp);
    // A failed EXPECT_EQ lets the loop go on, so the group number is printed to tell the cases
    // apart.
    EXPECT_EQ(path.file_name(), c.file_name) << c.grp;
    EXPECT_EQ(path.path(), "c:\\tbbs\\files\\" + c.file_name) << c.grp;
  }
  // A shorter name after a longer one leaves nothing of the longer behind.
  path.set(3);
  EXPECT_EQ(path.path(), "c:\\tbbs\\files\\FGROUP03.FAR");
}

}  // namespace
}  // namespace tbbs
