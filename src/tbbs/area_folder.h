#ifndef FBCONVERT_TBBS_AREA_FOLDER_H_
#define FBCONVERT_TBBS_AREA_FOLDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/folder_files.h"

namespace tbbs {

/// The files of one area's folder, to be matched with the names of the area's entries:
/// which entries name a file that is not there, and which files no entry names. A name
/// finds the file of exactly that name, else the first in byte order that matches it
/// ignoring ASCII case, as DOS names are looked up everywhere in the run. The folder is
/// listed, never a file in it opened; the lists are kept and reused from area to area.
class AreaFolder {
 public:
  /// Lists the host folder `host_dir` (see host::list_files) and forgets the last one.
  host::FolderListing list(const std::string& host_dir, std::string& reason);

  /// Returns whether `name`, an entry's file name, finds a file of the folder listed, and
  /// notes that file as named.
  bool find(std::string_view name);

  /// Returns the files that no name given to find() has found, in byte order, each once.
  template <typename Visit>
  void for_each_unnamed(Visit visit) const {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (!named_[i]) visit(std::string_view(names_[i]));
    }
  }

 private:
  std::vector<std::string> names_;   // in byte order
  std::vector<uint32_t> by_folded_;  // indexes of names_, sorted by their lower-case forms
  std::vector<uint8_t> named_;       // per name: found by some entry
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREA_FOLDER_H_
