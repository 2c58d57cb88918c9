#ifndef FBCONVERT_TBBS_AREAS_H_
#define FBCONVERT_TBBS_AREAS_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "host/console.h"
#include "host/disk.h"
#include "host/input_file.h"
#include "host/text_output.h"
#include "ra/records.h"
#include "tbbs/counters.h"
#include "tbbs/report.h"

namespace tbbs {

/// The access clause of an area line, e.g. 'A1=---X---- P>=10', apostrophes included.
struct AccessText {
  std::array<char, 24> chars{};
  size_t length = 0;
  std::string_view view() const { return std::string_view(chars.data(), length); }
};

/// Returns the access clause of the area `files`: "A1=" and eight flag characters, each
/// a hyphen except for an X at character 2 (flags byte 2 bit 0x01), 3 (byte 0 bit 0x08),
/// 4 (byte 1 bit 0x20) and 5 (byte 0 bit 0x80) when that bit is set; then " P>=" and the
/// area's level, `security` with values above 255 lowered to 254.
AccessText access_text(const ra::FILES& files);

/// The area phase: walks area numbers 1 to 1000 over FILESRA and converts every area
/// that has a header file under `filebasepath`, telling `report`, when there is one,
/// what it finds. On return `counters.an` is 1000. Throws Fatal or host::IoError.
void convert_areas(host::Disk& disk, host::Console& console, host::InputFile& FILESRA,
                   host::TextOutput& FARfile, host::TextOutput& ALLFILES,
                   std::string_view filebasepath, Counters& counters, Report* report);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_AREAS_H_
