#include "run/options.h"

#include <string_view>

namespace run {

Options parse_options(std::span<const char* const> args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-h" || arg == "--help" || arg == "/?") {
      options.request = Options::Request::kHelp;
      return options;
    }
    if (arg == "--version") {
      options.request = Options::Request::kVersion;
      return options;
    }
    if (arg == "--check") {
      options.check = true;
      continue;
    }
    if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
      continue;
    }
    if (arg == "--nameless-comments") {
      options.nameless_comments = true;
      continue;
    }
    if (arg == "--report") {
      // A value that looks like an option is one forgotten: "--report --check" would
      // otherwise write the report over a file named --check and run for real.
      const std::string_view value = i + 1 < args.size() ? args[i + 1] : "";
      if (!value.empty() && (value == "-" || value[0] != '-')) {
        options.report.assign(args[++i]);
        continue;
      }
      options.missing_value = true;
    }
    options.request = Options::Request::kRejected;
    options.rejected.assign(arg);
    return options;
  }
  return options;
}

}  // namespace run
