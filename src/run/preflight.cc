#include "run/preflight.h"

#include <cstdio>
#include <string>

#include "run/report_path.h"
#include "run/usage.h"

namespace run {

int preflight(host::Disk& disk, std::string_view ra_env, const Options& options) {
  if (!options.report.empty() && options.report != "-") {
    if (auto why = report_path_conflict(disk, ra_env, options.report)) {
      std::fputs(report_refusal_text(options.report, *why).c_str(), stderr);
      return 2;
    }
  }
  // The refusal of a stream goes to the other stream, or nowhere
  // (fbconvert >>c:\tbbs\files\files.far).
  const auto out_conflict = stream_conflict(disk, ra_env, 1);
  const auto err_conflict = stream_conflict(disk, ra_env, 2);
  if (!out_conflict && !err_conflict) return 0;
  const std::string text = out_conflict ? stream_refusal_text("standard output", *out_conflict)
                                        : stream_refusal_text("standard error", *err_conflict);
  if (!err_conflict) {
    std::fputs(text.c_str(), stderr);
  } else if (!out_conflict) {
    std::fputs(text.c_str(), stdout);
  }
  return 2;
}

}  // namespace run
