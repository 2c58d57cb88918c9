#include "run/report_facts.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "host/input_file.h"
#include "host/io_error.h"
#include "host/paths.h"
#include "ra/coding.h"
#include "ra/decimal.h"
#include "ra/record_io.h"
#include "ra/records.h"
#include "tbbs/file_names.h"

namespace run {
namespace {

// Returns the whole of the file `dos_path`, read through `disk`'s drive mapping but not
// as an input of the run (an output it replaces is no input); nullopt when there is none
// or it is no regular file that can be read.
std::optional<std::string> read_whole(host::Disk& disk, const std::string& dos_path) {
  host::InputFile file;
  std::string reason;
  if (!file.open(disk.resolve(dos_path), dos_path, reason)) return std::nullopt;
  std::string text;
  try {
    char chunk[16384];
    size_t got;
    while ((got = file.read(chunk, sizeof chunk)) > 0) text.append(chunk, got);
  } catch (const host::IoError&) {
    return std::nullopt;
  }
  return text;
}

// Calls `visit` with each line of `text`, without its line end (CR LF or LF).
template <typename Visit>
void for_each_line(std::string_view text, Visit visit) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    visit(line);
  }
}

}  // namespace

std::unique_ptr<ReportFacts::AreaLines> ReportFacts::read_area_lines(std::string_view dos_path,
                                                                     std::string_view file_name) {
  const std::optional<std::string> text = read_whole(disk_, std::string(dos_path));
  if (!text) return nullptr;
  auto list = std::make_unique<AreaLines>();
  list->file_name = file_name;
  for_each_line(*text, [&list](std::string_view line) {
    const int64_t an = tbbs::parse_area_line(line);
    if (an > 0) list->lines.try_emplace(an, AreaLines::Line{std::string(line)});
  });
  return list;
}

void ReportFacts::compare_area_line(AreaLines& list, int64_t an, std::string_view arealine) {
  const auto [at, added] = list.lines.try_emplace(an);
  if (at->second.seen) return;  // a group given again
  at->second.seen = true;
  if (added) {
    report_.area_line_change(tbbs::Report::Change::kAdded, an, list.file_name);
  } else if (at->second.text != arealine) {
    report_.area_line_change(tbbs::Report::Change::kChanged, an, list.file_name);
  }
}

void ReportFacts::tell_removed_lines(const AreaLines& list) {
  for (const auto& [an, line] : list.lines) {
    if (!line.seen) report_.area_line_change(tbbs::Report::Change::kRemoved, an, list.file_name);
  }
}

void ReportFacts::group_named(int64_t grp) {
  report_.group_named(grp);
  // Its list is made anew: the area lines it held before are compared with the new ones.
  if (grp > 0 && grp < static_cast<int64_t>(groups_.size())) {
    tbbs::GroupListPath list;
    list.set(grp);
    groups_[static_cast<size_t>(grp)] = read_area_lines(list.path(), list.file_name());
  }
}

void ReportFacts::area_group(uint8_t grp, std::string_view list_path, std::string_view list_file) {
  report_.area_group(grp, list_file, disk_.exists(list_path));
  if (groups_[grp] != nullptr) compare_area_line(*groups_[grp], area_, arealine_);
}

void ReportFacts::read_old_listing(int64_t an) {
  old_listing_ = false;
  old_entries_.clear();
  tbbs::listing_path(scratch_, an);
  // Read as read_whole reads, but a chunk at a time: only its entries are kept.
  host::InputFile file;
  std::string reason;
  if (!file.open(disk_.resolve(scratch_), scratch_, reason)) return;
  try {
    old_entries_.read(file);
  } catch (const host::IoError&) {
    old_entries_.clear();
    return;
  }
  old_listing_ = true;
}

void ReportFacts::compare_entry(const tbbs::EntryFacts& facts) {
  namespace field = ra::fileshdr;
  const std::string_view name =
      ra::pascal_text(facts.record[field::kL1], facts.record + field::kName, ra::kFileNameCapacity);
  scratch_.clear();
  ra::append_decimal(scratch_, ra::decode_i32(facts.record + field::kSize));
  char date[16];
  const std::string_view date_text(
      date, static_cast<size_t>(
                ra::write_dos_date(date, ra::decode_u16(facts.record + field::kDateWord)) - date));
  // Every byte of the entry's lines counts; the size and the date are told apart. An old
  // listing saved by an editor with LF line ends would make each entry a change: those
  // are counted once for the area instead.
  switch (old_entries_.match(name, scratch_, date_text, facts.lines)) {
    case tbbs::OldListing::Match::kAdded:
      report_.listing_change(tbbs::Report::Change::kAdded, name);
      break;
    case tbbs::OldListing::Match::kSame:
      break;
    case tbbs::OldListing::Match::kLineEnds:
      ++line_ends_only_;
      break;
    case tbbs::OldListing::Match::kSizeDate:
      report_.listing_change(tbbs::Report::Change::kChanged, name);
      break;
    case tbbs::OldListing::Match::kText:
      report_.listing_change(tbbs::Report::Change::kTextChanged, name);
      break;
  }
}

void ReportFacts::compare_comment(std::string_view lines) {
  // Taken line by line as the old listing's are: a description's own line break makes
  // a line of its own, which only counts when it starts with ";" too.
  for_each_line(lines, [this](std::string_view line) {
    if (line.starts_with(';') && !old_entries_.match_comment(line)) {
      report_.comment_line_change(tbbs::Report::Change::kAdded, line);
    }
  });
}

void ReportFacts::area_converted(int64_t an, const ra::FILES& area, std::string_view access,
                                 bool past_end, std::string_view arealine) {
  report_.area_converted(an, area, access, past_end);
  if (!far_read_) {
    far_read_ = true;
    far_ = read_area_lines(tbbs::kFarPath, tbbs::kFarName);
  }
  if (far_ != nullptr) compare_area_line(*far_, an, arealine);
  arealine_.assign(arealine);
  read_old_listing(an);
  area_ = an;
  current_ = SIZE_MAX;
  tbbs::FolderFacts folder;
  host_dir_.clear();
  reason_.clear();
  if (!area.filepath.empty()) {
    host_dir_ = disk_.resolve(area.filepath);
    // Another spelling of a folder held (another case, a link to it) is that folder.
    std::string real = host::real_path(host_dir_);
    if (real.empty()) real = host_dir_;
    for (size_t i = 0; i < held_; ++i) {
      if (host::same_path(folders_[i]->real, real)) current_ = i;
    }
    if (current_ == SIZE_MAX) {
      // A folder object is reused once let go, with its tables' room.
      if (held_ == folders_.size()) folders_.push_back(std::make_unique<Folder>());
      Folder& f = *folders_[held_];
      folder.listing = f.files.list(host_dir_, reason_);
      if (folder.listing == host::FolderListing::kListed) {
        f.real = std::move(real);
        f.areas.clear();
        const auto at = static_cast<size_t>(an);
        f.last = at < last_of_folder_.size() && last_of_folder_[at] > an ? last_of_folder_[at] : an;
        current_ = held_++;
      }
    } else {
      folder.listing = host::FolderListing::kListed;
    }
  }
  // A folder missing is one on this host, or its drive is not.
  if (folder.listing == host::FolderListing::kMissing && !area.filepath.empty()) {
    if (const std::optional<host::Disk::DriveUse> drive = disk_.absent_drive(area.filepath)) {
      folder.absent_drive = drive->letter;
      drive_root_ = drive->root;
      folder.drive_root = drive_root_;
    }
  }
  folder.host_dir = host_dir_;
  folder.reason = reason_;
  if (current_ != SIZE_MAX) {
    Folder& f = *folders_[current_];
    f.areas.push_back(static_cast<int16_t>(an));
    folder.files = &f.files;
  }
  report_.area_folder(an, area.filepath, folder);
}

void ReportFacts::area_done(std::string_view hdr_name, uint64_t partial) {
  if (line_ends_only_ > 0) report_.line_ends_changed(line_ends_only_);
  line_ends_only_ = 0;
  if (old_listing_) {
    old_entries_.for_each_unmatched([this](std::string_view name) {
      report_.listing_change(tbbs::Report::Change::kRemoved, name);
    });
    old_entries_.for_each_unmatched_comment([this](std::string_view line) {
      report_.comment_line_change(tbbs::Report::Change::kRemoved, line);
    });
    if (old_entries_.reordered()) report_.entries_reordered();
    old_listing_ = false;
    old_entries_.clear();
  }
  if (current_ != SIZE_MAX && area_ >= folders_[current_]->last) finish(current_);
  current_ = SIZE_MAX;
  report_.area_done(hdr_name, partial);
}

void ReportFacts::areas_done() {
  if (far_ != nullptr) tell_removed_lines(*far_);
  for (const std::unique_ptr<AreaLines>& list : groups_) {
    if (list != nullptr) tell_removed_lines(*list);
  }
  // The folders of areas after which no area with a header file named them.
  while (held_ > 0) finish(0);
}

void ReportFacts::finish(size_t folder) {
  report_.folder_done(folders_[folder]->areas, folders_[folder]->files);
  // The held folders stay in the order they were listed.
  std::unique_ptr<Folder> done = std::move(folders_[folder]);
  for (size_t i = folder; i + 1 < held_; ++i) folders_[i] = std::move(folders_[i + 1]);
  folders_[--held_] = std::move(done);
}

}  // namespace run
