#include "run/report_path.h"

#include <optional>
#include <utility>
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
  std::string real;      // empty when it does not exist
  std::string where;     // the report's place in it, for the message
  bool deep;             // files below it belong to the run too, not only those in it
  host::sys::FileId id;  // its identity, which every name of it shares
  bool outputs;          // the run writes its outputs there
};

// Returns the name `real` ends in, in lower case: how a name that does not exist yet is
// compared, as a file system that ignores case takes it in any case.
std::string folded_name(std::string_view real) {
  return host::dos_path::folded(host::name_in_folder(real));
}

// What the report would be, or is: its path as the system resolves it, its identity when
// it exists, and the identities of the folders that hold it.
struct Candidate {
  std::string real;  // empty when its folder does not exist
  std::optional<host::sys::FileId> id;
  std::vector<host::sys::FileId> folders;

  // Returns whether the host path `path` names the candidate: the same file, or for a
  // file not there yet, the same name (in any case) in the same folder.
  bool is(const std::string& path) const {
    if (real.empty()) return false;
    if (id) return host::identity(path) == id;
    const std::string other = host::followed_path(path);
    if (other.empty() || folders.empty()) return false;
    const std::string_view name = host::name_in_folder(other);
    const size_t at = other.size() - name.size();
    // The root keeps its separator: "/", "C:\".
    const std::string prefix = other.substr(0, at);
    const std::string folder = host::is_root(prefix) ? prefix : other.substr(0, at - 1);
    return host::identity(folder) == folders.front() && folded_name(other) == folded_name(real);
  }
  // Returns whether the candidate is in the folder of identity `folder`: directly, or for
  // `deep` also below it.
  bool in(const host::sys::FileId& folder, bool deep) const {
    for (size_t i = 0; i < folders.size() && (i == 0 || deep); ++i) {
      if (folders[i] == folder) return true;
    }
    return false;
  }
};

// Returns why the host file `report` is, or would be, a file of the run, or nullopt; `id`
// is the identity of the open file it names, when known (a standard stream's).
// For the report (`streams`), every file of the Remote Access folder and of d:\RA counts,
// and the files standard output and standard error write to; for a standard stream's
// file, only the inputs there (a log kept beside them is no file of the run).
// Files and folders are compared by identity: another name of a file or folder of the
// run (a link, a hard link, a mount, another spelling or case) is that file or folder.
std::optional<std::string> file_conflict(host::Disk& disk, std::string_view ra_env,
                                         const std::string& report,
                                         std::optional<host::sys::FileId> id, bool streams) {
  const std::vector<tbbs::RunFile> run_files = tbbs::run_files(ra_env);
  Candidate c;
  c.real = host::followed_path(report);
  c.id = id ? id : host::identity(report);
  if (!c.real.empty()) c.folders = host::folders_holding(c.real);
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
      if (c.is(input)) return "it is the input " + input;
    }
  }

  // The outputs of the current folder, and the names the run gives its own files there:
  // by name, ignoring case as the run's names do, and where they are links, by what they
  // name.
  if (const auto here = host::identity(std::string(".")); here && c.in(*here, false)) {
    const std::string name = folded_name(c.real);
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
    if (c.is(output)) return "it is the output " + output + " of the current folder";
  }

  // The folders whose files the run reads or writes.
  std::vector<Folder> folders;
  std::vector<std::pair<std::string, tbbs::Role>> looked_at;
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
    // A folder several files of the run name (the Remote Access folder) is looked at once
    // for each role.
    const std::string resolved = disk.resolve(f.dos_path);
    bool seen = false;
    for (const auto& [path, role] : looked_at) seen = seen || (path == resolved && role == f.role);
    if (seen) continue;
    looked_at.emplace_back(resolved, f.role);
    const std::string folder_real = host::real_path(resolved);
    const auto folder_id = host::identity(folder_real);
    if (folder_real.empty() || !folder_id) continue;  // no such folder
    // Only the files in a root belong to the run, not every file of the system.
    folders.push_back({folder_real, f.name + what, !host::is_root(folder_real), *folder_id,
                       f.role == tbbs::Role::kOutputFolder});
  }
  for (const Folder& f : folders) {
    if (c.in(f.id, f.deep)) return "it is in " + f.where;
  }

  // An output that is a link makes what it leads to a file of the run, there or not yet.
  for (const Folder& f : folders) {
    if (!f.outputs) continue;
    for (const std::string& link : host::links_in(f.real)) {
      if (c.is(link)) return "the link " + link + " in " + f.where + " leads to it";
    }
  }

  // An existing report file: the same file under another name.
  if (!c.id) return std::nullopt;
  const std::pair<int, const char*> std_streams[] = {{1, "standard output"}, {2, "standard error"}};
  for (const auto& [fd, name] : std_streams) {
    if (streams && host::identity(fd) == c.id) return std::string(name) + " already writes to it";
  }
  // A candidate that resolved to a path was compared by identity with the outputs, and
  // for a stream's file with the inputs, above: those need no second look.
  const bool compared = !c.real.empty();
  for (const std::string& output : outputs) {
    if (compared) break;
    if (host::identity(output) == c.id) {
      return "it is another name of the output " + output + " of the current folder";
    }
  }
  for (const std::string& input : inputs) {
    if (compared && !streams) break;
    if (host::identity(input) == c.id) return "it is another name of the input " + input;
  }
  // Another name outside the folders of the run (a hard link, a file mounted over
  // another): the files of those folders are compared with it, each folder once.
  if (host::link_count(report) < 2 && !host::is_mount_point(report)) return std::nullopt;
  std::vector<const Folder*> walked;
  for (const Folder& f : folders) {
    // A file on another device is in no folder of this one.
    if (f.id.device != c.id->device) continue;
    bool seen = false;
    for (const Folder* w : walked) {
      seen = seen || w->id == f.id || (w->deep && host::is_in(f.real, w->real, true));
    }
    if (seen) continue;
    walked.push_back(&f);
    if (std::string other = host::other_name_in(report, f.real, f.deep); !other.empty()) {
      return "it is another name of " + other + ", a file of the run";
    }
  }
  return std::nullopt;
}

// Returns why the open standard stream `fd`, a file on a disk that the system names no
// path for (Linux without /proc), is a file of the run, or nullopt: found by its identity
// alone among the inputs, the outputs of the current folder and the files of the folders
// file_conflict() counts for a stream, each named by its path there.
std::optional<std::string> unnamed_file_conflict(host::Disk& disk, std::string_view ra_env,
                                                 int fd) {
  const std::optional<host::sys::FileId> id = host::identity(fd);
  if (!id) return std::nullopt;
  const std::vector<tbbs::RunFile> run_files = tbbs::run_files(ra_env);
  for (const tbbs::RunFile& f : run_files) {
    if (f.family) continue;
    const bool input = f.role == tbbs::Role::kInput;
    if (!input && !(f.role == tbbs::Role::kOutput && f.folder == tbbs::kCurrentFolder)) continue;
    const std::string real = host::real_path(disk.resolve(f.dos_path));
    if (real.empty() || host::identity(real) != id) continue;
    return real + (input ? ": it is the input " + real
                         : ": it is the output " + folded_name(real) + " of the current folder");
  }
  for (const tbbs::RunFile& f : run_files) {
    // A log kept beside the inputs is no file of the run.
    if (f.role != tbbs::Role::kFolderReadWhole && f.role != tbbs::Role::kOutputFolder) continue;
    const std::string folder = host::real_path(disk.resolve(f.dos_path));
    if (folder.empty()) continue;  // no such folder
    // Only the files in a root belong to the run, not every file of the system.
    const std::string found = host::file_with_identity(*id, folder, !host::is_root(folder));
    if (found.empty()) continue;
    return found + ": it is in " + f.name +
           (f.role == tbbs::Role::kOutputFolder ? ", where the run writes its outputs"
                                                : ", which the run reads");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> report_path_conflict(host::Disk& disk, std::string_view ra_env,
                                                const std::string& report) {
  return file_conflict(disk, ra_env, report, std::nullopt, true);
}

std::optional<std::string> stream_conflict(host::Disk& disk, std::string_view ra_env, int fd) {
  const std::string path = host::file_path_of(fd);
  if (path.empty()) {
    // No file, or one the system names no path for, which is looked for by its identity.
    return host::is_disk_file(fd) ? unnamed_file_conflict(disk, ra_env, fd) : std::nullopt;
  }
  if (auto why = file_conflict(disk, ra_env, path, host::identity(fd), false)) {
    return path + ": " + *why;
  }
  return std::nullopt;
}

}  // namespace run
