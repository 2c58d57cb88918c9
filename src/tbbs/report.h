#ifndef FBCONVERT_TBBS_REPORT_H_
#define FBCONVERT_TBBS_REPORT_H_

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "host/folder_files.h"
#include "host/report_output.h"
#include "host/staging.h"
#include "ra/records.h"
#include "tbbs/area_files.h"
#include "tbbs/area_folder.h"
#include "tbbs/report_text.h"

namespace tbbs {

/// What the run found of the folder of the area being converted, the host folder of its
/// path.
struct FolderFacts {
  host::FolderListing listing = host::FolderListing::kMissing;  ///< kMissing for an empty path too
  std::string_view host_dir;    ///< the folder on the host; empty for an empty path
  std::string_view reason;      ///< kFailed: why it could not be listed
  AreaFolder* files = nullptr;  ///< kListed: its files, to be matched with the entries
};

/// The conversion report: what the run kept, hid, cut and changed, written line by line
/// in the order the run goes, as UTF-8 text: names from the file base are converted
/// from code page 437 (append_cp437_as_utf8). It is told facts only, never looks at a
/// file itself: the run tells it what the phases observe and what it probed on its
/// behalf. It keeps only counts, a few bits per area and group number, and the files of
/// the folder of the area being converted, so its memory does not grow with the file
/// base.
/// Every call may throw host::IoError when the report cannot be written.
class Report final {
 public:
  /// What the report counts for its totals, each a row of the totals in this order.
  enum class Total : uint8_t {
    kNotConverted,
    kPastEnd,
    kEmptyNameOrPath,
    kFlagsLost,
    kLevelLowered,
    kHeadlessSlots,
    kRepeatedGroups,
    kCutBytes,
    kCutLines,
    kCutWords,
    kPartialRecords,
    kUnreadHeaders,
    kStaleListings,
    kOldGroupLists,
    kMissingFiles,
    kUnlistedFiles,
    kUncheckedFolders,
    kOutputsNew,
    kOutputsChanged,
    kOutputsUnchanged,
    kOutputsAppended,
    kOutputsRemoved,
    kRenumbered,
    kBackslashPaths,
    kAllGroups,
    kNamelessDescribed,
  };
  static constexpr size_t kTotals = static_cast<size_t>(Total::kNamelessDescribed) + 1;

  /// Writes to `out`.
  explicit Report(host::ReportOutput& out) : text_(out) {}

  /// Writes the heading, with the Remote Access folder `ra_env`.
  void begin(std::string_view ra_env);
  /// Notes that the run removed `files` staged files that killed runs had left in the
  /// folders it writes into; writes nothing for none.
  void stale_removed(size_t files);
  /// Notes that `bytes` of config.ra's record were read.
  void config_read(uint64_t bytes);

  /// Notes the files.ra records, by position, that carry an area number of their own
  /// other than their position (`records`, in ascending order): when there are any, writes
  /// that the base numbers its areas itself and which records to look at.
  void renumbered_records(std::span<const int64_t> records);

  /// Notes that group `grp` has a name: it has a menu entry and its list a heading.
  void group_named(int64_t grp);
  /// Notes the end of FGROUPS.RA: `records` complete records, then `partial` bytes.
  void groups_read(int64_t records, uint64_t partial);

  /// Notes that the read of area `an`'s record was the first to meet the end of
  /// files.ra, after `partial` bytes of a last, incomplete record.
  void areas_ended(int64_t an, uint64_t partial);
  /// Starts the findings of area `an`, converted with `access` from `area`; `past_end`
  /// when files.ra had no complete record for it.
  void area_converted(int64_t an, const ra::FILES& area, std::string_view access, bool past_end);
  /// Notes what was found of the folder of area `an`, the host folder of its path
  /// `filepath`, just converted: its files are matched with the area's entries.
  void area_folder(int64_t an, std::string_view filepath, const FolderFacts& folder);
  /// Notes that the area's line goes to the list of group `grp`, the file `list_file`,
  /// which existed before (`list_existed`).
  void area_group(uint8_t grp, std::string_view list_file, bool list_existed);
  /// Counts an entry of the area being converted by what became of it; names an entry
  /// that is indexed only or not carried over, with its reason; and notes a listed or
  /// comment entry whose description was cut, and an entry offered to callers whose file
  /// is not in the area's folder.
  void entry(const EntryFacts& facts);
  /// Ends the findings of the area being converted, whose header file `hdr_name` ended
  /// in `partial` bytes of an incomplete record: the files of its folder that no entry
  /// names, and the counts.
  void area_done(std::string_view hdr_name, uint64_t partial);
  /// Notes that area `an`, with a record of its own in files.ra, has no header file.
  void area_not_converted(int64_t an, const ra::FILES& area);

  /// Returns whether area `an` was converted in this run.
  bool converted(int64_t an) const { return an > 0 && an <= kAreas && converted_[an]; }
  /// Notes a header file, `path`, that the run never opens.
  void header_file_unread(std::string_view path);
  /// Notes a listing, `path`, that this run did not write.
  void stale_listing(std::string_view path);
  /// Notes what the run does, or a real run would do when `check_only`, to each output of
  /// `fates`, in the order they were first opened; `converted` when an area was (else no
  /// output changes). end() writes them.
  void outputs(std::vector<host::Staging::Fate> fates, bool check_only, bool converted);
  /// Writes the group lists that were appended to but not made by this run, the areas
  /// whose folder is not on this host, the section "Outputs" and the totals, the first
  /// three being the summary's counts `an`, `ac` and `fc`; then completes the report.
  void end(int64_t an, int64_t ac, int64_t fc);
  /// Writes that the run stopped with the console message `message`; then completes
  /// the report.
  void stopped(std::string_view message);

 private:
  static constexpr int64_t kAreas = 1000;
  static constexpr size_t kGroups = 256;  // area records name groups by one byte

  void put_area_heading(int64_t an, const ra::FILES& area);  // a blank line, name and path
  // Writes that files.ra record `an` carries another area number, when it does.
  void put_renumbered(int64_t an, const ra::FILES& area);
  // Writes a nameless entry that has a description: its first characters.
  void put_nameless(const EntryFacts& facts);
  // Writes, when `partial` is not 0, that the file `name` ends in a partial record.
  void put_partial(std::string_view indent, std::string_view name, uint64_t partial);
  // Writes the line `label` `path`, after a blank line when it is the first of `count`.
  void put_leftover(int64_t& count, std::string_view label, std::string_view path);
  // Writes the line `label`, the name of the entry of `facts` (or its record number in
  // the header file when it has none) and its reason.
  void put_hidden(std::string_view label, const EntryFacts& facts);
  // Writes that an entry offered to callers names a file its area's folder lacks.
  void check_file(const EntryFacts& facts);

  int64_t& count(Total total) { return counts_[static_cast<size_t>(total)]; }

  ReportText text_;
  std::array<int64_t, kTotals> counts_{};
  EntryTally entries_;  // of the whole run
  int64_t group_records_ = 0;
  int64_t named_groups_ = 0;
  std::bitset<kGroups> named_;
  std::bitset<kGroups> appended_;   // group lists appended to by this run
  std::bitset<kGroups> old_lists_;  // ... that were there before it, unnamed
  std::bitset<kAreas + 1> converted_;
  std::array<uint8_t, 4> area_groups_{};  // the groups of the area so far
  size_t area_group_count_ = 0;
  EntryTally tally_;
  AreaFolder* folder_ = nullptr;            // the files of the folder of the area being converted
  bool any_folder_ = false;                 // some area's folder is on this host
  std::string first_unchecked_;             // the first area whose folder is not on this host
  std::vector<std::string> unchecked_;      // per such area, its line (at most 1000)
  std::vector<host::Staging::Fate> fates_;  // of the outputs, for end()
  bool check_only_ = false;
  bool converted_any_ = false;
  // Writes the section "Outputs" from fates_.
  void put_outputs();
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_REPORT_H_
