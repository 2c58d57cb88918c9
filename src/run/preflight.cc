#include "run/preflight.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/dos_path.h"
#include "host/paths.h"
#include "run/report_path.h"
#include "run/usage.h"
#include "tbbs/file_names.h"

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

// Returns why the run may not be started in the current folder, or nullopt: it is, or is
// in, a folder of the Remote Access installation, whose files a run reads and never
// changes, and filemenu.sdl, allfiles.txt and the lock would go there. Folders are
// compared by identity, so that another spelling, a link or a mount of one is caught:
// the current folder and each folder above it with each folder the run reads (a root
// only with itself, as only the files in a root are the run's).
std::optional<std::string> current_folder_conflict(host::Disk& disk, std::string_view ra_env) {
  const std::string here = host::real_path("");
  if (here.empty()) return std::nullopt;  // removed since: the run says so where it meets it
  std::vector<host::sys::FileId> chain;
  if (const auto id = host::identity(here)) chain.push_back(*id);
  if (chain.empty()) return std::nullopt;
  const std::vector<host::sys::FileId> above = host::folders_holding(here);
  chain.insert(chain.end(), above.begin(), above.end());
  std::vector<std::string> looked_at;  // a folder several files of the run name, once
  for (const tbbs::RunFile& f : tbbs::run_files(ra_env)) {
    if (f.role != tbbs::Role::kInputFolder && f.role != tbbs::Role::kFolderReadWhole) continue;
    const std::string resolved = disk.resolve(f.dos_path);
    if (std::find(looked_at.begin(), looked_at.end(), resolved) != looked_at.end()) continue;
    looked_at.push_back(resolved);
    const std::string folder = host::real_path(resolved);
    if (folder.empty()) continue;  // no such folder
    const auto id = host::identity(folder);
    if (!id) continue;
    const size_t depth = host::is_root(folder) ? 1 : chain.size();
    for (size_t i = 0; i < depth; ++i) {
      if (chain[i] != *id) continue;
      const std::string_view output_folder = tbbs::kOutputFolder;
      const std::string board(output_folder.substr(0, output_folder.rfind('\\')));
      return here + (i == 0 ? " is " : " is in ") + f.name +
             ", whose files a run never changes: run fbconvert in the folder that is to "
             "receive filemenu.sdl and allfiles.txt, e.g. " +
             board + " (" + disk.resolve(board) + ")";
    }
  }
  return std::nullopt;
}

}  // namespace

int preflight(host::Disk& disk, std::string_view ra_env, const Options& options) {
  // The streams first: every other refusal is written on standard error, which must go
  // to no file of the run. The refusal of a stream goes to the other stream, or nowhere
  // (fbconvert >>c:\tbbs\files\files.far).
  const auto out_conflict = stream_conflict(disk, ra_env, 1);
  const auto err_conflict = stream_conflict(disk, ra_env, 2);
  if (!out_conflict && !err_conflict) {
    if (!options.report.empty() && options.report != "-") {
      auto why = dos_report_path(disk, ra_env, options.report);
      if (!why) why = report_path_conflict(disk, ra_env, options.report);
      if (why) {
        std::fputs(report_refusal_text(options.report, *why).c_str(), stderr);
        return 2;
      }
    }
    if (auto why = current_folder_conflict(disk, ra_env)) {
      std::fputs(current_folder_refusal_text(*why).c_str(), stderr);
      return 2;
    }
    return 0;
  }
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
