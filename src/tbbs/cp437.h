#ifndef FBCONVERT_TBBS_CP437_H_
#define FBCONVERT_TBBS_CP437_H_

#include <string>
#include <string_view>

namespace tbbs {

/// Appends `text`, bytes of code page 437 as the file base stores its names and
/// descriptions, to `out` as UTF-8, for a reader on today's systems: bytes 0x80 to 0xFF
/// as the characters they show on a DOS screen (0x82 as U+00E9, 0xB3 as U+2502), the
/// control bytes 0x00 to 0x1F and 0x7F as the four characters \xNN (hex digits in upper
/// case), every other byte as itself.
void append_cp437_as_utf8(std::string& out, std::string_view text);

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_CP437_H_
