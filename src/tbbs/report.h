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

#include "host/io_error.h"
#include "host/report_output.h"
#include "host/staging.h"
#include "ra/records.h"
#include "tbbs/area_files.h"
#include "tbbs/area_folder.h"
#include "tbbs/area_numbers.h"
#include "tbbs/report_text.h"

namespace tbbs {

/// What the run found of the folder of the area being converted, the host folder of its
/// path.
struct FolderFacts {
  host::FolderListing listing = host::FolderListing::kMissing;  ///< kMissing for an empty path too
  std::string_view host_dir;    ///< the folder on the host; empty for an empty path
  std::string_view reason;      ///< kFailed: why it could not be listed
  AreaFolder* files = nullptr;  ///< kListed: its files, to be matched with the entries
  /// kMissing: the drive of its path when that drive is not on this host (no variable
  /// names its folder and its default folder is not there), else 0: the folder is missing
  char absent_drive = 0;
  std::string_view drive_root;  ///< the absent drive's default folder
};

/// A drive the run's paths named, for the report's heading.
struct ReportDrive {
  char letter = 'C';
  std::string root;     ///< its host folder
  bool mapped = false;  ///< named by its variable, FBCONVERT_DRIVE_X; else the default
};

/// What the report's heading says of the run.
struct ReportHeading {
  std::string version;         ///< the program's version
  std::string time;            ///< the local date and time the run started, with the UTC offset
  bool check_only = false;     ///< a check, which changes no file
  std::string ra_env;          ///< the value of RA
  std::string current_folder;  ///< the host path of the current folder
  std::vector<ReportDrive> drives;  ///< told at the end: the drives the run's paths named
};

/// Returns what the outputs of `fates` are, written directly ones aside: "14 files: 14
/// new, 0 changed, 0 unchanged, 0 appended to".
std::string fates_text(const std::vector<host::Staging::Fate>& fates);

/// The conversion report, written as UTF-8 text: names from the file base are converted
/// from code page 437. First a heading saying which run it is, then a summary (what the
/// outputs become, the counts that are not 0), the findings of the run as a whole, the
/// areas, one block each, in which every line names its area, and the outputs. It is
/// told facts only, never looks at a file itself: the run tells it what the phases
/// observe and what it probed on their behalf. The areas' lines are held in a temporary
/// file until the end (ReportText); in memory it keeps only counts, a few bits and area
/// numbers per area and group, the run's own findings, and the files of the folder of
/// the area being converted, so its memory does not grow with the entries.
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
    kMissingFolders,
    kUnlistedFiles,
    kUncheckedFolders,
    kOutputsRemoved,
    kEntriesAdded,
    kEntriesRemoved,
    kEntriesChanged,
    kLineEndsOnly,
    kCommentLinesAdded,
    kCommentLinesRemoved,
    kReordered,
    kAreaLinesAdded,
    kAreaLinesRemoved,
    kAreaLinesChanged,
    kRenumbered,
    kImpossibleRecords,
    kBackslashPaths,
    kAllGroups,
    kNamelessDescribed,
  };
  static constexpr size_t kTotals = static_cast<size_t>(Total::kNamelessDescribed) + 1;

  /// Writes to `out`, holding the areas' lines in `held` until the end.
  Report(host::ReportOutput& out, host::ReportOutput& held) : text_(out, held) {}

  /// Notes what the heading says; `heading.drives` is told at the end, by drives_used().
  void begin(ReportHeading heading);
  /// Notes that the run removed `files` staged files that killed runs had left in the
  /// folders it writes into; writes nothing for none.
  void stale_removed(size_t files);
  /// Notes that `bytes` of config.ra's record were read.
  void config_read(uint64_t bytes);

  /// Notes the files.ra records, by position, that carry an area number of their own
  /// other than their position (`records`, in ascending order): when there are any, writes
  /// that the base numbers its areas itself and which records to look at.
  void renumbered_records(std::span<const int64_t> records);

  /// Notes the files.ra records that no Remote Access base holds, `records` in the order
  /// of their positions: writes a line naming each and its field.
  void impossible_records(std::span<const ImpossibleRecord> records);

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
  /// `filepath`, just converted: its files are matched with the area's entries; a folder
  /// missing where its drive is on this host has none of the files its entries offer,
  /// which are counted missing.
  void area_folder(int64_t an, std::string_view filepath, const FolderFacts& folder);
  /// Notes that the area's line goes to the list of group `grp`, the file `list_file`,
  /// which existed before (`list_existed`).
  void area_group(uint8_t grp, std::string_view list_file, bool list_existed);
  /// Counts an entry of the area being converted by what became of it; names an entry
  /// that is indexed only or not carried over, with its reason; and notes a listed or
  /// comment entry whose description was cut, and an entry offered to callers whose file
  /// is not in the area's folder.
  void entry(const EntryFacts& facts);
  /// How the listing of the area being converted differs from the one it replaces.
  enum class Change {
    kAdded,
    kRemoved,
    kChanged,      ///< of an entry: its size or date; of an area line: any byte
    kTextChanged,  ///< of an entry: the rest of its lines (path, name, uploader, description)
  };
  /// Notes that the entry `name` is added to, removed from or changed in the listing of
  /// the area being converted, against the listing it replaces.
  void listing_change(Change change, std::string_view name);
  /// Tells that `entries` entries of the area's listing differ from the old listing's in
  /// their line ends alone (an old listing saved with LF line ends): counted, not named.
  void line_ends_changed(int64_t entries);
  /// Notes that the comment line `line` (its ";" first, without its line end) is added
  /// to (kAdded) or removed from (kRemoved) the listing of the area being converted,
  /// against the listing it replaces.
  void comment_line_change(Change change, std::string_view line);
  /// Notes that the listing of the area being converted has the entries of the one it
  /// replaces in another order.
  void entries_reordered();
  /// Notes that the line of area `an` is added to, removed from or changed in the list
  /// `list_file` (files.far, a named group's list), against the list it replaces: added
  /// and changed for the area being converted.
  void area_line_change(Change change, int64_t an, std::string_view list_file);
  /// Notes that the folder `files` of the areas `areas` (ascending, at least one) has
  /// been matched with all their entries: the files that no entry names are written
  /// under the first of them.
  void folder_done(std::span<const int16_t> areas, AreaFolder& files);
  /// Ends the findings of the area being converted, whose header file `hdr_name` ended
  /// in `partial` bytes of an incomplete record: its counts.
  void area_done(std::string_view hdr_name, uint64_t partial);
  /// Notes that area `an`, with a record of its own in files.ra, has no header file.
  void area_not_converted(int64_t an, const ra::FILES& area);

  /// Returns whether area `an` was converted in this run.
  bool converted(int64_t an) const { return an > 0 && an <= kAreas && converted_[an]; }
  /// Notes a header file, `path`, that the run never opens.
  void header_file_unread(std::string_view path);
  /// Notes a listing, `path`, that this run did not write.
  void stale_listing(std::string_view path);
  /// Notes what the run does, or a real run would do after a check, to each output of
  /// `fates`, in the order they were first opened; `converted` when an area was (else no
  /// output changes). end() writes them.
  void outputs(std::vector<host::Staging::Fate> fates, bool converted);
  /// Notes the drives the run's paths named, for the heading.
  void drives_used(std::vector<ReportDrive> drives) { heading_.drives = std::move(drives); }
  /// Writes the report, the summary's counts `an`, `ac` and `fc` among its totals; then
  /// completes it.
  void end(int64_t an, int64_t ac, int64_t fc);
  /// Writes the report of a run that stopped with the console message `message` and,
  /// when not empty, the host path and the system's reason `why` (as standard error says
  /// them); then completes it.
  void stopped(std::string_view message, std::string_view why);

 private:
  static constexpr int64_t kAreas = 1000;
  std::string stop_why_;                  // of a run that stopped: the host path and the reason
  static constexpr size_t kGroups = 256;  // area records name groups by one byte

  // Starts a line of the area being converted, or of area `an`: "area N: ".
  void area_line();
  void area_line(int64_t an);
  // Writes the first lines of an area's block: a blank line, its name and path.
  void put_area_heading(int64_t an, const ra::FILES& area);
  // Writes that files.ra record `an` carries another area number, when it does.
  void put_renumbered(int64_t an, const ra::FILES& area);
  // Writes a nameless entry that has a description: its first characters.
  void put_nameless(const EntryFacts& facts);
  // Adds, when `partial` is not 0, that the file `name` ends in a partial record, and
  // returns whether it did.
  bool add_partial(std::string_view name, uint64_t partial);
  // Writes the line `label`, the name of the entry of `facts` (or its record number in
  // the header file when it has none) and its reason.
  void put_hidden(std::string_view label, const EntryFacts& facts);
  // Writes that an entry offered to callers names a file its area's folder lacks.
  void check_file(const EntryFacts& facts);
  // Keeps the line built as a finding of the run as a whole.
  void keep_run_line() { run_lines_.push_back(text_.take_line()); }

  // Writes the heading, the summary (its first line `first`) and the run's findings,
  // then the held areas: all of the report but the outputs.
  void put_all_but_outputs(std::string_view first, const int64_t* counters);
  // Writes the section "Outputs" from fates_.
  void put_outputs();

  int64_t& count(Total total) { return counts_[static_cast<size_t>(total)]; }

  ReportText text_;
  ReportHeading heading_;
  std::array<int64_t, kTotals> counts_{};
  EntryTally entries_;                  // of the whole run
  std::vector<std::string> run_lines_;  // the findings of the run as a whole
  int64_t group_records_ = 0;
  int64_t named_groups_ = 0;
  std::bitset<kGroups> named_;
  std::bitset<kGroups> appended_;   // group lists appended to by this run
  std::bitset<kGroups> old_lists_;  // ... that were there before it, unnamed
  std::array<std::vector<int16_t>, kGroups> headless_areas_;  // per unnamed group, its areas
  std::vector<int16_t> past_end_areas_;
  std::vector<int16_t> all_groups_areas_;  // the areas marked for all groups
  std::bitset<kAreas + 1> converted_;
  int64_t area_ = 0;                      // the area being converted
  std::array<uint8_t, 4> area_groups_{};  // the groups of the area so far
  size_t area_group_count_ = 0;
  EntryTally tally_;
  AreaFolder* folder_ = nullptr;  // the files of the folder of the area being converted
  bool any_folder_ = false;       // some area's folder is on this host
  std::string first_unchecked_;   // the first area whose folder is not on this host
  // Per area whose folder is not on this host, or missing, its line (at most 1000); for a
  // missing folder also the files its entries offer, all missing.
  struct FolderLine {
    std::string text;
    bool missing = false;
    int64_t files = 0;
  };
  std::vector<FolderLine> unchecked_;
  std::array<std::vector<int16_t>, 26> absent_areas_;  // per drive not on this host, its areas
  std::array<std::string, 26> absent_roots_;           // ... and its default folder
  int64_t absent_count_ = 0;                           // the areas of all of them
  bool folder_missing_ = false;             // the folder of the area being converted is missing
  std::vector<host::Staging::Fate> fates_;  // of the outputs, for end()
  bool converted_any_ = false;
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_REPORT_H_
