#include "run/report_path.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/dos_path.h"
#include "host/folder_lock.h"
#include "host/staging.h"
#include "host/system_file.h"
#include "tbbs/file_names.h"

namespace run {
namespace {

namespace sf = host::system_file;

// A folder of the run, as the host names it with every link resolved.
struct Folder {
  std::string real;   // empty when it does not exist
  std::string where;  // the report's place in it, for the message
  bool deep;          // files below it belong to the run too, not only those in it
};

// Returns `path`, or where the link it names leads when it is a link to no file (yet),
// which opening the report would create: followed link by link, as the system follows
// them, up to the system's limit of links on one path.
std::string through_links(std::string path) {
  namespace stdfs = std::filesystem;
  for (int links = 0; links < 40; ++links) {
    std::error_code ec;
    const stdfs::path link(path);
    if (!stdfs::is_symlink(stdfs::symlink_status(link, ec))) break;
    stdfs::path target = stdfs::read_symlink(link, ec);
    if (ec) break;
    if (target.is_relative()) target = link.parent_path() / target;
    path = target.string();
  }
  return path;
}

// Returns `path_given` (made absolute) with its links resolved; for a path that does not
// exist (yet), its folder's resolved form and its name. Empty when its folder does not
// exist.
std::string resolved(const std::string& path_given) {
  std::string real;
  if (!sf::real_path(path_given.c_str(), real)) return real;
  const std::string path = through_links(path_given);
  const size_t at = sf::last_separator(path);
  const std::string folder = at == std::string::npos ? "." : path.substr(0, at == 0 ? 1 : at);
  if (sf::real_path(folder.c_str(), real)) return "";
  if (!sf::is_separator(real.back())) {
    real.push_back(static_cast<char>(std::filesystem::path::preferred_separator));
  }
  real.append(path, at == std::string::npos ? 0 : at + 1);
  return real;
}

}  // namespace

namespace {

// Returns why the host file `report` is, or would be, a file of the run, or nullopt.
// For the report (`streams`), every file of the Remote Access folder and of d:\RA counts,
// and the files standard output and standard error write to; for a standard stream's
// file, only the inputs there (a log kept beside them is no file of the run).
std::optional<std::string> file_conflict(host::Disk& disk, std::string_view ra_env,
                                         const std::string& report, bool streams) {
  const std::vector<tbbs::RunFile> run_files = tbbs::run_files(ra_env);
  const std::string real = resolved(report);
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
      if (!real.empty() && sf::file_key(resolved(input)) == sf::file_key(real)) {
        return "it is the input " + input;
      }
    }
  }

  // The outputs of the current folder: by name, ignoring case as the run's names do, and
  // where they are links, by what they name.
  std::string here;
  if (!real.empty() && !sf::real_path(".", here) && sf::is_in(real, here, false)) {
    const std::string name = host::dos_path::folded(real.substr(sf::last_separator(real) + 1));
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
    if (!real.empty() && sf::file_key(resolved(output)) == sf::file_key(real)) {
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
    std::string folder_real;
    if (sf::real_path(disk.resolve(f.dos_path).c_str(), folder_real)) continue;  // no such folder
    // Only the files in a root belong to the run, not every file of the system.
    folders.push_back({folder_real, f.name + what, !sf::is_root(folder_real)});
  }
  if (!real.empty()) {
    for (const Folder& f : folders) {
      if (sf::is_in(real, f.real, f.deep)) return "it is in " + f.where;
    }
  }

  // An existing report file: the same file under another name.
  sf::FileId id;
  uint64_t links = 0;
  if (sf::identify(report.c_str(), id, links)) return std::nullopt;
  const std::pair<int, const char*> std_streams[] = {{1, "standard output"}, {2, "standard error"}};
  for (const auto& [fd, name] : std_streams) {
    sf::FileId stream;
    if (streams && !sf::identify(fd, stream) && stream == id) {
      return std::string(name) + " already writes to it";
    }
  }
  if (links < 2) return std::nullopt;  // no other name
  for (const std::string& output : outputs) {
    sf::FileId other;
    uint64_t n = 0;
    if (!sf::identify(output.c_str(), other, n) && other == id) {
      return "it is another name of the output " + output + " of the current folder";
    }
  }
  for (const std::string& input : inputs) {
    sf::FileId other;
    uint64_t n = 0;
    if (!sf::identify(input.c_str(), other, n) && other == id) {
      return "it is another name of the input " + input;
    }
  }
  for (const Folder& f : folders) {
    std::error_code ec;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (std::filesystem::recursive_directory_iterator it(f.real, options, ec), end;
         !ec && it != end; it.increment(ec)) {
      if (!f.deep) it.disable_recursion_pending();
      sf::FileId other;
      uint64_t n = 0;
      const std::string path = it->path().string();
      if (!sf::identify(path.c_str(), other, n) && other == id) {
        return "it is another name of " + path + ", a file of the run";
      }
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
  std::string path;
  if (sf::file_path_of(fd, path)) return std::nullopt;  // no file, or the system names none
  if (auto why = file_conflict(disk, ra_env, path, false)) return path + ": " + *why;
  return std::nullopt;
}

}  // namespace run
