#ifndef FBCONVERT_TBBS_AREA_FILES_H_
#define FBCONVERT_TBBS_AREA_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/input_file.h"
#include "host/text_output.h"
#include "ra/record_io.h"
#include "tbbs/counters.h"
#include "tbbs/wrap.h"

namespace tbbs {

/// Why an entry got no entry line: an attribute (ra::attrib), a size of 0 or less, or no
/// name. An entry with several of the attributes counts under the first of them in this
/// order.
enum class Reason : uint8_t {
  kDeleted,
  kUnlisted,
  kNotAvailable,
  kOffline,
  kLocked,
  kSize,
  kNameless
};
inline constexpr size_t kReasons = 7;

/// What became of one file entry of an area, as told to an EntryObserver.
struct EntryFacts {
  enum class Kind : uint8_t {
    kListed,   ///< an index line and an entry line with its continuation lines
    kIndexed,  ///< an index line only
    kComment,  ///< a comment line only
    kDropped,  ///< nothing
  };
  Kind kind = Kind::kDropped;
  /// Why it got no entry line (kIndexed, kComment, kDropped).
  Reason reason = Reason::kNameless;
  const uint8_t* record = nullptr;  ///< the entry's 194 header bytes
  /// The description as fetched (kListed, kIndexed, kComment, and a nameless kDropped
  /// entry; null otherwise). Its
  /// text: ra::description_text; whether it was cut at 512 bytes: ra::description_cut.
  const ra::RawDescription* description = nullptr;
  WrapFacts wrap;  ///< kListed: the lines cut at the limit and the words cut
  /// kListed: the entry line and its continuation lines as stored in the listing, each
  /// with its CR LF; kComment: its comment lines so; valid until the next entry.
  std::string_view lines;
};

/// Told of every entry the entry phase reads, once it has been written.
class EntryObserver {
 public:
  virtual ~EntryObserver() = default;
  virtual void entry(const EntryFacts& facts) = 0;
};

/// The entry phase for one area: converts every complete header record of FILEBASEHDR
/// into lines of the area's listing DIRfile and of the all-files index ALLFILES, with the
/// descriptions from FILEBASETXT, under the area path `filepath` (at most 40 characters,
/// the capacity of the area record's field, are used). Reads `counters.ac`, adds the
/// listed entries to `counters.fc`, and tells `observer`, when given, of each entry. Does
/// not close the streams. With `nameless_comments`, each entry without a name whose
/// description is not empty becomes comment lines of the listing, as real bases mean it,
/// one ";" line per line of the description (CR LF, LF or CR ending each);
/// otherwise such entries are dropped. The description and its collapsed text live in one
/// work area per thread, reused by every entry and every call, and the lines are written
/// straight into the outputs' buffers, so an entry costs no allocation. Throws
/// host::IoError.
void convert_area_files(host::InputFile& FILEBASEHDR, host::InputFile& FILEBASETXT,
                        host::TextOutput& DIRfile, host::TextOutput& ALLFILES,
                        std::string_view filepath, Counters& counters,
                        EntryObserver* observer = nullptr, bool nameless_comments = false);

/// As many entries as a header file holds, for convert_entries.
inline constexpr uint64_t kAllEntries = UINT64_MAX;

/// The entry phase for a stretch of an area: converts the complete header records of
/// FILEBASEHDR from its current position on, at most `count` of them, as
/// convert_area_files does, with `ac` the area's ordinal in the index lines and the listed
/// entries added to `fc`. Each stretch stands alone (a header record names its
/// description's place), so the stretches of one area may be converted apart and their
/// lines joined in order. Returns true when the header file ended before `count` records.
/// Throws host::IoError.
bool convert_entries(host::InputFile& FILEBASEHDR, host::InputFile& FILEBASETXT,
                     host::TextOutput& DIRfile, host::TextOutput& ALLFILES,
                     std::string_view filepath, int64_t ac, int64_t& fc, uint64_t count,
                     EntryObserver* observer = nullptr, bool nameless_comments = false);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREA_FILES_H_
