#include "tbbs/report.h"

#include "host/host_text.h"
#include "host/staging.h"
#include "ra/decimal.h"
#include "ra/record_io.h"
#include "ra/records.h"
#include "tbbs/access.h"
#include "tbbs/cp437.h"
#include "tbbs/group_list.h"

namespace tbbs {
namespace {

// The words of the reasons, in their order: the attributes by their words.
constexpr std::array<std::string_view, kReasons> kReasonWords = {
    ra::attrib::word(ra::attrib::kDeleted),
    ra::attrib::word(ra::attrib::kUnlisted),
    ra::attrib::word(ra::attrib::kNotAvailable),
    ra::attrib::word(ra::attrib::kOffline),
    ra::attrib::word(ra::attrib::kLocked),
    "size 0 or less",
    "nameless"};

int64_t sum(const ReasonCounts& counts) {
  int64_t total = 0;
  for (int64_t n : counts) total += n;
  return total;
}

void add_to(ReasonCounts& total, const ReasonCounts& counts) {
  for (size_t i = 0; i < kReasons; ++i) total[i] += counts[i];
}

void add_to(EntryTally& total, const EntryTally& tally) {
  total.read += tally.read;
  total.listed += tally.listed;
  add_to(total.indexed_only, tally.indexed_only);
  add_to(total.comment, tally.comment);
  add_to(total.dropped, tally.dropped);
}

}  // namespace

void Report::put_line() {
  line_ += '\n';
  out_.put(line_);
  line_.clear();
}

void Report::add_decimal(int64_t value) { ra::append_decimal(line_, value); }

void Report::put_area_heading(int64_t an, const ra::FILES& area) {
  put_line();
  line_ += "Area ";
  add_decimal(an);
  line_ += ": ";
  append_cp437_as_utf8(line_, area.name);
  put_line();
  line_ += "  path: ";
  append_cp437_as_utf8(line_, area.filepath);
  put_line();
}

void Report::put_partial(std::string_view indent, std::string_view name, uint64_t partial) {
  if (partial == 0) return;
  ++totals_.partial_records;
  line_ += indent;
  line_ += name;
  line_ += " ends in a partial record of ";
  add_decimal(static_cast<int64_t>(partial));
  line_ += " bytes, not read";
  put_line();
}

void Report::add_count(std::string_view label, int64_t count, const ReasonCounts* reasons) {
  line_ += label;
  line_ += ": ";
  add_decimal(count);
  if (reasons != nullptr && count != 0) {
    std::string_view sep = " (";
    for (size_t i = 0; i < kReasons; ++i) {
      if ((*reasons)[i] == 0) continue;
      line_ += sep;
      line_ += kReasonWords[i];
      line_ += ' ';
      add_decimal((*reasons)[i]);
      sep = ", ";
    }
    line_ += ')';
  }
  put_line();
}

void Report::add_counts(const EntryTally& tally, std::string_view indent) {
  line_ += indent;
  add_count("entries read", tally.read, nullptr);
  line_ += indent;
  line_ += "  ";
  add_count("listed", tally.listed, nullptr);
  line_ += indent;
  line_ += "  ";
  add_count("indexed only", sum(tally.indexed_only), &tally.indexed_only);
  line_ += indent;
  line_ += "  ";
  add_count("comment lines", sum(tally.comment), &tally.comment);
  line_ += indent;
  line_ += "  ";
  add_count("not carried over", sum(tally.dropped), &tally.dropped);
}

void Report::begin(std::string_view ra_env) {
  line_ += "fbconvert conversion report";
  put_line();
  line_ += "RA: ";
  host::append_host_text_as_utf8(line_, ra_env);
  put_line();
  put_line();
}

void Report::stale_removed(size_t files) {
  if (files == 0) return;
  line_ += "removed ";
  add_decimal(static_cast<int64_t>(files));
  line_ += files == 1 ? " staged file a killed run had left" : " staged files killed runs had left";
  put_line();
  put_line();
}

void Report::config_read(uint64_t bytes) {
  // The run reads up to kRaconfSize bytes, but the record Remote Access writes is shorter.
  if (bytes >= ra::kRaconfWritten) return;
  ++totals_.partial_records;
  line_ += "config.ra holds ";
  add_decimal(static_cast<int64_t>(bytes));
  line_ += " of the ";
  add_decimal(static_cast<int64_t>(ra::kRaconfWritten));
  line_ += " bytes of its record";
  put_line();
}

void Report::renumbered_records(std::span<const int64_t> records) {
  if (records.empty()) return;
  line_ += "files.ra numbers its areas itself: ";
  line_ += records.size() == 1 ? "record " : "records ";
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0) line_ += i + 1 == records.size() ? " and " : ", ";
    add_decimal(records[i]);
  }
  line_ += records.size() == 1 ? " carries an area number other than its position"
                               : " carry area numbers other than their positions";
  line_ +=
      ", and areas are converted by their position: listings may be attached to the "
      "wrong areas";
  put_line();
}

void Report::group_named(int64_t grp) {
  ++named_groups_;
  if (grp > 0 && grp < static_cast<int64_t>(kGroups)) named_[static_cast<size_t>(grp)] = true;
}

void Report::groups_read(int64_t records, uint64_t partial) {
  group_records_ = records;
  line_ += "FGROUPS.RA: ";
  add_decimal(records);
  line_ += records == 1 ? " group, " : " groups, ";
  add_decimal(named_groups_);
  line_ += " named";
  put_line();
  put_partial("", "FGROUPS.RA", partial);
}

void Report::areas_ended(int64_t an, uint64_t partial) {
  put_line();
  line_ += "files.ra holds ";
  if (an == 1 && partial == 0) {
    line_ += "no records: area numbers 1 to 1000 are tried with an empty name and path";
    put_line();
    return;
  }
  add_decimal(an - 1);
  line_ += an == 2 ? " record" : " records";
  if (partial != 0) {
    ++totals_.partial_records;
    line_ += " and a partial record of ";
    add_decimal(static_cast<int64_t>(partial));
    line_ += " bytes, read over the start of the record before it";
  }
  line_ += ": area numbers ";
  add_decimal(an);
  line_ += partial != 0 ? " to 1000 are tried under what that leaves"
                        : " to 1000 are tried under the last record's name and path";
  put_line();
}

void Report::area_converted(int64_t an, const ra::FILES& area, std::string_view access,
                            bool past_end) {
  if (an > 0 && an <= kAreas) converted_[static_cast<size_t>(an)] = true;
  tally_ = EntryTally{};
  area_group_count_ = 0;

  put_area_heading(an, area);
  line_ += "  access: ";
  line_ += access;
  put_line();

  if (past_end) {
    ++totals_.past_end;
    line_ +=
        "  past the end of files.ra: converted under the name, path, level, flags and "
        "groups the last record left";
    put_line();
  }
  if (area.name.empty() || area.filepath.empty()) {
    ++totals_.empty_name_or_path;
    line_ += area.name.empty() && area.filepath.empty() ? "  empty name and path"
             : area.name.empty()                        ? "  empty name"
                                                        : "  empty path";
    put_line();
  }
  if (!past_end) put_renumbered(an, area);
  if (!area.filepath.empty() && area.filepath.back() == '\\') {
    ++totals_.backslash_paths;
    line_ += "  path ends in a backslash: entry lines name the files as ";
    append_cp437_as_utf8(line_, area.filepath);
    line_ += "\\FILE.ZIP";
    put_line();
  }
  if (area.attrib2 & ra::attrib2::kAllGroups) {
    ++totals_.all_groups;
    line_ += "  marked for all groups: the area line goes only into the lists of its own groups";
    put_line();
  }
  std::string_view sep = "  flags not carried over: ";
  for (size_t byte = 0; byte < area.flags.size(); ++byte) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      const auto mask = static_cast<uint8_t>(1u << bit);
      if ((area.flags[byte] & mask) == 0 || carried(byte, mask)) continue;
      line_ += sep;
      line_ += static_cast<char>('A' + byte);
      line_ += static_cast<char>('1' + bit);
      sep = " ";
    }
  }
  if (!line_.empty()) {
    ++totals_.flags_lost;
    put_line();
  }
  if (area.security > 255) {
    ++totals_.level_lowered;
    line_ += "  level ";
    add_decimal(area.security);
    line_ += " written as 254";
    put_line();
  }
  folder_ = nullptr;
}

void Report::area_folder(int64_t an, std::string_view filepath, const FolderFacts& folder) {
  if (folder.listing == host::FolderListing::kListed) {
    folder_ = folder.files;
    any_folder_ = true;
    return;
  }
  ++totals_.unchecked_folders;
  if (folder.listing == host::FolderListing::kFailed) {
    any_folder_ = true;
    line_ += "  files not checked: ";
    host::append_host_text_as_utf8(line_, folder.host_dir);
    line_ += ": ";
    host::append_host_text_as_utf8(line_, folder.reason);
    put_line();
    return;
  }
  // Whether any area's folder is on this host is known only at the end: the areas
  // whose folder is not are written there, or one line for all of them.
  std::string line = "files of area ";
  ra::append_decimal(line, an);
  if (filepath.empty()) {
    line += " not checked: its path is empty";
  } else {
    line += " not checked: ";
    append_cp437_as_utf8(line, filepath);
    line += " is not on this host (";
    host::append_host_text_as_utf8(line, folder.host_dir);
    line += ')';
  }
  if (unchecked_.empty()) {
    first_unchecked_ = "area ";
    ra::append_decimal(first_unchecked_, an);
    first_unchecked_ += filepath.empty() ? std::string_view(", with an empty path") : ": ";
    append_cp437_as_utf8(first_unchecked_, filepath);
  }
  unchecked_.push_back(std::move(line));
}

void Report::area_group(uint8_t grp, std::string_view list_file, bool list_existed) {
  bool repeated = false;
  for (size_t i = 0; i < area_group_count_; ++i) repeated = repeated || area_groups_[i] == grp;
  if (area_group_count_ < area_groups_.size()) area_groups_[area_group_count_++] = grp;
  if (repeated) {
    ++totals_.repeated_groups;
    line_ += "  group ";
    add_decimal(grp);
    line_ += " given again: the area line goes into ";
    line_ += list_file;
    line_ += " once more";
    put_line();
    return;
  }
  if (named_[grp]) return;
  ++totals_.headless_slots;
  if (!appended_[grp] && list_existed) old_lists_[grp] = true;
  appended_[grp] = true;
  line_ += "  group ";
  add_decimal(grp);
  line_ += grp <= group_records_ ? " has no name: " : " has no record in FGROUPS.RA: ";
  line_ += list_file;
  line_ += " gets no heading";
  put_line();
}

void Report::check_file(const EntryFacts& facts) {
  namespace field = ra::fileshdr;
  if (folder_ == nullptr || facts.record[field::kL1] == 0) return;
  const std::string_view name =
      ra::pascal_text(facts.record[field::kL1], facts.record + field::kName, ra::kFileNameCapacity);
  const bool found = !name.empty() && folder_->find(name);
  const bool offered =
      facts.kind == EntryFacts::Kind::kListed || facts.kind == EntryFacts::Kind::kIndexed;
  if (found || !offered) return;
  ++totals_.missing_files;
  line_ += "  missing from its folder: ";
  append_cp437_as_utf8(line_, name);
  put_line();
}

void Report::put_hidden(std::string_view label, const EntryFacts& facts) {
  namespace field = ra::fileshdr;
  const std::string_view name =
      ra::pascal_text(facts.record[field::kL1], facts.record + field::kName, ra::kFileNameCapacity);
  line_ += label;
  if (name.empty()) {
    line_ += "record ";
    add_decimal(tally_.read);
  } else {
    append_cp437_as_utf8(line_, name);
  }
  line_ += " (";
  line_ += kReasonWords[static_cast<size_t>(facts.reason)];
  line_ += ')';
  put_line();
}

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
      put_hidden("  indexed only: ", facts);
      return;
    case EntryFacts::Kind::kComment:
      ++tally_.comment[reason];
      if (facts.reason == Reason::kNameless) put_nameless(facts);
      break;
    case EntryFacts::Kind::kDropped:
      ++tally_.dropped[reason];
      put_hidden("  not carried over: ", facts);
      if (facts.reason == Reason::kNameless) put_nameless(facts);
      return;
  }

  const bool listed = facts.kind == EntryFacts::Kind::kListed;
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
    ++totals_.cut_bytes;
    line_ += "  description cut at 512 bytes: ";
    append_cp437_as_utf8(line_, filename);
    put_line();
  }
  if (lines) {
    ++totals_.cut_lines;
    line_ += "  description cut at 20 lines: ";
    append_cp437_as_utf8(line_, filename);
    put_line();
  }
  if (words > 0) {
    totals_.cut_words += words;
    line_ += words == 1 ? "  word cut at 44 columns: " : "  words cut at 44 columns: ";
    append_cp437_as_utf8(line_, filename);
    if (words > 1) {
      line_ += " (";
      add_decimal(words);
      line_ += ')';
    }
    put_line();
  }
}

void Report::area_done(std::string_view hdr_name, uint64_t partial) {
  if (folder_ != nullptr) {
    folder_->for_each_unnamed([this](std::string_view name) {
      // The run's own staged files, where the area folder is an output folder.
      if (host::Staging::is_staged_name(name)) return;
      ++totals_.unlisted_files;
      line_ += "  in the folder, not in the file base: ";
      host::append_host_text_as_utf8(line_, name);
      put_line();
    });
  }
  add_counts(tally_, "  ");
  add_to(totals_.entries, tally_);
  put_partial("  ", hdr_name, partial);
}

void Report::area_not_converted(int64_t an, const ra::FILES& area) {
  ++totals_.not_converted;
  put_area_heading(an, area);
  line_ += "  not converted: no header file";
  put_line();
  put_renumbered(an, area);
}

void Report::put_renumbered(int64_t an, const ra::FILES& area) {
  if (area.areanum == 0 || area.areanum == an) return;
  ++totals_.renumbered;
  line_ += "  files.ra record ";
  add_decimal(an);
  line_ += " carries area number ";
  add_decimal(area.areanum);
  line_ += ": this base numbers its areas itself; areas are converted by their position";
  put_line();
}

void Report::put_nameless(const EntryFacts& facts) {
  // Real bases store a comment line of a listing as an entry without a name.
  constexpr size_t kShown = 60;
  if (facts.description == nullptr) return;
  const std::string_view text = ra::description_text(*facts.description);
  if (text.empty()) return;
  ++totals_.nameless_described;
  line_ += facts.kind == EntryFacts::Kind::kComment
               ? "  nameless entry written as a comment line: "
               : "  nameless entry with a description, not carried over: ";
  append_cp437_as_utf8(line_, text.substr(0, kShown));
  if (text.size() > kShown) {
    line_ += " ... (";
    add_decimal(static_cast<int64_t>(text.size()));
    line_ += " characters)";
  }
  put_line();
}

void Report::put_leftover(int64_t& count, std::string_view label, std::string_view path) {
  if (count++ == 0) put_line();
  line_ += label;
  host::append_host_text_as_utf8(line_, path);
  put_line();
}

void Report::header_file_unread(std::string_view path) {
  put_leftover(totals_.unread_headers, "header file never looked at: ", path);
}

void Report::stale_listing(std::string_view path) {
  put_leftover(totals_.stale_listings, "listing not written by this run: ", path);
}

void Report::end(int64_t an, int64_t ac, int64_t fc) {
  GroupListPath list;
  for (size_t grp = 0; grp < kGroups; ++grp) {
    if (!old_lists_[grp]) continue;
    if (totals_.old_group_lists++ == 0) put_line();
    list.set(static_cast<int64_t>(grp));
    line_ += "group list from before the run, appended to: ";
    line_ += list.path();
    put_line();
  }

  if (!unchecked_.empty()) {
    put_line();
    if (!any_folder_) {
      line_ += "files not checked: no area folder is on this host (the first, ";
      line_ += first_unchecked_;
      line_ += ')';
      put_line();
    }
    if (any_folder_) {
      for (std::string& line : unchecked_) {
        line_ = std::move(line);
        put_line();
      }
    }
  }

  put_outputs();

  put_line();
  line_ += "Totals";
  put_line();
  line_ += "  ";
  add_count("area numbers checked", an, nullptr);
  line_ += "  ";
  add_count("areas converted", ac, nullptr);
  line_ += "  ";
  add_count("files listed", fc, nullptr);
  add_counts(totals_.entries, "  ");
  const std::pair<std::string_view, int64_t> kinds[] = {
      {"areas not converted, with a record but no header file", totals_.not_converted},
      {"areas past the end of files.ra", totals_.past_end},
      {"areas with an empty name or path", totals_.empty_name_or_path},
      {"areas with flags not carried over", totals_.flags_lost},
      {"levels written as 254", totals_.level_lowered},
      {"group slots without a heading", totals_.headless_slots},
      {"groups given again", totals_.repeated_groups},
      {"descriptions cut at 512 bytes", totals_.cut_bytes},
      {"descriptions cut at 20 lines", totals_.cut_lines},
      {"words cut at 44 columns", totals_.cut_words},
      {"partial records", totals_.partial_records},
      {"header files never looked at", totals_.unread_headers},
      {"listings not written by this run", totals_.stale_listings},
      {"group lists from before the run", totals_.old_group_lists},
      {"files missing from their folder", totals_.missing_files},
      {"files in a folder, not in the file base", totals_.unlisted_files},
      {"areas whose files were not checked", totals_.unchecked_folders},
      {"outputs new", totals_.outputs[static_cast<size_t>(host::OutputFate::kNew)]},
      {"outputs changed", totals_.outputs[static_cast<size_t>(host::OutputFate::kChanged)]},
      {"outputs unchanged", totals_.outputs[static_cast<size_t>(host::OutputFate::kUnchanged)]},
      {"outputs appended to", totals_.outputs[static_cast<size_t>(host::OutputFate::kAppended)]},
  };
  for (const auto& [label, count] : kinds) {
    line_ += "  ";
    add_count(label, count, nullptr);
  }
  // What real bases hold and the test bases do not: only when there is any.
  const std::pair<std::string_view, int64_t> real_base_kinds[] = {
      {"files.ra records carrying another area number", totals_.renumbered},
      {"areas whose path ends in a backslash", totals_.backslash_paths},
      {"areas marked for all groups", totals_.all_groups},
      {"nameless entries with a description", totals_.nameless_described},
  };
  for (const auto& [label, count] : real_base_kinds) {
    if (count == 0) continue;
    line_ += "  ";
    add_count(label, count, nullptr);
  }
  out_.complete();
}

void Report::outputs(std::vector<host::Staging::Fate> fates, bool check_only, bool converted) {
  fates_ = std::move(fates);
  check_only_ = check_only;
  converted_any_ = converted;
}

void Report::put_outputs() {
  put_line();
  if (!converted_any_) {
    line_ += "Outputs: none is changed, as no area was converted";
    put_line();
    return;
  }
  line_ += check_only_ ? "Outputs a real run would write, in the order it first opens them"
                       : "Outputs, in the order the run first opens them";
  put_line();
  for (const host::Staging::Fate& f : fates_) {
    ++totals_.outputs[static_cast<size_t>(f.fate)];
    line_ += "  ";
    line_ += f.dos_name;
    line_ += ": ";
    switch (f.fate) {
      case host::OutputFate::kNew:
        line_ += "new";
        break;
      case host::OutputFate::kChanged:
        line_ += "changed";
        break;
      case host::OutputFate::kUnchanged:
        line_ += "unchanged";
        break;
      case host::OutputFate::kAppended:
        line_ += "appended to (";
        add_decimal(f.lines_added);
        line_ += f.lines_added == 1 ? " line added)" : " lines added)";
        break;
      case host::OutputFate::kDirect:
        line_ += "written directly, no file (a device or a pipe)";
        break;
    }
    put_line();
  }
}

void Report::stopped(std::string_view message) {
  put_line();
  line_ += "The run stopped: ";
  if (message.ends_with('\n')) message.remove_suffix(1);  // the console's line end
  host::append_host_text_as_utf8(line_, message);
  put_line();
  out_.complete();
}

}  // namespace tbbs
