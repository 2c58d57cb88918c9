/*
 * Spells a group's list path into one reused buffer, so a view from path() or file_name() holds
 * only until the next set().
 */
#include "tbbs/group_list.h"

#include <charconv>

namespace tbbs {

void GroupListPath::set(int64_t grp) {
  constexpr std::string_view kBase = "FGROUP";
  constexpr size_t kBaseNameLength = 8;
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, grp).ptr;
  size_t count = static_cast<size_t>(end - digits);
  if (count < 2) {  // at least two digits, zero-padded
    digits[1] = digits[0];
    digits[0] = '0';
    count = 2;
  }
  // Nine digits leave no letters; without the test, 8 - 9 would wrap around in size_t.
  size_t letters = count < kBaseNameLength ? kBaseNameLength - count : 0;
  path_.assign(kFolder);
  path_.append(kBase.substr(0, letters < kBase.size() ? letters : kBase.size()));
  path_.append(digits, count);
  path_.append(".FAR");
}

}  // namespace tbbs
