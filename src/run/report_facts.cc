#include "run/report_facts.h"

namespace run {

void ReportFacts::area_converted(int64_t an, const ra::FILES& area, std::string_view access,
                                 bool past_end) {
  report_.area_converted(an, area, access, past_end);
  tbbs::FolderFacts folder;
  host_dir_.clear();
  reason_.clear();
  if (!area.filepath.empty()) {
    host_dir_ = disk_.resolve(area.filepath);
    folder.listing = folder_.list(host_dir_, reason_);
  }
  folder.host_dir = host_dir_;
  folder.reason = reason_;
  folder.files = &folder_;
  report_.area_folder(an, area.filepath, folder);
}

}  // namespace run
