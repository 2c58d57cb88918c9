#include "run/report_facts.h"

#include <utility>

namespace run {

void ReportFacts::area_converted(int64_t an, const ra::FILES& area, std::string_view access,
                                 bool past_end) {
  report_.area_converted(an, area, access, past_end);
  area_ = an;
  current_ = SIZE_MAX;
  tbbs::FolderFacts folder;
  host_dir_.clear();
  reason_.clear();
  if (!area.filepath.empty()) {
    host_dir_ = disk_.resolve(area.filepath);
    for (size_t i = 0; i < held_; ++i) {
      if (folders_[i]->host_dir == host_dir_) current_ = i;
    }
    if (current_ == SIZE_MAX) {
      // A folder object is reused once let go, with its tables' room.
      if (held_ == folders_.size()) folders_.push_back(std::make_unique<Folder>());
      Folder& f = *folders_[held_];
      folder.listing = f.files.list(host_dir_, reason_);
      if (folder.listing == host::FolderListing::kListed) {
        f.host_dir = host_dir_;
        f.areas.clear();
        const auto at = static_cast<size_t>(an);
        f.last = at < last_of_folder_.size() && last_of_folder_[at] > an ? last_of_folder_[at] : an;
        current_ = held_++;
      }
    } else {
      folder.listing = host::FolderListing::kListed;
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
  if (current_ != SIZE_MAX && area_ >= folders_[current_]->last) finish(current_);
  current_ = SIZE_MAX;
  report_.area_done(hdr_name, partial);
}

void ReportFacts::areas_done() {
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
