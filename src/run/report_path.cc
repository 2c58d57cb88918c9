#include "run/report_path.h"

#include <vector>

#include "host/dos_path.h"
#include "host/folder_lock.h"
#include "host/paths.h"
#include "host/staging.h"
#include "tbbs/file_names.h"

namespace run {
namespace {

// A folder of the run, as the host names it with every link resolved.
struct Folder {
  std::string real;   // empty when it does not exist
  std::string where;  // the report's place in it, for the message
  bool deep;          // files below it belong to the run too, not only those in it
};

// Returns why the host file `report` is, or would be, a file of the run, or nullopt.
// For the report (`streams`), every file of the Remote Access folder and of d:\RA counts,
// and the files standard output and standard error write to; for a standard stream's
// file, only the inputs there (a log kept beside them is no file of the run).
std::optional<std::string> file_conflict(host::Disk& disk, std::string_view ra_env,
                                         const std::string& report, bool streams) {
  const std::vector<tbbs::RunFile> run_files = tbbs::run_files(ra_env);
  const std::string real = host::followed_path(report);
  // The inputs by name and the outputs of the current folder, as the host resolves
  // them; the files of a family lie in a folder below that counts whole.
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::vector<std::string_view> output_names;
  for (const tbbs::RunFile& f : run_files) {
    if (f.family) continue;
    if (f.role == tbbs::Role::kInput) inputs.push_back(disk.resolve(f.dos_path));
    if (f.role == tbbs::Role::kOutput && f.folder == tbbs::kCurrentFolder) {
      outputs.push_back(disk.resolve(f.dos_path));
      output_names.push_back(f.name);
    }
  }
  if (!streams) {
    for (const std::string& input : inputs) {
      if (!real.empty() && host::same_path(host::followed_path(input), real)) {
        return "it is the input " + input;
      }
    }
  }

  // The outputs of the current folder: by name, ignoring case as the run's names do, and
  // where they are links, by what they name.
  const std::string here = real.empty() ? "" : host::real_path(".");
  if (!here.empty() && host::is_in(real, here, false)) {
    const std::string name = host::dos_path::folded(host::name_in_folder(real));
    for (std::string_view output : output_names) {
      if (name == host::dos_path::folded(output)) {
        return "it is the output " + name + " of the current folder";
      }
    }
    // The lock and the staged files of a run there: a run removes the staged files that
    // killed runs left, so a file of such a name would be lost.
    if (name == host::FolderLocks::kLockName || host::Staging::is_staged_name(name)) {
      return "the run names its own files so in the current folder";
    }
  }
  for (const std::string& output : outputs) {
    if (!real.empty() && host::same_path(host::followed_path(output), real)) {
      return "it is the output " + output + " of the current folder";
    }
  }

  // The folders whose files the run reads or writes.
  std::vector<Folder> folders;
  for (const tbbs::RunFile& f : run_files) {
    const char* what = nullptr;
    switch (f.role) {
      case tbbs::Role::kInputFolder:
        // A log kept beside the inputs is no file of the run.
        if (streams) what = ", which the run reads";
        break;
      case tbbs::Role::kFolderReadWhole:
        what = ", which the run reads";
        break;
      case tbbs::Role::kOutputFolder:
        what = ", where the run writes its outputs";
        break;
      case tbbs::Role::kInput:
      case tbbs::Role::kOutput:
      case tbbs::Role::kCurrentFolder:
        break;
    }
    if (what == nullptr) continue;
    const std::string folder_real = host::real_path(disk.resolve(f.dos_path));
    if (folder_real.empty()) continue;  // no such folder
    // Only the files in a root belong to the run, not every file of the system.
    folders.push_back({folder_real, f.name + what, !host::is_root(folder_real)});
  }
  if (!real.empty()) {
    for (const Folder& f : folders) {
      if (host::is_in(real, f.real, f.deep)) return "it is in " + f.where;
    }
  }

  // An existing report file: the same file under another name.
  const uint64_t links = host::link_count(report);
  if (links == 0) return std::nullopt;
  const std::pair<int, const char*> std_streams[] = {{1, "standard output"}, {2, "standard error"}};
  for (const auto& [fd, name] : std_streams) {
    if (streams && host::same_file(fd, report)) return std::string(name) + " already writes to it";
  }
  if (links < 2) return std::nullopt;  // no other name
  for (const std::string& output : outputs) {
    if (host::same_file(output, report)) {
      return "it is another name of the output " + output + " of the current folder";
    }
  }
  for (const std::string& input : inputs) {
    if (host::same_file(input, report)) return "it is another name of the input " + input;
  }
  for (const Folder& f : folders) {
    if (std::string other = host::other_name_in(report, f.real, f.deep); !other.empty()) {
      return "it is another name of " + other + ", a file of the run";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> report_path_conflict(host::Disk& disk, std::string_view ra_env,
                                                const std::string& report) {
  return file_conflict(disk, ra_env, report, true);
}

std::optional<std::string> stream_conflict(host::Disk& disk, std::string_view ra_env, int fd) {
  const std::string path = host::file_path_of(fd);
  if (path.empty()) return std::nullopt;  // no file, or the system names none
  if (auto why = file_conflict(disk, ra_env, path, false)) return path + ": " + *why;
  return std::nullopt;
}

}  // namespace run
