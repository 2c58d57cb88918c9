#include "run/preflight.h"

#include <cstdio>
#include <string>

#include "host/console.h"
#include "host/dos_path.h"
#include "run/report_path.h"
#include "run/usage.h"

namespace run {
namespace {

// Returns why the report value `report` cannot be meant as it would be taken, or nullopt:
// on POSIX the report is a host path, so a DOS path (c:\tbbs\report.txt) would make a
// file of the current folder whose name holds the backslashes. Where the drive mapping
// gives the DOS path a host path that could be a report, that path is the example.
std::optional<std::string> dos_report_path(host::Disk& disk, std::string_view ra_env,
                                           const std::string& report) {
  if (host::host_system() != host::HostSystem::kPosix) return std::nullopt;
  const bool drive = host::dos_path::has_drive(report);
  if (!drive && report.find('\\') == std::string::npos) return std::nullopt;
  std::string example = "~/report.txt";
  if (drive) {
    const std::string mapped = disk.resolve(report);
    if (!report_path_conflict(disk, ra_env, mapped)) example = mapped;
  }
  return "it is written as a DOS path, but the report takes a path of this system: give a "
         "host path, e.g. " +
         example;
}

}  // namespace

int preflight(host::Disk& disk, std::string_view ra_env, const Options& options) {
  if (!options.report.empty() && options.report != "-") {
    auto why = dos_report_path(disk, ra_env, options.report);
    if (!why) why = report_path_conflict(disk, ra_env, options.report);
    if (why) {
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
