#ifndef FBCONVERT_HOST_FILE_SYNCER_H_
#define FBCONVERT_HOST_FILE_SYNCER_H_

#include <string>
#include <vector>

#include "host/io_error.h"

namespace host {

/// Writes each of the closed files `paths` to the disk (sys::sync_data), from
/// several threads at once, so that the system commits them together and a thousand
/// cost about what one does; returns each file's error, in the order given. Only these
/// files are waited for, not what other programs have yet to write. The threads take no
/// interrupt: the calling thread does, while it waits. It returns once every file is
/// written, not once the threads are gone: they end on their own.
std::vector<SystemError> sync_files(const std::vector<const std::string*>& paths);

/// A folder whose entries are to be written to the disk: its host path, and the descriptor
/// the run reaches it by (sys::open_folder), -1 where it has none.
struct FolderToSync {
  const std::string* path = nullptr;
  int fd = -1;
};

/// Writes the entries of each folder of `folders` to the disk (through its descriptor,
/// wherever the folder is now, else by its path: sys::sync_folder), all at once as
/// sync_files() writes files; returns each folder's error, in the order given.
std::vector<SystemError> sync_folders(const std::vector<FolderToSync>& folders);

}  // namespace host

#endif  // FBCONVERT_HOST_FILE_SYNCER_H_
