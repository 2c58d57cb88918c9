#ifndef FBCONVERT_RUN_REPORT_FACTS_H_
#define FBCONVERT_RUN_REPORT_FACTS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/disk.h"
#include "ra/records.h"
#include "tbbs/area_folder.h"
#include "tbbs/areas.h"
#include "tbbs/groups.h"
#include "tbbs/report.h"

namespace run {

/// Tells the report what the group and area phases observe, and looks on its behalf at
/// what the phases themselves never look at: the folder of each area converted (listed
/// through the drive mapping of `disk`), and whether a group list was there before the
/// run appended to it.
class ReportFacts final : public tbbs::GroupObserver, public tbbs::AreaObserver {
 public:
  ReportFacts(tbbs::Report& report, host::Disk& disk) : report_(report), disk_(disk) {}

  void group_named(int64_t grp) override { report_.group_named(grp); }
  void groups_read(int64_t records, uint64_t partial) override {
    report_.groups_read(records, partial);
  }
  void areas_ended(int64_t an, uint64_t partial) override { report_.areas_ended(an, partial); }
  void area_converted(int64_t an, const ra::FILES& area, std::string_view access,
                      bool past_end) override;
  void area_group(uint8_t grp, std::string_view list_path, std::string_view list_file) override {
    report_.area_group(grp, list_file, disk_.exists(list_path));
  }
  void entry(const tbbs::EntryFacts& facts) override { report_.entry(facts); }
  void area_done(std::string_view hdr_name, uint64_t partial) override {
    report_.area_done(hdr_name, partial);
  }
  void area_not_converted(int64_t an, const ra::FILES& area) override {
    report_.area_not_converted(an, area);
  }

 private:
  tbbs::Report& report_;
  host::Disk& disk_;
  tbbs::AreaFolder folder_;  // the files of the folder of the area being converted
  std::string host_dir_;
  std::string reason_;
};

}  // namespace run

#endif  // FBCONVERT_RUN_REPORT_FACTS_H_
