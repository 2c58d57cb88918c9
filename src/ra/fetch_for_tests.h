#ifndef FBCONVERT_RA_FETCH_FOR_TESTS_H_
#define FBCONVERT_RA_FETCH_FOR_TESTS_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "host/input_file.h"
#include "ra/record_io.h"

// For tests and fuzzers only: the description fetch in its plain form, one read into a
// buffer of its own, against which the converter's own fetch (fetch_raw_description) is
// checked.

namespace ra {

/// Space for one long description.
using DescriptionBuffer = std::array<char, kDescriptionSize>;

/// Returns the long description at byte `longdescptr` of the description file `stream`:
/// the bytes up to its first NUL, at most 512, ending early at the end of the file. The
/// view points into `buffer`. An offset at or past the end, or a negative one (only a
/// damaged file holds it), yields an empty description. Throws host::IoError on a read
/// error.
std::string_view fetch_description(host::InputFile& stream, int32_t longdescptr,
                                   DescriptionBuffer& buffer);

}  // namespace ra

#endif  // FBCONVERT_RA_FETCH_FOR_TESTS_H_
