#ifndef FBCONVERT_TBBS_CONVERSION_H_
#define FBCONVERT_TBBS_CONVERSION_H_

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/console.h"
#include "host/disk.h"
#include "host/input_file.h"
#include "host/text_output.h"
#include "ra/records.h"
#include "tbbs/counters.h"
#include "tbbs/file_names.h"

namespace tbbs {

/// Entries in a stretch of a big area that one thread converts at a time.
inline constexpr uint64_t kUnitEntries = 2048;

/// How the entries of the areas are converted (entry_pipeline.h).
struct EntryWork {
  size_t workers = 0;                    ///< threads besides the run's own; 0: its own alone
  uint64_t unit_entries = kUnitEntries;  ///< the entries of a stretch of an area
};

/// The records of files.ra the area phase reads, one per area number: the file's window.
inline constexpr size_t kFilesRaWindow = static_cast<size_t>(kAreaNumbers) * ra::kFilesSize;

/// The run-wide values the phases share, owned by the run from its start to its end:
/// where the files are and the console, the file base's folder, the run-wide streams
/// and the counters.
struct Conversion {
  Conversion(host::Disk& disk, host::Console& console) : disk(disk), console(console) {}

  host::Disk& disk;          ///< every file is opened through its drive mapping
  host::Console& console;    ///< the progress lines
  std::string filebasepath;  ///< RA + "\filebase": the area phase adds the per-area names
  /// files.ra, read by the area phase. Its window holds every record the run reads, so
  /// that the file is read once, whatever the run looks at in it before the area phase.
  host::InputFile FILESRA{kFilesRaWindow};
  host::TextOutput FARfile;   ///< c:\tbbs\files\files.far: the area lines
  host::TextOutput ALLFILES;  ///< allfiles.txt: the all-files index
  Counters counters;          ///< an, ac and fc
  /// Nameless entries with a description become comment lines of their listings.
  bool nameless_comments = false;
  /// The area lines earlier runs wrote into a group list appended to are replaced, not
  /// added again (see prune.h).
  bool prune = false;
  /// How the entries are converted; a run with an observer converts them on its own thread.
  EntryWork work;

  /// The areas converted, by number: the run writes their listings.
  std::bitset<kAreaNumbers + 1> converted;
  /// Group lists appended to, made before this run, that held area lines of areas the run
  /// converts: left out with `prune`, else added again.
  int64_t lists_repeated = 0;

  /// Opens the output `dos_path` anew into `out`, through the drive mapping; stops the run
  /// with "Error opening new file DOS_PATH" when it cannot. A failed open that
  /// `try_again(result)` says may now succeed (files closed meanwhile) is tried once more.
  template <class TryAgain>
  void create_output(std::string_view dos_path, host::TextOutput& out, TryAgain try_again) {
    host::OpenResult opened = disk.open_output(dos_path, host::TextOutput::Mode::kCreate, out);
    if (!opened.ok && try_again(opened)) {
      opened = disk.open_output(dos_path, host::TextOutput::Mode::kCreate, out);
    }
    if (!opened.ok) host::fail("Error opening new file " + std::string(dos_path) + "\n", opened);
  }
  void create_output(std::string_view dos_path, host::TextOutput& out) {
    create_output(dos_path, out, [](const host::OpenResult&) { return false; });
  }

  /// Notes that the run writes the list file of group `grp`.
  void note_group_list(int64_t grp) {
    const size_t at = static_cast<size_t>(grp);
    if (at >= group_lists_.size()) group_lists_.resize(at + 1);
    group_lists_[at] = true;
  }
  /// Returns whether the run writes the list file of group `grp` (so far).
  bool writes_group_list(int64_t grp) const {
    return static_cast<size_t>(grp) < group_lists_.size() && group_lists_[static_cast<size_t>(grp)];
  }

 private:
  std::vector<bool> group_lists_;
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_CONVERSION_H_
