#ifndef FBCONVERT_TESTING_INSTALLATION_H_
#define FBCONVERT_TESTING_INSTALLATION_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk.h"
#include "ra/records.h"
#include "testing/temp_dir.h"

namespace testing_support {

/// Returns an environment that holds the variables `vars` alone, for a drive mapping
/// (host::Disk) made in a test's own process.
host::EnvLookup env_of(std::map<std::string, std::string> vars);

/// Returns the bytes of one encoded record.
std::string encode(const ra::GROUP& record);
std::string encode(const ra::FILES& record);
std::string encode(const ra::FILESHDR& record);

/// A Remote Access installation and TBBS drive laid out in a temporary folder:
///   root/c/ is drive C: (root/c/tbbs/files/ exists), root/d/ is drive D:,
///   root/d/RA/ is the Remote Access directory (RA=D:\RA), root/work/ the current
///   directory of a run. Every file is written by the calls below.
class Installation {
 public:
  explicit Installation(std::string root);

  const std::string& root() const { return root_; }
  std::string ra_dir() const { return join(root_, "d/RA"); }
  std::string out_dir() const { return join(root_, "c/tbbs/files"); }
  std::string work_dir() const { return join(root_, "work"); }

  /// Writes config.ra (one all-zero record).
  void write_config();
  /// Writes FGROUPS.RA from `records`, followed by `tail` (e.g. a partial record).
  void write_groups(const std::vector<ra::GROUP>& records, std::string_view tail = {});
  /// Writes files.ra from `records`, followed by `tail`.
  void write_areas(const std::vector<ra::FILES>& records, std::string_view tail = {});
  /// Writes filebase/hdr/fdbN.hdr and, unless `txt` is null, filebase/txt/fdbN.txt.
  void write_area_files(int area, const std::vector<ra::FILESHDR>& headers, const std::string* txt,
                        std::string_view hdr_tail = {});

  /// The environment for a run on this installation: RA and the drive variables.
  std::map<std::string, std::string> environment() const;

 private:
  std::string root_;
};

/// A name-only GROUP record.
ra::GROUP group(std::string_view name);

/// A FILES record with its name and path, everything else zero.
ra::FILES area(std::string_view name, std::string_view filepath = {});

/// A FILES record in group 1 with a name and a path of 40 characters each: a run
/// converting many areas under it writes many times what a pipe holds to the console.
ra::FILES long_named_area();

/// The packed date word of 7 March 1994, as the high half of a `filedate`.
constexpr int32_t kMarch7th1994 = 0x1C67 << 16;

/// A named entry of the given size and attributes, uploaded by Sysop on 03-07-94,
/// downloaded 3 times, its description at `ptr`.
ra::FILESHDR entry(std::string_view name, int32_t size, uint8_t attrib = 0, int32_t ptr = 0);

/// The two summary lines that end a complete run.
std::string summary(int64_t an, int64_t ac, int64_t fc);

/// The diagnostic that ends a run stopped by a fatal condition.
inline constexpr char kNothingChanged[] = "fbconvert: no file was changed\n";

/// The names in folder `dir`, sorted.
std::vector<std::string> file_names(const std::string& dir);

}  // namespace testing_support

#endif  // FBCONVERT_TESTING_INSTALLATION_H_
