#ifndef FBCONVERT_RUN_OPTIONS_H_
#define FBCONVERT_RUN_OPTIONS_H_

#include <span>
#include <string>

namespace run {

/// What the command line asks for.
struct Options {
  enum class Request {
    kConvert,   ///< run the conversion
    kHelp,      ///< -h, --help, /?: print the usage
    kVersion,   ///< --version: print the version
    kRejected,  ///< an argument not understood: change nothing
  };
  Request request = Request::kConvert;
  bool check = false;  ///< --check: the whole run, then every file left as it was
  bool quiet = false;  ///< -q, --quiet: no banner and no progress lines
  std::string report;  ///< --report FILE: the report's host file, "-" for standard output
  bool nameless_comments = false;  ///< --nameless-comments: nameless entries as comment lines
  std::string rejected;            ///< the argument not understood, for kRejected
  bool missing_value = false;      ///< for kRejected: `rejected` is an option without its value
};

/// Returns what `args` (the arguments after the program's name) ask for. They are read
/// in order, and the first help or version request or argument not understood decides:
/// the rest are not looked at.
Options parse_options(std::span<const char* const> args);

}  // namespace run

#endif  // FBCONVERT_RUN_OPTIONS_H_
