#ifndef FBCONVERT_HOST_FOLDER_FILES_H_
#define FBCONVERT_HOST_FOLDER_FILES_H_

#include <string>
#include <vector>

#include "host/io_error.h"

namespace host {

/// Lists the host folder `host_dir`: fills `names` (emptied first, its room kept) with
/// the names of everything in it but folders, in the order the system gives them. Reads
/// the folder only: no file in it is opened. Returns kMissing or kFailed, with `reason`
/// set to the system's words, when it cannot be listed; `names` is then empty.
FolderListing list_files(const std::string& host_dir, std::vector<std::string>& names,
                         std::string& reason);

}  // namespace host

#endif  // FBCONVERT_HOST_FOLDER_FILES_H_
