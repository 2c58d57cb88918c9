#include "run/options.h"

#include <string_view>

namespace run {

Options parse_options(std::span<const char* const> args) {
  Options options;
  for (const char* given : args) {
    const std::string_view arg = given;
    if (arg == "-h" || arg == "--help" || arg == "/?") {
      options.request = Options::Request::kHelp;
      return options;
    }
    if (arg == "--version") {
      options.request = Options::Request::kVersion;
      return options;
    }
    if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    options.request = Options::Request::kRejected;
    options.rejected.assign(arg);
    return options;
  }
  return options;
}

}  // namespace run
