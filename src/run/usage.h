#ifndef FBCONVERT_RUN_USAGE_H_
#define FBCONVERT_RUN_USAGE_H_

#include <string>
#include <string_view>

#include "run/options.h"

namespace run {

/// Returns the text of the help request (--help), with this system's drive lines.
std::string help_text();

/// Returns how RA is set in this system's shell, e.g. RA='D:\RA'.
std::string_view set_ra_example();

/// Returns the lines on standard error for the argument `options` refused (kRejected).
std::string refusal_text(const Options& options);

/// Returns the lines on standard error for the report file `report` refused, `why` saying
/// which file of the run it is.
std::string report_refusal_text(const std::string& report, const std::string& why);

/// Returns the lines on standard error for the standard stream `stream` refused, `why`
/// naming the file it goes to and which file of the run that is.
std::string stream_refusal_text(const std::string& stream, const std::string& why);

/// Returns the lines on standard error for the current folder refused, `why` saying which
/// folder of the Remote Access installation it is and where to run instead.
std::string current_folder_refusal_text(const std::string& why);

}  // namespace run

#endif  // FBCONVERT_RUN_USAGE_H_
