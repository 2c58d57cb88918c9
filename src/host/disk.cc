#include "host/disk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/dos_path.h"
#include "host/paths.h"
#include "host/seam.h"
#include "host/system_file.h"

namespace host {

using dos_path::fold;
using dos_path::folded;

EnvLookup process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

Disk::Disk(EnvLookup env) : env_(std::move(env)) {}

const std::string& Disk::drive_root(char letter) {
  int index = fold(letter) - 'a';
  std::string& root = drive_roots_[index];
  if (root.empty()) {
    std::optional<std::string> value =
        env_(std::string("FBCONVERT_DRIVE_") + static_cast<char>('A' + index));
    if (value && !value->empty()) {
      root = *value;
      trim_drive_root(root);
      drive_mapped_[index] = true;
    } else {
      root = unmapped_drive_root(index);
    }
  }
  return root;
}

Disk::Listing& Disk::listing(const std::string& dir) {
  auto found = listings_.find(dir);
  if (found != listings_.end()) return found->second;
  std::vector<std::string> names;
  SystemError ignored;
  FolderListing listed = FolderListing::kFailed;  // no listing: none is complete
  if (!seam::before(seam::Call::kListFolder, dir.c_str())) {
    listed = system_file::list_folder(
        dir.c_str(), system_file::EntryKinds::kNone,
        [&](std::string_view name, system_file::Kind) { names.emplace_back(name); }, ignored);
  }
  std::sort(names.begin(), names.end());
  Listing entry;
  entry.complete = listed == FolderListing::kListed;
  std::string key;
  for (const std::string& name : names) {
    key.assign(name);
    for (char& c : key) c = fold(c);
    entry.folded.emplace(key, name);  // keeps the first in byte order
    entry.names.insert(name);
  }
  return listings_.emplace(dir, std::move(entry)).first->second;
}

std::string Disk::resolve(std::string_view dos_path) { return resolve_path(dos_path).path; }

void Disk::note_created(const std::string& host_path, size_t name_at) {
  std::string_view dir(host_path.data(), name_at);
  if (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  auto found = listings_.find(dir);
  if (found == listings_.end()) return;  // never listed: nothing to keep current
  std::string_view name = std::string_view(host_path).substr(name_at);
  if (found->second.names.find(name) != found->second.names.end()) return;
  found->second.names.emplace(name);
  found->second.folded.emplace(folded(name), name);
}

void Disk::note_read_folder(std::string_view host_path, size_t name_at) {
  const std::string_view folder = host_path.substr(0, name_at);
  for (const ReadFolder& f : read_folders_) {
    if (f.given == folder) return;
  }
  ReadFolder f{std::string(folder), ""};
  f.real = real_path(f.given);
  read_folders_.push_back(std::move(f));
}

std::optional<std::string> Disk::linked_to_input(const std::string& path) {
  system_file::Kind kind;
  unsigned mode;
  if (read_folders_.empty() || system_file::status(path.c_str(), kind, mode) ||
      kind != system_file::Kind::kLink) {
    return std::nullopt;
  }
  // Where the link leads, link after link as the system follows them.
  const std::string real = followed_path(path);
  if (real.empty()) return std::nullopt;
  for (const ReadFolder& f : read_folders_) {
    if (f.real.empty()) continue;
    // Only the files in a root are the run's, not every file of the system.
    if (is_in(real, f.real, !is_root(f.real))) {
      return "a link to " + real + ", a file in a folder the run reads";
    }
  }
  return std::nullopt;
}

OpenResult Disk::open_input(std::string_view dos_path, InputFile& file) {
  Resolved resolved = resolve_path(dos_path);
  note_read_folder(resolved.path, resolved.name_at);
  OpenResult result;
  if (resolved.missing) {
    // The folder listing has no such name: the open would fail, so it is not tried.
    file.close();
    result.reason = SystemError::c_library(ENOENT).text();
    result.missing = true;
  } else {
    result.ok = file.open(resolved.path, dos_path, result.reason);
    // Without a complete listing only the open tells a missing file from one that is
    // there but cannot be opened (a folder the user may not read, no descriptor left).
    if (!result.ok && system_file::is_not_found(file.open_error()) &&
        !listed_to_its_end(resolved)) {
      result.missing = true;
    }
  }
  result.host_path = std::move(resolved.path);
  return result;
}

OpenResult Disk::open_output(std::string_view dos_path, TextOutput::Mode mode, TextOutput& file) {
  Resolved resolved = resolve_path(dos_path);
  OpenResult result;
  // Written through, such a link would put the output over a file of the board.
  if (std::optional<std::string> why = linked_to_input(resolved.path)) {
    result.reason = std::move(*why);
    result.host_path = std::move(resolved.path);
    return result;
  }
  const Staging::Opened opened =
      staging_.open(resolved.path, dos_path, mode == TextOutput::Mode::kAppend);
  switch (opened.outcome) {
    case Staging::Outcome::kStaged:
      file.adopt(opened.fd, resolved.path, dos_path, opened.compare);
      result.ok = true;
      break;
    case Staging::Outcome::kDirect:
      result.ok = file.open(resolved.path, dos_path, mode, result.reason);
      break;
    case Staging::Outcome::kFailed:
      result.reason = opened.same_file_as.empty() ? opened.error.text()
                                                  : "the same file as " + opened.same_file_as +
                                                        ", which the run also writes";
      break;
  }
  if (result.ok) note_created(resolved.path, resolved.name_at);  // no listing on Windows
  result.host_path = opened.failed_path.empty() ? std::move(resolved.path) : opened.failed_path;
  return result;
}

}  // namespace host
