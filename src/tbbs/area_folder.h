#ifndef FBCONVERT_TBBS_AREA_FOLDER_H_
#define FBCONVERT_TBBS_AREA_FOLDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/paths.h"

namespace tbbs {

/// The files of one area's folder, to be matched with the names of the area's entries:
/// which entries name a file that is not there, and which files no entry names. A name
/// finds the file of exactly that name, else the first in byte order that matches it
/// ignoring ASCII case, as DOS names are looked up everywhere in the run. The folder is
/// listed, never a file in it opened. The names are kept in a hash table by their
/// lower-case form, so that listing a folder and finding a name cost a few hundred
/// instructions a file, and the tables are reused from area to area.
class AreaFolder {
 public:
  /// Lists the host folder `host_dir` (see host::list_files) and forgets the last one.
  host::FolderListing list(const std::string& host_dir, std::string& reason);

  /// Returns whether `name`, an entry's file name, finds a file of the folder listed, and
  /// notes that file as named.
  bool find(std::string_view name);

  /// Calls `visit` with each file that no name given to find() has found, in byte order.
  template <typename Visit>
  void for_each_unnamed(Visit visit) {
    unnamed_.clear();
    for (uint32_t i = 0; i < names_.size(); ++i) {
      if (!named_[i]) unnamed_.push_back(i);
    }
    sort_unnamed();
    for (uint32_t i : unnamed_) visit(std::string_view(names_[i]));
  }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  void sort_unnamed();
  // Returns the slot of `folded` in slots_: the one holding a name that folds to it, or
  // the empty one where it would go.
  size_t slot_of(std::string_view folded, uint64_t hash) const;

  std::vector<std::string> names_;   // as the system lists them
  std::vector<std::string> folded_;  // names_ in lower case
  std::vector<uint64_t> hashes_;     // of folded_
  std::vector<uint32_t> slots_;      // open addressing: the first name of each folding
  std::vector<uint32_t> same_fold_;  // per name, the next name that folds alike
  std::vector<uint8_t> named_;       // per name: found by some entry
  std::vector<uint32_t> unnamed_;    // scratch of for_each_unnamed
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREA_FOLDER_H_
