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

// Whether `a` and `b` are the same text but for a CR before an LF in one and not the other.
bool same_but_line_ends(std::string_view a, std::string_view b) {
  const auto skip_cr = [](std::string_view s, size_t& i) {
    if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n') ++i;
  };
  size_t i = 0;
  size_t j = 0;
  for (;; ++i, ++j) {
    skip_cr(a, i);
    skip_cr(b, j);
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i] != b[j]) return false;
  }
}

// Returns `text` in lower case, as DOS names compare.
std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// Returns the text of `line` up to the next two spaces from `at`, and moves `at` past them.
std::string_view field(std::string_view line, size_t& at) {
  if (at >= line.size()) return {};
  const size_t end = std::min(line.find("  ", at), line.size());
  const std::string_view text = line.substr(at, end - at);
  at = end + 2;
  return text;
}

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
  std::optional<std::string> text = read_whole(disk_, scratch_);
  if (!text) return;
  // Kept until the area is done: the entries point into it, and the new listing, which
  // is written meanwhile, is compared with it rather than with the file read again.
  old_text_ = std::move(*text);
  disk_.compare_output_with(scratch_, old_text_);
  const std::string_view listing = old_text_;
  // An entry line is PATH\\NAME, its size and its date, each followed by two spaces; its
  // continuation lines start with "!>" and comment lines with a semicolon. An entry's
  // lines are the entry line and the continuation lines after it, line ends and all.
  OldEntry* entry = nullptr;
  for (size_t at = 0; at < listing.size();) {
    size_t next = listing.find('\n', at);
    next = next == std::string_view::npos ? listing.size() : next + 1;
    const std::string_view whole = listing.substr(at, next - at);  // with its line end
    std::string_view line = whole;
    at = next;
    if (line.starts_with("!>")) {
      if (entry != nullptr) {
        entry->lines = std::string_view(entry->lines.data(), entry->lines.size() + whole.size());
      }
      continue;
    }
    entry = nullptr;
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    size_t pos = 0;
    std::string_view name = field(line, pos);
    const size_t slash = name.rfind('\\');
    if (slash == std::string_view::npos) continue;
    name.remove_prefix(slash + 1);
    if (name.empty()) continue;
    OldEntry found;
    found.name = name;
    found.size = field(line, pos);
    found.date = field(line, pos);
    found.lines = whole;
    const auto [placed, added] = old_entries_.emplace(folded(name), found);
    // A name listed twice: the first is the one compared.
    if (added) entry = &placed->second;
  }
  old_listing_ = true;
}

void ReportFacts::compare_entry(const tbbs::EntryFacts& facts) {
  namespace field = ra::fileshdr;
  const std::string_view name =
      ra::pascal_text(facts.record[field::kL1], facts.record + field::kName, ra::kFileNameCapacity);
  const auto found = old_entries_.find(folded(name));
  if (found == old_entries_.end()) {
    report_.listing_change(tbbs::Report::Change::kAdded, name);
    return;
  }
  OldEntry& old = found->second;
  old.seen = true;
  if (old.lines == facts.lines) return;
  // An old listing saved by an editor with LF line ends would make each entry a change:
  // those are counted once for the area instead.
  if (same_but_line_ends(old.lines, facts.lines)) {
    ++line_ends_only_;
    return;
  }
  // Every byte of the entry's lines counts; the size and the date are told apart.
  scratch_.clear();
  ra::append_decimal(scratch_, ra::decode_i32(facts.record + field::kSize));
  char date[16];
  const std::string_view date_text(
      date, static_cast<size_t>(
                ra::write_dos_date(date, ra::decode_u16(facts.record + field::kDateWord)) - date));
  report_.listing_change(old.size != scratch_ || old.date != date_text
                             ? tbbs::Report::Change::kChanged
                             : tbbs::Report::Change::kTextChanged,
                         name);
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
    std::vector<const OldEntry*> removed;
    for (const auto& [key, entry] : old_entries_) {
      if (!entry.seen) removed.push_back(&entry);
    }
    std::sort(removed.begin(), removed.end(),
              [](const OldEntry* a, const OldEntry* b) { return a->name < b->name; });
    for (const OldEntry* entry : removed) {
      report_.listing_change(tbbs::Report::Change::kRemoved, entry->name);
    }
    old_listing_ = false;
    old_entries_.clear();
    // old_text_ stays until the next area's old listing is read: the listing, closed after
    // this, is compared with it to its last byte.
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
