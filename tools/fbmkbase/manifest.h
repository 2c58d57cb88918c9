#ifndef FBCONVERT_TOOLS_FBMKBASE_MANIFEST_H_
#define FBCONVERT_TOOLS_FBMKBASE_MANIFEST_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ra/records.h"

// The manifest of a Remote Access file base: a text file of groups, file areas and file
// entries that fbmkbase turns into the installation's record files. The format is line
// based; fbmkbase(1), docs/fbmkbase.1, describes it.

namespace fbmkbase {

/// One record of FGROUPS.RA; its number is its position in the file.
struct Group {
  int number = 0;
  std::string name;  ///< empty for an unnamed record
};

/// One file entry of an area: a header record and its long description.
struct Entry {
  std::string name;
  int32_t size = 0;
  int32_t filedate = 0;  ///< packed DOS date (high word) and time (low word)
  std::string uploader;
  uint16_t timesdl = 0;
  uint8_t attrib = 0;
  std::string description;  ///< its lines joined by CR LF
};

/// One record of FILES.RA with the area's file base.
struct Area {
  int number = 0;
  std::string name;
  std::string filepath;
  uint16_t security = 0;
  ra::FlagType flags{};
  std::array<uint16_t, 4> groups{};  ///< primary group, then alternate groups 1 to 3
  bool filebase = true;              ///< whether fdbN.hdr and fdbN.txt are written
  std::vector<Entry> entries;
};

/// A whole manifest, groups and areas each in ascending number order.
struct Manifest {
  std::vector<Group> groups;
  std::vector<Area> areas;
};

/// One fault found in a manifest.
struct ManifestError {
  int line = 0;
  std::string message;
};

/// Highest area number the converter reads.
inline constexpr int kMaxArea = 1000;
/// Highest group number.
inline constexpr int kMaxGroup = 1000;

/// Parses the manifest `text` into `manifest`. Returns every fault found, in line order;
/// the manifest is only usable when none is returned.
std::vector<ManifestError> parse_manifest(std::string_view text, Manifest& manifest);

/// Returns the packed DOS date and time for a date and time of day, or -1 when they lie
/// outside what the packed form holds (1980 to 2107, real calendar days).
int64_t pack_dos_datetime(int year, int month, int day, int hour, int minute, int second);

}  // namespace fbmkbase

#endif  // FBCONVERT_TOOLS_FBMKBASE_MANIFEST_H_
