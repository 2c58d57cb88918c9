#ifndef FBCONVERT_HOST_HOST_TEXT_H_
#define FBCONVERT_HOST_HOST_TEXT_H_

#include <string>
#include <string_view>

namespace host {

/// Appends `text`, as this system gives it (a host path, a file name found in a folder,
/// an environment value, the system's words for an error), to `out` as UTF-8, for the
/// report. On POSIX, where names are UTF-8 by convention, the bytes as they are; on
/// Windows the text of the ANSI code page that the system's ...A calls use, converted.
/// Either way through append_utf8_escaped, so a name is one line of valid UTF-8.
void append_host_text_as_utf8(std::string& out, std::string_view text);

/// Appends the UTF-8 text `text` to `out`, each byte that is no part of a well-formed
/// character (a name copied from a DOS disk, in its code page), each control byte (0x00
/// to 0x1F, 0x7F: a line break or a terminal's escape in a name) and each byte of a C1
/// control (U+0080 to U+009F, U+0085 a line break among them) or of a line or paragraph
/// separator (U+2028, U+2029) as `\xNN`, so that a name stays one line in any viewer.
void append_utf8_escaped(std::string& out, std::string_view text);

/// Returns the local date and time now, with its offset from UTC, as
/// "2026-12-25 23:40:12 +0100".
std::string local_time_text();

}  // namespace host

#endif  // FBCONVERT_HOST_HOST_TEXT_H_
