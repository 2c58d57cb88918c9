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
  bool prune = false;              ///< --prune: what earlier runs wrote and this one does not goes
  /// For kRejected: why the argument `rejected` was not understood.
  enum class Refusal {
    kNone,
    kUnknown,        ///< no such option or argument; `meant` a known one near it, if any
    kMissingValue,   ///< --report without its file name
    kRepeated,       ///< an option given a second time (`meant` its long name)
    kUnwantedValue,  ///< a value after '=' for an option that takes none (`meant` it)
  };
  Refusal refusal = Refusal::kNone;
  std::string rejected;  ///< the argument not understood, for kRejected
  std::string meant;     ///< the known long option `rejected` concerns, or is near to
};

/// Returns what `args` (the arguments after the program's name) ask for. They are read
/// in order, and the first help or version request or argument not understood decides:
/// the rest are not looked at. A long option's value may follow it or be joined to it by
/// '=' (--report=FILE); an option may be given once.
Options parse_options(std::span<const char* const> args);

}  // namespace run

#endif  // FBCONVERT_RUN_OPTIONS_H_
