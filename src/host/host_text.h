#ifndef FBCONVERT_HOST_HOST_TEXT_H_
#define FBCONVERT_HOST_HOST_TEXT_H_

#include <string>
#include <string_view>

namespace host {

/// Appends `text`, as this system gives it (a host path, a file name found in a folder,
/// an environment value, the system's words for an error), to `out` as UTF-8, for the
/// report. On POSIX, where names are UTF-8 by convention, the bytes as they are; on
/// Windows the text of the ANSI code page that the system's ...A calls use, converted.
/// The system's: host_text_posix.cc, host_text_win.cc.
void append_host_text_as_utf8(std::string& out, std::string_view text);

}  // namespace host

#endif  // FBCONVERT_HOST_HOST_TEXT_H_
