#ifndef FBCONVERT_TBBS_CONVERSION_H_
#define FBCONVERT_TBBS_CONVERSION_H_

#include <string>

#include "host/console.h"
#include "host/disk.h"
#include "host/input_file.h"
#include "host/text_output.h"
#include "tbbs/counters.h"

namespace tbbs {

/// The run-wide values the phases share, owned by the run from its start to its end:
/// where the files are and the console, the file base's folder, the run-wide streams
/// and the counters.
struct Conversion {
  Conversion(host::Disk& disk, host::Console& console) : disk(disk), console(console) {}

  host::Disk& disk;           ///< every file is opened through its drive mapping
  host::Console& console;     ///< the progress lines
  std::string filebasepath;   ///< RA + "\filebase": the area phase adds the per-area names
  host::InputFile FILESRA;    ///< files.ra, read by the area phase
  host::TextOutput FARfile;   ///< c:\tbbs\files\files.far: the area lines
  host::TextOutput ALLFILES;  ///< allfiles.txt: the all-files index
  Counters counters;          ///< an, ac and fc
  /// Nameless entries with a description become comment lines of their listings.
  bool nameless_comments = false;
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_CONVERSION_H_
