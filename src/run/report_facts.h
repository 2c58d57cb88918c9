#ifndef FBCONVERT_RUN_REPORT_FACTS_H_
#define FBCONVERT_RUN_REPORT_FACTS_H_

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk.h"
#include "ra/records.h"
#include "tbbs/area_folder.h"
#include "tbbs/areas.h"
#include "tbbs/groups.h"
#include "tbbs/old_listing.h"
#include "tbbs/report.h"

namespace run {

/// Tells the report what the group and area phases observe, and looks on its behalf at
/// what the phases themselves never look at: the folder of each area converted (listed
/// through the drive mapping of `disk`), and whether a group list was there before the
/// run appended to it; the entries of the listing each area's replaces and the lines of
/// the files.far the run's replaces, to tell what the new ones add, drop or change. A folder that
/// several areas name is listed once and kept from the first of them to the last, so that its files
/// are matched with the entries of all of them and those that none names are told once, under the
/// first.
class ReportFacts final : public tbbs::GroupObserver, public tbbs::AreaObserver {
 public:
  /// `last_of_folder` as tbbs::AreaSurvey gives it (empty: no folder is shared).
  ReportFacts(tbbs::Report& report, host::Disk& disk, std::vector<int16_t> last_of_folder)
      : report_(report), disk_(disk), last_of_folder_(std::move(last_of_folder)) {}

  void group_named(int64_t grp) override;
  void groups_read(int64_t records, uint64_t partial) override {
    report_.groups_read(records, partial);
  }
  void areas_ended(int64_t an, uint64_t partial) override { report_.areas_ended(an, partial); }
  void area_converted(int64_t an, const ra::FILES& area, std::string_view access, bool past_end,
                      std::string_view arealine) override;
  void area_group(uint8_t grp, std::string_view list_path, std::string_view list_file) override;
  void entry(const tbbs::EntryFacts& facts) override {
    report_.entry(facts);
    if (!old_listing_) return;
    if (facts.kind == tbbs::EntryFacts::Kind::kListed) compare_entry(facts);
    if (facts.kind == tbbs::EntryFacts::Kind::kComment) compare_comment(facts.lines);
  }
  void area_done(std::string_view hdr_name, uint64_t partial) override;
  void area_not_converted(int64_t an, const ra::FILES& area) override {
    report_.area_not_converted(an, area);
  }
  void areas_done() override;

 private:
  // A folder listed for the areas that name it.
  struct Folder {
    std::string real;  // the host folder, links resolved
    tbbs::AreaFolder files;
    std::vector<int16_t> areas;  // the areas converted with it so far
    int64_t last = 0;            // the last area that names it
  };

  // Tells the report the files of `folder` that no entry of its areas names, and lets
  // the folder go.
  void finish(size_t folder);
  // Tells the report whether the listed entry of `facts` is new to the old listing or
  // differs from its entry there.
  void compare_entry(const tbbs::EntryFacts& facts);
  // Tells the report each of the comment lines `lines` (as stored, line ends and all)
  // that the old listing does not hold.
  void compare_comment(std::string_view lines);
  // The area lines of a list (files.far, a named group's list) that the run's replaces.
  struct AreaLines {
    struct Line {
      std::string text;
      bool seen = false;  // the new list has a line for its area too
    };
    std::string file_name;          // as the report names the list
    std::map<int64_t, Line> lines;  // by area number
  };
  // Returns the area lines of the list `dos_path`, named `file_name`, as it is before the
  // run; null when there is none.
  std::unique_ptr<AreaLines> read_area_lines(std::string_view dos_path, std::string_view file_name);
  // Tells the report whether area `an`'s line `arealine` is new to `list` or differs.
  void compare_area_line(AreaLines& list, int64_t an, std::string_view arealine);
  // Tells the report the lines of `list` that the new list has no area for.
  void tell_removed_lines(const AreaLines& list);
  // Reads the entries of the listing that area `an`'s replaces, when there is one.
  void read_old_listing(int64_t an);

  int64_t line_ends_only_ = 0;  // entries of the area that differ in their line ends alone

  tbbs::Report& report_;
  host::Disk& disk_;
  std::vector<int16_t> last_of_folder_;
  std::vector<std::unique_ptr<Folder>> folders_;  // listed and kept; [0..held_) in use
  size_t held_ = 0;
  size_t current_ = SIZE_MAX;  // the folder of the area being converted, when listed
  int64_t area_ = 0;           // the area being converted
  std::string host_dir_;
  std::string reason_;
  std::string drive_root_;  // of the area being converted, when its drive is not on this host
  bool far_read_ = false;
  std::unique_ptr<AreaLines> far_;                      // files.far as it was
  std::array<std::unique_ptr<AreaLines>, 256> groups_;  // each named group's list as it was
  std::string arealine_;                                // of the area being converted
  bool old_listing_ = false;      // the area being converted replaces a listing
  tbbs::OldListing old_entries_;  // the entries of the listing it replaces
  std::string scratch_;
};

}  // namespace run

#endif  // FBCONVERT_RUN_REPORT_FACTS_H_
