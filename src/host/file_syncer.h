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
/// interrupt: the calling thread does, while it waits.
std::vector<SystemError> sync_files(const std::vector<const std::string*>& paths);

}  // namespace host

#endif  // FBCONVERT_HOST_FILE_SYNCER_H_
