#ifndef FBCONVERT_TBBS_AREA_FILES_H_
#define FBCONVERT_TBBS_AREA_FILES_H_

#include <string_view>

#include "host/input_file.h"
#include "host/text_output.h"
#include "tbbs/counters.h"

namespace tbbs {

/// The entry phase for one area: converts every complete header record of FILEBASEHDR
/// into lines of the area's listing DIRfile and of the all-files index ALLFILES, with the
/// descriptions from FILEBASETXT. Reads `counters.ac`, adds the listed entries to
/// `counters.fc`. Does not close the streams. The record, description and wrapped lines
/// live in one work area per thread, reused by every entry and every call, so an entry
/// costs no allocation. Throws host::IoError.
void convert_area_files(host::InputFile& FILEBASEHDR, host::InputFile& FILEBASETXT,
                        host::TextOutput& DIRfile, host::TextOutput& ALLFILES,
                        std::string_view filepath, Counters& counters);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREA_FILES_H_
