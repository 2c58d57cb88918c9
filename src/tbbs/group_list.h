#ifndef FBCONVERT_TBBS_GROUP_LIST_H_
#define FBCONVERT_TBBS_GROUP_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tbbs {

/// The path of a group's list file in c:\tbbs\files, in one buffer reused from group to
/// group. The base name is FGROUP followed by the group number with at least two digits,
/// FGROUP shortened so that the base name stays 8 characters: group 1 is FGROUP01.FAR,
/// 99 is FGROUP99.FAR, 100 is FGROU100.FAR, 1000 is FGRO1000.FAR. Every group number
/// thus has a list file of its own. The group phase and the area phase both name the
/// lists through this rule.
class GroupListPath {
 public:
  GroupListPath() : path_("c:\\tbbs\\files\\FGROUP00.FAR") {}

  /// Puts the list file of group `grp` (0 or more) into the path.
  void set(int64_t grp);

  /// The DOS path, e.g. c:\tbbs\files\FGROUP01.FAR.
  std::string_view path() const { return path_; }

  /// The file name with its extension, e.g. FGROUP01.FAR.
  std::string_view file_name() const { return std::string_view(path_).substr(kFolder.size()); }

 private:
  static constexpr std::string_view kFolder = "c:\\tbbs\\files\\";

  std::string path_;
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_GROUP_LIST_H_
