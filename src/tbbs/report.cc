/*
 * Gathers what a conversion run finds and writes it as one text report: a heading, a summary with
 * totals, findings about the run, a block for each area and the list of outputs. The summary
 * stands first but is known last, so begin puts the text on hold and the area blocks wait in
 * memory, while findings about the whole run are set aside as lines of their own. For an area,
 * area_converted comes first, as it clears the state that area_folder, area_group, entry and
 * area_done then share; area_done adds the area's tally to the run's. Either end or stopped closes
 * the report, and both go through put_all_but_outputs, which writes the summary before it releases
 * the held blocks.
 */
#include "tbbs/report.h"

#include <algorithm>
#include <optional>

#include "host/folder_lock.h"
#include "host/host_text.h"
#include "host/seam.h"
#include "host/staging.h"
#include "ra/decimal.h"
#include "ra/record_io.h"
#include "ra/records.h"
#include "tbbs/access.h"
#include "tbbs/cp437.h"
#include "tbbs/file_names.h"

namespace tbbs {
namespace {

// The report's totals, one row each, in the order the summary gives them after the
// entries: the count and its label. A row is shown when its count is not 0.
struct TotalRow {
  Report::Total total;
  std::string_view label;
};

using Total = Report::Total;
// The position of a row matters: put_all_but_outputs pairs the label of row i with counts_[i]. A
// new total needs its row at the place its value has in Report::Total, and moving a row to change
// the summary's order means moving the enumerator too.
constexpr TotalRow kTotalRows[] = {
    {Total::kNotConverted, "areas not converted, with a record but no header file"},
    {Total::kPastEnd, "areas past the end of files.ra"},
    {Total::kEmptyNameOrPath, "areas with an empty name or path"},
    {Total::kFlagsLost, "areas with flags not carried over"},
    {Total::kLevelLowered, "levels written as 254"},
    {Total::kHeadlessSlots, "group slots without a heading"},
    {Total::kRepeatedGroups, "groups given again"},
    {Total::kCutBytes, "descriptions cut at 512 bytes"},
    {Total::kCutLines, "descriptions cut at 20 lines"},
    {Total::kCutWords, "words cut at 44 columns"},
    {Total::kPartialRecords, "partial records"},
    {Total::kUnreadHeaders, "header files never looked at"},
    {Total::kStaleListings, "listings not written by this run"},
    {Total::kOldGroupLists, "group lists from before the run"},
    {Total::kMissingFiles, "files missing from their folder"},
    {Total::kMissingFolders, "area folders missing"},
    {Total::kUnlistedFiles, "files in a folder, not in the file base"},
    {Total::kUncheckedFolders, "areas whose files were not checked"},
    {Total::kOutputsRemoved, "files removed"},
    {Total::kEntriesAdded, "entries added to a listing"},
    {Total::kEntriesRemoved, "entries removed from a listing"},
    {Total::kEntriesChanged, "entries changed in a listing"},
    {Total::kLineEndsOnly, "entries whose line ends alone changed"},
    {Total::kCommentLinesAdded, "comment lines added to a listing"},
    {Total::kCommentLinesRemoved, "comment lines removed from a listing"},
    {Total::kReordered, "listings whose entries are in another order"},
    {Total::kAreaLinesAdded, "area lines added to files.far or a group list"},
    {Total::kAreaLinesRemoved, "area lines removed from files.far or a group list"},
    {Total::kAreaLinesChanged, "area lines changed in files.far or a group list"},
    {Total::kRenumbered, "files.ra records carrying another area number"},
    {Total::kImpossibleRecords, "files.ra records no Remote Access base holds"},
    {Total::kBackslashPaths, "areas whose path ends in a backslash"},
    {Total::kAllGroups, "areas marked for all groups"},
    {Total::kNamelessDescribed, "nameless entries with a description"},
};

// Each count is the row at its own position: the counts and their labels cannot drift.
constexpr bool rows_in_order() {
  // The index goes up by one with each row, so a row out of place fails at once: a total of value
  // 3 found at position 2 returns false. The last comparison catches rows left out at the end,
  // which the loop alone would not notice.
  size_t i = 0;
  for (const TotalRow& row : kTotalRows) {
    if (static_cast<size_t>(row.total) != i++) return false;
  }
  return i == Report::kTotals;
}
// Stops the build when a total is added without its row, so that a wrong label cannot reach a
// report.
static_assert(rows_in_order());

// The words of `fate` in the section "Outputs".
std::string_view fate_words(host::OutputFate fate) {
  // The switch has no default, which lets a compiler warn when a fate is added without its words.
  // kDirect leaves the switch for the return below it, so each path through the function returns
  // something.
  switch (fate) {
    case host::OutputFate::kNew:
      return "new";
    case host::OutputFate::kChanged:
      return "changed";
    case host::OutputFate::kUnchanged:
      return "unchanged";
    case host::OutputFate::kAppended:
      return "appended to";
    case host::OutputFate::kRemoved:
      return "removed";
    case host::OutputFate::kDirect:
      break;
  }
  return "written directly, no file (a device or a pipe)";
}

// Returns the area whose listing the output `dos_name` is, 0 for any other output.
int64_t listing_area(std::string_view dos_name) {
  // Splits at the last backslash and wants the folder to equal kOutputFolder exactly, case
  // included. For a listing named 12.DIR in that folder the result is 12. A name that
  // parse_listing_name gives 0 or less comes out as 0 too, so put_outputs sorts it with the
  // outputs that are no listings.
  const size_t at = dos_name.rfind('\\');
  if (at == std::string_view::npos || dos_name.substr(0, at) != kOutputFolder) return 0;
  const int64_t an = parse_listing_name(dos_name.substr(at + 1));
  return an > 0 ? an : 0;
}

}  // namespace

std::string fates_text(const std::vector<host::Staging::Fate>& fates) {
  // The array is indexed by the fate itself, so the four fates counted here must have values no
  // greater than that of kRemoved. Direct and removed outputs are passed over, as no file of
  // theirs stands at the end: two new, one unchanged and one removed give "3 files: 2 new, 0
  // changed, 1 unchanged, 0 appended to".
  int64_t by_fate[static_cast<size_t>(host::OutputFate::kRemoved) + 1] = {};
  int64_t files = 0;
  for (const host::Staging::Fate& f : fates) {
    if (f.fate == host::OutputFate::kDirect || f.fate == host::OutputFate::kRemoved) continue;
    ++by_fate[static_cast<size_t>(f.fate)];
    ++files;
  }
  const auto count = [&](host::OutputFate fate) {
    return std::to_string(by_fate[static_cast<size_t>(fate)]);
  };
  return std::to_string(files) + " files: " + count(host::OutputFate::kNew) + " new, " +
         count(host::OutputFate::kChanged) + " changed, " + count(host::OutputFate::kUnchanged) +
         " unchanged, " + count(host::OutputFate::kAppended) + " appended to";
}

// Leaves the line open after the prefix; the caller adds the words and ends it, with end_line in
// an area's block or with keep_run_line for a finding of the run.
void Report::area_line(int64_t an) {
  text_ << "area ";
  text_.decimal(an);
  text_ << ": ";
}

void Report::area_line() { area_line(area_); }

// Sets area_, which area_line() without a number reads, so this must run before anything else is
// written for the area. The first end_line gives the blank line that parts this block from the
// text before it.
void Report::put_area_heading(int64_t an, const ra::FILES& area) {
  area_ = an;
  text_.end_line();
  area_line();
  text_.cp437(area.name);
  text_.end_line();
  area_line();
  text_ << "path: ";
  text_.cp437(area.filepath);
  text_.end_line();
}

// Counts the partial record but leaves its line open, because the callers end it differently:
// groups_read keeps it as a line of the run, area_done ends it inside the area's block. False
// means that nothing was written, and then there is no line to end.
bool Report::add_partial(std::string_view name, uint64_t partial) {
  if (partial == 0) return false;
  ++count(Total::kPartialRecords);
  text_ << name;
  text_ << " ends in a partial record of ";
  text_.decimal(static_cast<int64_t>(partial));
  text_ << " bytes, not read";
  return true;
}

// Must come before the first area is reported: what is written while the hold is on is given out
// by put_held, after the summary and the run's lines.
void Report::begin(ReportHeading heading) {
  heading_ = std::move(heading);
  text_.hold(true);
}

void Report::stale_removed(size_t files) {
  if (files == 0) return;
  text_ << "removed ";
  text_.decimal(static_cast<int64_t>(files));
  text_ << (files == 1 ? " staged file a killed run had left"
                       : " staged files killed runs had left");
  keep_run_line();
}

void Report::config_read(uint64_t bytes) {
  // The run reads up to kRaconfSize bytes, but the record Remote Access writes is shorter.
  if (bytes >= ra::kRaconfWritten) return;
  ++count(Total::kPartialRecords);
  text_ << "config.ra holds ";
  text_.decimal(static_cast<int64_t>(bytes));
  text_ << " of the ";
  text_.decimal(static_cast<int64_t>(ra::kRaconfWritten));
  text_ << " bytes of its record";
  keep_run_line();
}

// Writes one sentence for all the records and adds nothing to kRenumbered, since put_renumbered
// counts each of them in its area's block. Counting here as well would double the total.
void Report::renumbered_records(std::span<const int64_t> records) {
  if (records.empty()) return;
  text_ << "files.ra numbers its areas itself: ";
  text_ << (records.size() == 1 ? "record " : "records ");
  for (size_t i = 0; i < records.size(); ++i) {
    // The separator depends on whether this is the last record: 3, 7 and 9 are written as "records
    // 3, 7 and 9", and 3 and 7 as "records 3 and 7".
    if (i > 0) text_ << (i + 1 == records.size() ? " and " : ", ");
    text_.decimal(records[i]);
  }
  text_ << (records.size() == 1 ? " carries an area number other than its position"
                                : " carry area numbers other than their positions");
  text_ << ", and areas are converted by their position: listings may be attached to the "
           "wrong areas";
  keep_run_line();
}

// Gives each record a line of its own, as the field and its length differ from one to the next,
// and counts it here, so that the total equals the number of these lines.
void Report::impossible_records(std::span<const ImpossibleRecord> records) {
  for (const ImpossibleRecord& r : records) {
    ++count(Total::kImpossibleRecords);
    text_ << "files.ra record ";
    text_.decimal(r.position);
    text_ << " is no Remote Access file area: the length byte of its ";
    text_ << r.overlong.field;
    text_ << " is ";
    text_.decimal(r.overlong.length);
    text_ << ", past the ";
    text_.decimal(static_cast<int64_t>(r.overlong.capacity));
    text_ << " characters of the field; the area is converted as the record reads";
    keep_run_line();
  }
}

void Report::group_named(int64_t grp) {
  ++named_groups_;
  // named_groups_ counts each call, while the flag is set just for numbers that fit the array.
  // Group 0 is never flagged, so area_group treats it as a slot without a heading.
  if (grp > 0 && grp < static_cast<int64_t>(kGroups)) named_[static_cast<size_t>(grp)] = true;
}

void Report::groups_read(int64_t records, uint64_t partial) {
  // Kept for the end of the run, where it tells a group whose record has no name from one that has
  // no record at all. The group_named calls must all be made before this one, as the line below
  // gives their number.
  group_records_ = records;
  text_ << "FGROUPS.RA: ";
  text_.decimal(records);
  text_ << (records == 1 ? " group, " : " groups, ");
  text_.decimal(named_groups_);
  text_ << " named";
  keep_run_line();
  if (add_partial("FGROUPS.RA", partial)) keep_run_line();
}

// `an` is the first area number without a whole record of its own, so the file holds an - 1 of
// them: 41 gives "40 records: area numbers 41 to 1000 are tried". With 1 there is no last record
// whose name and path could carry over, hence the separate wording; a partial record alone still
// takes the general path, as "0 records and a partial record".
void Report::areas_ended(int64_t an, uint64_t partial) {
  text_ << "files.ra holds ";
  if (an == 1 && partial == 0) {
    text_ << "no records: area numbers 1 to 1000 are tried with an empty name and path";
    keep_run_line();
    return;
  }
  text_.decimal(an - 1);
  text_ << (an == 2 ? " record" : " records");
  if (partial != 0) {
    ++count(Total::kPartialRecords);
    text_ << " and a partial record of ";
    text_.decimal(static_cast<int64_t>(partial));
    text_ << " bytes, read over the start of the record before it";
  }
  text_ << ": area numbers ";
  text_.decimal(an);
  text_ << (partial != 0 ? " to 1000 are tried under what that leaves"
                         : " to 1000 are tried under the last record's name and path");
  keep_run_line();
}

void Report::area_converted(int64_t an, const ra::FILES& area, std::string_view access,
                            bool past_end) {
  // The array is indexed by the area number itself, so the range is checked before the write and
  // slot 0 stays unused.
  if (an > 0 && an <= kAreas) converted_[static_cast<size_t>(an)] = true;
  // The tally and the list of groups belong to one area. Left from the area before, they would add
  // its entries twice to the run's sums and report its groups as given again.
  tally_ = EntryTally{};
  area_group_count_ = 0;

  put_area_heading(an, area);
  area_line();
  text_ << "access: ";
  text_ << access;
  text_.end_line();

  if (past_end) {
    // Said once for all such areas, among the run's findings.
    ++count(Total::kPastEnd);
    past_end_areas_.push_back(static_cast<int16_t>(an));
  }
  if (area.name.empty() || area.filepath.empty()) {
    ++count(Total::kEmptyNameOrPath);
    area_line();
    text_ << (area.name.empty() && area.filepath.empty() ? "empty name and path"
              : area.name.empty()                        ? "empty name"
                                                         : "empty path");
    text_.end_line();
  }
  // An area past the end has no record of its own, so an area number read there would say nothing
  // about its position and would be reported for each such area.
  if (!past_end) put_renumbered(an, area);
  if (!area.filepath.empty() && area.filepath.back() == '\\') {
    ++count(Total::kBackslashPaths);
    area_line();
    text_ << "path ends in a backslash: entry lines name the files as ";
    text_.cp437(area.filepath);
    text_ << "\\FILE.ZIP";
    text_.end_line();
  }
  if (area.attrib2 & ra::attrib2::kAllGroups) {
    // Said once for all such areas, among the run's findings.
    ++count(Total::kAllGroups);
    all_groups_areas_.push_back(static_cast<int16_t>(an));
  }
  bool flags_lost = false;
  // A flag is named by its byte as a letter and its bit as a digit from 1: byte 0, bit 0 is A1,
  // and byte 1, bit 2 is B3. The line is opened at the first flag lost, so an area that loses none
  // writes nothing, and one that loses several counts once.
  for (size_t byte = 0; byte < area.flags.size(); ++byte) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      const auto mask = static_cast<uint8_t>(1u << bit);
      if ((area.flags[byte] & mask) == 0 || carried(byte, mask)) continue;
      if (!flags_lost) {
        area_line();
        text_ << "flags not carried over:";
      }
      flags_lost = true;
      text_ << ' ';
      text_ << static_cast<char>('A' + byte);
      text_ << static_cast<char>('1' + bit);
    }
  }
  if (flags_lost) {
    ++count(Total::kFlagsLost);
    text_.end_line();
  }
  if (area.security > 255) {
    ++count(Total::kLevelLowered);
    area_line();
    text_ << "level ";
    text_.decimal(area.security);
    text_ << " written as 254";
    text_.end_line();
  }
  // Until area_folder finds this area's folder there is none to check against. A pointer kept from
  // the area before would have these entries looked up in the wrong folder, and a flag kept would
  // add them to another area's line.
  folder_ = nullptr;
  folder_missing_ = false;
}

// Sorts the area by what became of its folder. A listed folder is kept for check_file; one that
// could not be read is reported at once; one on an absent drive joins that drive's areas; a
// missing folder or an empty path becomes a line in unchecked_. The first two set any_folder_,
// since both show that area folders do exist on this host, and that decides the wording at the
// end.
void Report::area_folder(int64_t an, std::string_view filepath, const FolderFacts& folder) {
  if (folder.listing == host::FolderListing::kListed) {
    folder_ = folder.files;
    any_folder_ = true;
    return;
  }
  if (folder.listing == host::FolderListing::kFailed) {
    ++count(Total::kUncheckedFolders);
    any_folder_ = true;
    area_line();
    text_ << "files not checked: ";
    text_.host_text(folder.host_dir);
    text_ << ": ";
    text_.host_text(folder.reason);
    text_.end_line();
    return;
  }
  // Whether any area's folder is on this host is known only at the end: the areas
  // whose folder is not, or is missing, are written there, or one line for all of them.
  // A missing folder's line is finished with the area, once its entries are counted.
  if (first_unchecked_.empty()) {
    first_unchecked_ = "area ";
    ra::append_decimal(first_unchecked_, an);
    first_unchecked_ += filepath.empty() ? std::string_view(", with an empty path") : ": ";
    append_cp437_as_utf8(first_unchecked_, filepath);
  }
  // The areas of a drive not on this host are said once, with the drive.
  if (!filepath.empty() && folder.absent_drive != 0) {
    // The drive letter must be a capital, as it becomes an index: C is 2. The root is taken from
    // the first area of the drive, and the areas after it add just their numbers. folder_missing_
    // stays false here, so the entries of such an area are not counted as missing files.
    const auto drive = static_cast<size_t>(folder.absent_drive - 'A');
    if (absent_areas_[drive].empty()) absent_roots_[drive] = folder.drive_root;
    absent_areas_[drive].push_back(static_cast<int16_t>(an));
    ++absent_count_;
    return;
  }
  FolderLine line;
  line.text = "area ";
  ra::append_decimal(line.text, an);
  if (filepath.empty()) {
    line.text += ": files not checked: its path is empty";
  } else {
    line.text += ": folder missing: ";
    append_cp437_as_utf8(line.text, filepath);
    line.text += " (";
    host::append_host_text_as_utf8(line.text, folder.host_dir);
    line.text += ')';
    line.missing = true;
    folder_missing_ = true;
  }
  // The line must stay the last one in unchecked_ until area_done: check_file adds the offered
  // files to back(), and area_done completes the text there. This is the one place that adds to
  // the vector, so the order holds as long as areas are not interleaved.
  unchecked_.push_back(std::move(line));
}

void Report::area_group(uint8_t grp, std::string_view list_file, bool list_existed) {
  bool repeated = false;
  // Compares with the groups already noted before this one is added, or each group would match
  // itself. Once the array is full no more are noted, which keeps the write within its bounds.
  for (size_t i = 0; i < area_group_count_; ++i) repeated = repeated || area_groups_[i] == grp;
  if (area_group_count_ < area_groups_.size()) area_groups_[area_group_count_++] = grp;
  if (repeated) {
    ++count(Total::kRepeatedGroups);
    area_line();
    text_ << "group ";
    text_.decimal(grp);
    text_ << " given again: the area line goes into ";
    text_ << list_file;
    text_ << " once more";
    text_.end_line();
    return;
  }
  if (named_[grp]) return;
  // Said once for each group, with its areas, among the run's findings.
  ++count(Total::kHeadlessSlots);
  // What counts is whether the list was there before the run's first line went into it. After that
  // the file exists through the run itself: if the first area of group 5 finds no list and the
  // second finds one, appended_[5] is already true and the list is not called old.
  if (!appended_[grp] && list_existed) old_lists_[grp] = true;
  appended_[grp] = true;
  headless_areas_[grp].push_back(static_cast<int16_t>(area_));
}

void Report::check_file(const EntryFacts& facts) {
  namespace field = ra::fileshdr;
  // Stops when the folder was not looked at, or when the entry has no name (a length byte of 0)
  // and so no file to look for.
  if ((folder_ == nullptr && !folder_missing_) || facts.record[field::kL1] == 0) return;
  const bool offered =
      facts.kind == EntryFacts::Kind::kListed || facts.kind == EntryFacts::Kind::kIndexed;
  if (folder_missing_) {
    if (offered) ++unchecked_.back().files;  // named by the folder's line
    return;
  }
  const std::string_view name =
      ra::pascal_text(facts.record[field::kL1], facts.record + field::kName, ra::kFileNameCapacity);
  // Every entry names its file, so that the folder's others are told at the end.
  const bool found = !name.empty() && folder_->find(name);
  if (found || !offered) return;
  ++count(Total::kMissingFiles);
  area_line();
  text_ << "missing from its folder: ";
  text_.cp437(name);
  text_.end_line();
}

void Report::put_hidden(std::string_view label, const EntryFacts& facts) {
  namespace field = ra::fileshdr;
  const std::string_view name =
      ra::pascal_text(facts.record[field::kL1], facts.record + field::kName, ra::kFileNameCapacity);
  area_line();
  text_ << label;
  // A nameless entry is told by its place in the header file. entry has already raised tally_.read
  // for it, so the first record is "record 1".
  if (name.empty()) {
    text_ << "record ";
    text_.decimal(tally_.read);
  } else {
    text_.cp437(name);
  }
  text_ << " (";
  text_ << ReportText::words(facts.reason);
  text_ << ')';
  text_.end_line();
}

// Counts the entry under its kind, then reports what was cut from its text. Entries that are
// indexed only or dropped return from the switch, as no description of theirs reaches a listing
// and nothing of it can be cut there.
void Report::entry(const EntryFacts& facts) {
  check_file(facts);
  namespace field = ra::fileshdr;
  const auto reason = static_cast<size_t>(facts.reason);
  ++tally_.read;
  switch (facts.kind) {
    case EntryFacts::Kind::kListed:
      ++tally_.listed;
      break;
    case EntryFacts::Kind::kIndexed:
      ++tally_.indexed_only[reason];
      put_hidden("indexed only: ", facts);
      return;
    case EntryFacts::Kind::kComment:
      ++tally_.comment[reason];
      if (facts.reason == Reason::kNameless) put_nameless(facts);
      break;
    case EntryFacts::Kind::kDropped:
      ++tally_.dropped[reason];
      put_hidden("not carried over: ", facts);
      if (facts.reason == Reason::kNameless) put_nameless(facts);
      return;
  }

  const bool listed = facts.kind == EntryFacts::Kind::kListed;
  // For a listed entry or a comment the description must be given, as it is read here without a
  // test; put_nameless does accept a null one. The wrap results are read for listed entries alone,
  // so a comment can be reported just for the 512 byte limit.
  const bool bytes = ra::description_cut(*facts.description);
  const bool lines = listed && facts.wrap.lines_cut;
  const int words = listed ? facts.wrap.words_cut : 0;
  if (!bytes && !lines && words == 0) return;
  const std::string_view filename =
      facts.record[field::kL1] == 0
          ? "(nameless entry)"
          : ra::pascal_text(facts.record[field::kL1], facts.record + field::kName,
                            ra::kFileNameCapacity);
  if (bytes) {
    ++count(Total::kCutBytes);
    area_line();
    text_ << "description cut at 512 bytes: ";
    text_.cp437(filename);
    text_.end_line();
  }
  if (lines) {
    ++count(Total::kCutLines);
    area_line();
    text_ << "description cut at 20 lines: ";
    text_.cp437(filename);
    text_.end_line();
  }
  if (words > 0) {
    // Adds the number of words, not of entries: an entry with three words cut raises the total by
    // 3 and ends its line with "(3)". The cuts are independent, so one entry can have up to three
    // lines.
    count(Total::kCutWords) += words;
    area_line();
    text_ << (words == 1 ? "word cut at 44 columns: " : "words cut at 44 columns: ");
    text_.cp437(filename);
    if (words > 1) {
      text_ << " (";
      text_.decimal(words);
      text_ << ')';
    }
    text_.end_line();
  }
}

// A change of size or date and a change of text share one total; the words in the line tell them
// apart. The name goes to the block of the area in area_, so the call belongs between that area's
// heading and the next one.
void Report::listing_change(Change change, std::string_view name) {
  switch (change) {
    case Change::kAdded:
      ++count(Total::kEntriesAdded);
      area_line();
      text_ << "added ";
      break;
    case Change::kRemoved:
      ++count(Total::kEntriesRemoved);
      area_line();
      text_ << "removed ";
      break;
    case Change::kChanged:
      ++count(Total::kEntriesChanged);
      area_line();
      text_ << "changed (size or date) ";
      break;
    case Change::kTextChanged:
      ++count(Total::kEntriesChanged);
      area_line();
      text_ << "changed (text) ";
      break;
  }
  text_.cp437(name);
  text_.end_line();
}

void Report::line_ends_changed(int64_t entries) {
  count(Total::kLineEndsOnly) += entries;
  area_line();
  text_ << "entries whose line ends alone changed: ";
  text_.decimal(entries);
  text_.end_line();
}

void Report::comment_line_change(Change change, std::string_view line) {
  // Shown as put_nameless shows a description: a comment line can be as long.
  constexpr size_t kShown = 60;
  // The semicolon is taken off before the length is measured. A line of 75 characters with its
  // semicolon counts as 74, so its first 60 are shown, followed by " ... (74 characters)".
  if (line.starts_with(';')) line.remove_prefix(1);
  ++count(change == Change::kRemoved ? Total::kCommentLinesRemoved : Total::kCommentLinesAdded);
  area_line();
  text_ << (change == Change::kRemoved ? "comment line removed: " : "comment line added: ");
  text_.cp437(line.substr(0, kShown));
  if (line.size() > kShown) {
    text_ << " ... (";
    text_.decimal(static_cast<int64_t>(line.size()));
    text_ << " characters)";
  }
  text_.end_line();
}

void Report::entries_reordered() {
  ++count(Total::kReordered);
  area_line();
  text_ << "entries listed in another order than in the listing replaced";
  text_.end_line();
}

void Report::area_line_change(Change change, int64_t an, std::string_view list_file) {
  // Takes the number it is given and not area_, because a line that was removed can belong to an
  // area whose heading was never written.
  area_line(an);
  switch (change) {
    case Change::kAdded:
      ++count(Total::kAreaLinesAdded);
      text_ << "line added to ";
      break;
    case Change::kChanged:
    case Change::kTextChanged:
      ++count(Total::kAreaLinesChanged);
      text_ << "line changed in ";
      break;
    case Change::kRemoved:
      ++count(Total::kAreaLinesRemoved);
      text_ << "line removed from ";
      break;
  }
  text_ << list_file;
  // An area this run does not convert has no block of its own: among the run's findings.
  if (change == Change::kRemoved) {
    keep_run_line();
  } else {
    text_.end_line();
  }
}

// `areas` are the areas that use one folder, and the first of them carries the lines. The entries
// of all of them must have gone through check_file before, or a file that a later area names would
// be reported as unlisted.
void Report::folder_done(std::span<const int16_t> areas, AreaFolder& files) {
  if (areas.empty()) return;
  const int64_t first = areas.front();
  // The run's own staged files and lock, where the area folder is an output folder.
  const auto own = [](std::string_view name) {
    return host::Staging::is_staged_name(name) || name == host::FolderLocks::kLockName;
  };
  if (areas.size() > 1) {
    // A pass of its own, because the heading above the files must already say whether any follow.
    // The run's own files are left out in both passes, so a folder that holds nothing else unnamed
    // gets the other wording and no lines below it.
    bool any = false;
    files.for_each_unnamed([&](std::string_view name) { any = any || !own(name); });
    area_line(first);
    text_ << "folder shared with ";
    text_.areas(areas.subspan(1));
    // Said either way: a heading with nothing under it would read as lines gone missing.
    text_ << (any ? ": the files that no entry of these areas names"
                  : ": each of its files is named by an entry of these areas");
    text_.end_line();
  }
  files.for_each_unnamed([&](std::string_view name) {
    if (own(name)) return;
    ++count(Total::kUnlistedFiles);
    area_line(first);
    text_ << "in the folder, not in the file base: ";
    text_.host_text(name);
    text_.end_line();
  });
}

void Report::area_done(std::string_view hdr_name, uint64_t partial) {
  // The number of files is known only now, after the last entry. An area whose entries offered
  // three files has its line end in ": the 3 files its entries offer are missing"; with none
  // offered the line stays as area_folder made it.
  if (folder_missing_) {
    FolderLine& line = unchecked_.back();
    if (line.files > 0) {
      line.text += ": the ";
      ra::append_decimal(line.text, line.files);
      line.text += line.files == 1 ? " file its entries offer is missing"
                                   : " files its entries offer are missing";
    }
    folder_missing_ = false;
  }
  area_line();
  text_.add_tally(tally_);
  text_.end_line();
  // Each area's tally enters the run's sums here and nowhere else, so a second call for the same
  // area would count its entries twice.
  add_to(entries_, tally_);
  if (partial != 0) {
    area_line();
    add_partial(hdr_name, partial);
    text_.end_line();
  }
}

void Report::area_not_converted(int64_t an, const ra::FILES& area) {
  ++count(Total::kNotConverted);
  put_area_heading(an, area);
  area_line();
  text_ << "not converted: no header file";
  text_.end_line();
  put_renumbered(an, area);
}

void Report::put_renumbered(int64_t an, const ra::FILES& area) {
  // An area number of 0 is taken as no number given and is not reported. Area 12 with a record
  // that says 15 is, as its listing is still made under 12.
  if (area.areanum == 0 || area.areanum == an) return;
  ++count(Total::kRenumbered);
  area_line();
  text_ << "files.ra record ";
  text_.decimal(an);
  text_ << " carries area number ";
  text_.decimal(area.areanum);
  text_ << ": this base numbers its areas itself; areas are converted by their position";
  text_.end_line();
}

void Report::put_nameless(const EntryFacts& facts) {
  // Real bases store a comment line of a listing as an entry without a name.
  constexpr size_t kShown = 60;
  // An entry with no description, or an empty one, loses nothing worth telling, so it gets no line
  // and is not counted.
  if (facts.description == nullptr) return;
  const std::string_view text = ra::description_text(*facts.description);
  if (text.empty()) return;
  ++count(Total::kNamelessDescribed);
  area_line();
  text_ << (facts.kind == EntryFacts::Kind::kComment
                ? "nameless entry written as a comment line: "
                : "nameless entry with a description, not carried over: ");
  text_.cp437(text.substr(0, kShown));
  if (text.size() > kShown) {
    text_ << " ... (";
    text_.decimal(static_cast<int64_t>(text.size()));
    text_ << " characters)";
  }
  text_.end_line();
}

void Report::header_file_unread(std::string_view path) {
  ++count(Total::kUnreadHeaders);
  text_ << "header file never looked at: ";
  text_.host_text(path);
  keep_run_line();
}

void Report::stale_listing(std::string_view path) {
  ++count(Total::kStaleListings);
  text_ << "listing not written by this run: ";
  text_.host_text(path);
  keep_run_line();
}

// Must come before end, which takes both the fates and converted_any_ from here. Removed files are
// counted now because the totals are written in the summary, before put_outputs goes through the
// list.
void Report::outputs(std::vector<host::Staging::Fate> fates, bool converted) {
  fates_ = std::move(fates);
  for (const host::Staging::Fate& f : fates_) {
    if (f.fate == host::OutputFate::kRemoved) ++count(Total::kOutputsRemoved);
  }
  converted_any_ = converted;
}

// The findings come first, before any heading is written, because several of them still add to the
// counts that the summary shows. `counters` is null for a run that stopped, which leaves out the
// numbers of areas and files and the tally of entries, but not the totals.
void Report::put_all_but_outputs(std::string_view first, const int64_t* counters) {
  // The findings that the areas' blocks leave for the run as a whole, in memory until now.
  GroupListPath list;
  for (size_t grp = 0; grp < kGroups; ++grp) {
    if (headless_areas_[grp].empty()) continue;
    list.set(static_cast<int64_t>(grp));
    text_ << "group ";
    text_.decimal(static_cast<int64_t>(grp));
    // Group records are numbered from 1: with 20 records, group 20 has a record without a name and
    // group 21 has no record. Group 0 falls under the first wording.
    text_ << (static_cast<int64_t>(grp) <= group_records_ ? " has no name: "
                                                          : " has no record in FGROUPS.RA: ");
    text_ << list.file_name();
    text_ << " gets no heading, for ";
    text_.areas(headless_areas_[grp]);
    keep_run_line();
  }
  if (!past_end_areas_.empty()) {
    text_ << "past the end of files.ra, converted under the name, path, level, flags and "
             "groups the last record left: ";
    text_.areas(past_end_areas_);
    keep_run_line();
  }
  if (!all_groups_areas_.empty()) {
    text_ << "marked for all groups, the area line going only into the lists of its own "
             "groups: ";
    text_.areas(all_groups_areas_);
    keep_run_line();
  }
  for (size_t grp = 0; grp < kGroups; ++grp) {
    if (!old_lists_[grp]) continue;
    ++count(Total::kOldGroupLists);
    list.set(static_cast<int64_t>(grp));
    text_ << "group list from before the run, appended to: ";
    text_ << list.path();
    keep_run_line();
  }
  // Where no area's folder is on this host (the board's disks are elsewhere), a missing
  // folder is one more not on this host.
  if ((!unchecked_.empty() || absent_count_ != 0) && !any_folder_) {
    count(Total::kUncheckedFolders) += static_cast<int64_t>(unchecked_.size()) + absent_count_;
    text_ << "files not checked: no area folder is on this host (the first, ";
    text_ << first_unchecked_;
    text_ << ')';
    keep_run_line();
  } else {
    // Once some area folder is known to be here, the others are told apart: one line for each
    // absent drive with its areas, and one for each area whose folder is missing or whose path is
    // empty.
    for (size_t drive = 0; drive < absent_areas_.size(); ++drive) {
      if (absent_areas_[drive].empty()) continue;
      const char letter = static_cast<char>('A' + drive);
      count(Total::kUncheckedFolders) += static_cast<int64_t>(absent_areas_[drive].size());
      text_ << "files not checked: drive ";
      text_ << letter;
      text_ << ": is not on this host (FBCONVERT_DRIVE_";
      text_ << letter;
      text_ << " is not set and ";
      text_.host_text(absent_roots_[drive]);
      text_ << " is not there), for ";
      text_.areas(absent_areas_[drive]);
      keep_run_line();
    }
    for (const FolderLine& line : unchecked_) {
      if (line.missing) {
        ++count(Total::kMissingFolders);
        count(Total::kMissingFiles) += line.files;
      } else {
        ++count(Total::kUncheckedFolders);
      }
      text_ << line.text;
      keep_run_line();
    }
  }

  // Ends the hold, so that the heading and summary are written ahead of the area blocks kept back
  // until now.
  text_.hold(false);
  text_ << "fbconvert conversion report";
  text_.end_line();
  text_ << "program: fbconvert ";
  text_ << heading_.version;
  text_.end_line();
  text_ << "started: ";
  text_ << heading_.time;
  text_.end_line();
  text_ << (heading_.check_only ? "a check: no file is changed"
                                : "a real run: the outputs are replaced together at its end");
  text_.end_line();
  text_ << "RA: ";
  text_.host_text(heading_.ra_env);
  text_.end_line();
  for (const ReportDrive& drive : heading_.drives) {
    text_ << "drive ";
    text_ << drive.letter;
    text_ << ": ";
    text_.host_text(drive.root);
    text_ << (drive.mapped ? " (FBCONVERT_DRIVE_" : " (the default: FBCONVERT_DRIVE_");
    text_ << drive.letter;
    text_ << (drive.mapped ? ")" : " is not set)");
    text_.end_line();
  }
  text_ << "current folder: ";
  text_.host_text(heading_.current_folder);
  text_.end_line();

  text_.end_line();
  text_ << "Summary";
  text_.end_line();
  text_ << "  ";
  text_ << first;
  text_.end_line();
  // What went wrong where, so that the report alone tells what to put right.
  if (!stop_why_.empty()) {
    text_ << "  ";
    text_.host_text(stop_why_);
    text_.end_line();
  }
  // The order is the one end fills in: area numbers checked, areas converted, files listed.
  if (counters != nullptr) {
    text_.count_line("  ", "area numbers checked", counters[0]);
    text_.count_line("  ", "areas converted", counters[1]);
    text_.count_line("  ", "files listed", counters[2]);
    text_.tally_lines(entries_, "  ");
  }
  TotalLine lines[kTotals];
  // Label and count meet by position alone, which the static_assert on kTotalRows makes good.
  for (size_t i = 0; i < kTotals; ++i) lines[i] = {kTotalRows[i].label, counts_[i]};
  text_.total_lines(lines);

  if (!run_lines_.empty()) {
    text_.end_line();
    text_ << "Run";
    text_.end_line();
    for (const std::string& line : run_lines_) {
      text_ << line;
      text_.end_line();
    }
  }
  text_.end_line();
  text_ << "Areas";
  text_.end_line();
  // Gives out the area blocks in the order the run wrote them, below their heading; they must come
  // after the run's lines and before the outputs.
  text_.put_held();
}

void Report::end(int64_t an, int64_t ac, int64_t fc) {
  std::string first;
  // Without a converted area the fates are not used, here or in put_outputs, so the summary and
  // the missing "Outputs" section agree.
  if (!converted_any_) {
    first = "Outputs: none is changed, as no area was converted";
  } else {
    first = (heading_.check_only ? "A real run would write " : "The run writes ") +
            fates_text(fates_) + ".";
  }
  const int64_t counters[] = {an, ac, fc};
  put_all_but_outputs(first, counters);
  host::seam::reached(host::seam::Point::kReportOutputs);
  put_outputs();
  text_.complete();
}

void Report::put_outputs() {
  if (!converted_any_) return;
  text_.end_line();
  text_ << (heading_.check_only ? "Outputs a real run would write" : "Outputs");
  text_.end_line();
  // The listings in the order of their areas, after the other outputs in the order the
  // run first opens them; those that stay as they are only counted.
  std::stable_sort(fates_.begin(), fates_.end(),
                   [](const host::Staging::Fate& a, const host::Staging::Fate& b) {
                     return listing_area(a.dos_name) < listing_area(b.dos_name);
                   });
  int64_t unchanged = 0;
  for (const host::Staging::Fate& f : fates_) {
    if (f.fate == host::OutputFate::kUnchanged) {
      ++unchanged;
      continue;
    }
    text_ << "  ";
    text_ << f.dos_name;
    text_ << ": ";
    text_ << fate_words(f.fate);
    if (f.fate == host::OutputFate::kAppended) {
      text_ << " (";
      text_.decimal(f.lines_added);
      text_ << (f.lines_added == 1 ? " line added)" : " lines added)");
    }
    text_.end_line();
  }
  if (unchanged != 0) {
    text_ << "  unchanged: ";
    text_.decimal(unchanged);
    text_ << (unchanged == 1 ? " file" : " files");
    text_.end_line();
  }
}

// Closes the report of a run that did not finish. The summary opens with the message in place of
// the outputs, and put_outputs is not called, so no file is listed as written. stop_why_ must be
// set before put_all_but_outputs, which shows it below the message when it is not empty.
void Report::stopped(std::string_view message, std::string_view why) {
  if (message.ends_with('\n')) message.remove_suffix(1);  // the console's line end
  std::string first = "The run stopped: ";
  host::append_host_text_as_utf8(first, message);
  stop_why_.assign(why);
  put_all_but_outputs(first, nullptr);
  text_.complete();
}

}  // namespace tbbs
