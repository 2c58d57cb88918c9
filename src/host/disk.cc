#include "host/disk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/dos_path.h"
#include "host/paths.h"
#include "host/seam.h"
#include "host/system.h"

namespace host {

using dos_path::fold;
using dos_path::folded;
using dos_path::is_separator;

EnvLookup process_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

Disk::Disk(EnvLookup env) : env_(std::move(env)) {
  staging_.set_lock_lost([this] { return lost_lock().has_value(); });
}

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
  SystemError error;
  FolderListing listed = FolderListing::kFailed;  // no listing: none is complete
  if (SystemError refused = seam::before(seam::Call::kListFolder, dir.c_str())) {
    error = refused;
  } else {
    listed = sys::list_folder(
        dir.c_str(), sys::EntryKinds::kNone,
        [&](std::string_view name, sys::Kind) { names.emplace_back(name); }, error);
  }
  std::sort(names.begin(), names.end());
  Listing entry;
  entry.complete = listed == FolderListing::kListed;
  if (listed == FolderListing::kFailed) {
    entry.failed = error ? error : SystemError::c_library(EIO);
  }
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

std::optional<Disk::DriveUse> Disk::absent_drive(std::string_view dos_path) {
  if (!dos_path::has_drive(dos_path)) return std::nullopt;
  const int index = fold(dos_path[0]) - 'a';
  const std::string& root = drive_root(dos_path[0]);
  if (drive_mapped_[index]) return std::nullopt;
  // A drive's own folder ("E:" is that drive's current folder on Windows).
  const std::string folder = sys::kWindows ? root + '\\' : root;
  sys::Kind kind = sys::Kind::kMissing;
  unsigned mode = 0;
  // A drive the system does not know fails to be looked at: it is not there either.
  if (!sys::status(folder.c_str(), kind, mode) && kind != sys::Kind::kMissing) return std::nullopt;
  return DriveUse{static_cast<char>('A' + index), root, false};
}

std::vector<Disk::DriveUse> Disk::drives_used() const {
  std::vector<DriveUse> used;
  for (int i = 0; i < 26; ++i) {
    if (drive_roots_[i].empty()) continue;
    used.push_back({static_cast<char>('A' + i), drive_roots_[i], drive_mapped_[i]});
  }
  return used;
}

std::string Disk::current_folder() {
  std::string real;
  if (sys::real_path(".", real)) real.clear();
  return real;
}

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
  if (read_folders_.empty()) return std::nullopt;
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
  OpenResult result;
  open_for_reading(dos_path, file, true, result);
  return result;
}

void Disk::open_input(std::string_view dos_path, InputFile& file, OpenResult& result) {
  open_for_reading(dos_path, file, true, result);
}

OpenResult Disk::open_old_output(std::string_view dos_path, InputFile& file) {
  OpenResult result;
  open_for_reading(dos_path, file, false, result);
  return result;
}

void Disk::open_for_reading(std::string_view dos_path, InputFile& file, bool input,
                            OpenResult& result) {
  Resolved resolved;
  resolved.path.swap(result.host_path);  // its room is reused
  resolve_path(dos_path, resolved);
  if (input && (resolved.kept == nullptr || !resolved.kept->read_noted)) {
    note_read_folder(resolved.path, resolved.name_at);
    if (resolved.kept != nullptr) resolved.kept->read_noted = true;
  }
  result.ok = false;
  result.missing = false;
  result.folder = false;
  result.out_of_descriptors = false;
  if (resolved.missing) {
    // The folder listing has no such name: the open would fail, so it is not tried.
    file.close();
    // The same words for every missing file: the system is asked for them once.
    static const std::string kMissing = SystemError::c_library(ENOENT).text();
    result.reason.assign(kMissing);
    result.missing = true;
  } else {
    result.reason.clear();
    result.ok = file.open(resolved.path, dos_path, result.reason);
    // One another program holds so that it cannot be read (on Windows, its sharing) is
    // waited for as a held output is, within the same few seconds.
    if (!result.ok && sys::is_held(file.open_error())) {
      staging_.wait_while_held([&] {
        result.reason.clear();
        result.ok = file.open(resolved.path, dos_path, result.reason);
        return file.open_error();
      });
    }
    // Without a complete listing only the open tells a missing file from one that is
    // there but cannot be opened (a folder the user may not read, no descriptor left).
    if (!result.ok && sys::is_not_found(file.open_error()) && !listed_to_its_end(resolved)) {
      result.missing = true;
    }
    result.out_of_descriptors = !result.ok && sys::is_out_of_descriptors(file.open_error());
  }
  result.host_path.swap(resolved.path);
}

bool Disk::folder_failed(std::string_view dos_path, const Resolved& resolved, OpenResult& result) {
  std::string folder = resolved.path.substr(0, resolved.name_at);
  if (folder.size() > 1 && sys::is_separator(folder.back()) && !is_root(folder)) {
    folder.pop_back();
  }
  const char* const host_folder = folder.empty() ? "." : folder.c_str();
  // A file in the folder's place (links followed), or a folder that cannot take a file.
  std::string followed = host_folder;
  sys::Kind kind = sys::Kind::kMissing;
  unsigned mode = 0;
  const bool no_folder = !sys::follow_links(followed, kind, mode) && kind != sys::Kind::kFolder &&
                         kind != sys::Kind::kMissing;
  const SystemError error = no_folder ? SystemError() : sys::check_can_create_in(host_folder);
  if (!no_folder && !error) return false;
  const size_t at = dos_path.rfind('\\');
  result.host_path = (at == std::string_view::npos ? std::string("the current folder")
                                                   : std::string(dos_path.substr(0, at))) +
                     " (" + (folder.empty() ? real_path("") : folder) + ")";
  result.reason = no_folder                  ? "is not a folder"
                  : sys::is_not_found(error) ? "does not exist: create it"
                                             : "cannot be written: " + error.text();
  result.folder = true;
  return true;
}

OpenResult Disk::open_output(std::string_view dos_path, TextOutput::Mode mode, TextOutput& file) {
  Resolved resolved = resolve_path(dos_path);
  OpenResult result;
  // What the output's path names is asked once, here and for the staging.
  Staging::PathStatus status;
  status.error = sys::status(resolved.path.c_str(), status.kind, status.mode);
  // Written through, such a link would put the output over a file of the board.
  if (!status.error && status.kind == sys::Kind::kLink) {
    if (std::optional<std::string> why = linked_to_input(resolved.path)) {
      result.reason = std::move(*why);
      result.host_path = std::move(resolved.path);
      return result;
    }
  }
  const Staging::Opened opened =
      staging_.open(resolved.path, dos_path, mode == TextOutput::Mode::kAppend, &status);
  switch (opened.outcome) {
    case Staging::Outcome::kStaged:
      file.adopt(opened.fd, resolved.path, dos_path, opened.compare);
      result.ok = true;
      break;
    case Staging::Outcome::kDirect:
      result.ok = file.open(resolved.path, dos_path, mode, result.reason);
      break;
    case Staging::Outcome::kFailed:
      result.out_of_descriptors = sys::is_out_of_descriptors(opened.error);
      // A held output ends the run in one way, whatever its holder lets the run read.
      if (opened.held) {
        throw IoError(IoError::Kind::kWrite, std::string(dos_path), resolved.path,
                      opened.error.text());
      }
      if (opened.same_file_as.empty() && opened.failed_path.empty() &&
          folder_failed(dos_path, resolved, result)) {
        return result;
      }
      result.reason = !opened.reason.empty()        ? opened.reason
                      : opened.same_file_as.empty() ? opened.error.text()
                                                    : "the same file as " + opened.same_file_as +
                                                          ", which the run also writes";
      break;
  }
  if (result.ok) note_created(resolved.path, resolved.name_at);  // no listing on Windows
  result.host_path = opened.failed_path.empty() ? std::move(resolved.path) : opened.failed_path;
  return result;
}

// The drive mapping: on POSIX a drive is a host folder, and each name is matched ignoring
// case in its folder's listing, read once for the run; on Windows the paths go to the
// system, which matches names ignoring case itself, so only a drive named by
// FBCONVERT_DRIVE_X moves and no listing is read.

namespace {

// Returns the host folder `dir` as the key its listing is kept under: without the
// separator resolve_listed puts after a folder, but for the root.
std::string listing_key(std::string dir) {
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

std::string Disk::unmapped_drive_root(int index) {
  if (sys::kWindows) return std::string(1, static_cast<char>('A' + index)) + ':';
  return std::string("/mnt/") + static_cast<char>('a' + index);
}

void Disk::trim_drive_root(std::string& root) {
  while (root.size() > 1 && sys::is_separator(root.back())) root.pop_back();
}

Disk::Resolved Disk::resolve_path(std::string_view dos_path) {
  Resolved out;
  resolve_path(dos_path, out);
  return out;
}

void Disk::resolve_path(std::string_view dos_path, Resolved& out) {
  out.path.clear();
  out.name_at = 0;
  out.missing = false;
  out.kept = nullptr;
  if (sys::kWindows) {
    resolve_given(dos_path, out);
  } else {
    resolve_listed(dos_path, out);
  }
}

void Disk::resolve_listed(std::string_view dos_path, Resolved& out) {
  // The files of the areas share a few folders (the header files', the description
  // files', the listings'): the folder parts of the paths resolved last are kept, with
  // their listings, and a path in one of those folders resolves only its name. A listing
  // only gains the names of the files the run makes, so what a folder part resolved to
  // holds.
  size_t at = dos_path.size();
  while (at > 0 && !is_separator(dos_path[at - 1])) --at;
  const std::string_view folder = dos_path.substr(0, at);
  const std::string_view name = dos_path.substr(at);
  const bool plain_name = !name.empty() && name != "." && name != "..";
  if (plain_name && !folder.empty()) {
    for (ResolvedFolder& known : recent_folders_) {
      if (known.listing == nullptr || folder != known.dos) continue;
      // Made at its full size at once: this is the path of every area's files.
      out.path.reserve(known.resolved.path.size() + 1 + name.size());
      out.path.assign(known.resolved.path);
      out.name_at = known.resolved.name_at;
      out.missing = known.resolved.missing;
      out.kept = &known;
      append_name(name, *known.listing, out);
      return;
    }
  }
  std::string_view rest = folder.empty() ? dos_path : folder;
  if (dos_path::has_drive(rest)) {
    out.path = drive_root(rest[0]);
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_separator(rest[0])) {
    out.path.assign(1, '/');
  }
  out.name_at = out.path.size();
  resolve_components(rest, out);
  if (!folder.empty()) {
    if (plain_name) {
      ResolvedFolder& kept = recent_folders_[next_recent_];
      next_recent_ = (next_recent_ + 1) % recent_folders_.size();
      kept.dos.assign(folder);
      kept.resolved = out;
      kept.listing = &listing(out.path);
      kept.read_noted = false;
      out.kept = &kept;
      append_name(name, *kept.listing, out);
    } else {
      resolve_components(name, out);
    }
  }
}

void Disk::resolve_components(std::string_view rest, Resolved& out) {
  std::string dir;
  while (!rest.empty()) {
    const std::string_view part = dos_path::next_component(rest);
    if (part.empty()) continue;
    if (part == "." || part == "..") {
      if (!out.path.empty() && out.path.back() != '/') out.path.push_back('/');
      out.name_at = out.path.size();
      out.path.append(part);
      continue;
    }
    dir = out.path;
    append_name(part, listing(dir), out);
  }
}

void Disk::append_name(std::string_view part, Listing& listed, Resolved& out) {
  if (!out.path.empty() && out.path.back() != '/') out.path.push_back('/');
  out.name_at = out.path.size();
  // One lookup for most names: every entry is under its folded name, so a name without
  // a folded match is not there as written either, and one whose match is itself is
  // there as written. Only a match spelt otherwise leaves the name as written to look for.
  fold_buffer_.assign(part);
  for (char& c : fold_buffer_) c = fold(c);
  const auto match = listed.folded.find(fold_buffer_);
  if (match == listed.folded.end()) {
    out.path.append(part);
    if (listed.complete) out.missing = true;
    return;
  }
  const bool as_written = match->second == part || listed.names.find(part) != listed.names.end();
  out.path.append(as_written ? part : std::string_view(match->second));
}

void Disk::resolve_given(std::string_view dos_path, Resolved& out) {
  // Separators become backslashes and runs of them one, but for the two that begin a
  // network path.
  std::string_view rest = dos_path;
  if (dos_path::has_drive(rest)) {
    out.path = drive_root(rest[0]);
    const bool mapped = drive_mapped_[fold(rest[0]) - 'a'];
    rest.remove_prefix(2);
    // An unmapped "c:name" stays relative to the drive's current folder.
    if ((mapped || (!rest.empty() && is_separator(rest[0]))) && !is_separator(out.path.back())) {
      out.path.push_back('\\');
    }
  } else if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    out.path = "\\\\";
  } else if (!rest.empty() && is_separator(rest[0])) {
    out.path = "\\";
  }
  out.name_at = out.path.size();
  bool first = true;
  while (!rest.empty()) {
    const std::string_view part = dos_path::next_component(rest);
    if (part.empty()) continue;
    if (!first) out.path.push_back('\\');
    first = false;
    out.name_at = out.path.size();
    out.path.append(part);
  }
}

bool Disk::listed_to_its_end(const Resolved& resolved) {
  if (sys::kWindows) return false;  // no folder is listed
  std::string_view name = std::string_view(resolved.path).substr(resolved.name_at);
  if (name.empty() || name == "." || name == "..") return false;
  return listing(listing_key(resolved.path.substr(0, resolved.name_at))).complete;
}

bool Disk::exists(std::string_view dos_path) {
  if (sys::kWindows) {
    sys::Kind kind = sys::Kind::kMissing;
    unsigned mode = 0;
    return !sys::status(resolve_path(dos_path).path.c_str(), kind, mode) &&
           kind != sys::Kind::kMissing;
  }
  const Resolved resolved = resolve_path(dos_path);
  std::string_view name = std::string_view(resolved.path).substr(resolved.name_at);
  if (name.empty() || name == "." || name == "..") return false;
  // The folder was listed while the path was resolved, under the key resolve_path uses.
  const Listing& listed = listing(listing_key(resolved.path.substr(0, resolved.name_at)));
  if (listed.names.find(name) != listed.names.end()) return true;
  if (!listed.failed) return false;
  // A folder that could not be read to its end may hold the name all the same.
  sys::Kind kind = sys::Kind::kMissing;
  unsigned mode = 0;
  return !sys::status(resolved.path.c_str(), kind, mode) && kind != sys::Kind::kMissing;
}

SystemError Disk::listing_error(std::string_view dos_dir) {
  if (sys::kWindows) {
    // No folder is listed ahead there: the folder is read again to tell.
    const std::string dir = resolve(dos_dir);
    if (SystemError refused = seam::before(seam::Call::kListFolder, dir.c_str())) return refused;
    SystemError error;
    const FolderListing listed = sys::list_folder(
        dir.c_str(), sys::EntryKinds::kNone, [](std::string_view, sys::Kind) {}, error);
    if (listed != FolderListing::kFailed) return SystemError();
    return error ? error : SystemError::c_library(EIO);
  }
  return listing(listing_key(resolve_path(dos_dir).path)).failed;
}

std::vector<std::string> Disk::names_in(std::string_view dos_dir) {
  if (sys::kWindows) {
    std::vector<std::string> names;
    SystemError ignored;
    sys::list_folder(
        resolve(dos_dir).c_str(), sys::EntryKinds::kNone,
        [&](std::string_view name, sys::Kind) { names.emplace_back(name); }, ignored);
    std::sort(names.begin(), names.end());
    return names;
  }
  const NameSet& listed = listing(listing_key(resolve_path(dos_dir).path)).names;
  std::vector<std::string> names(listed.begin(), listed.end());
  std::sort(names.begin(), names.end());
  return names;
}

bool Disk::is_named_by(std::string_view dos_path, std::string_view name) {
  if (sys::kWindows) {
    // The system takes the name in any case: the last component, ignoring case.
    const size_t at = dos_path.find_last_of("\\/:");
    std::string_view last = at == std::string_view::npos ? dos_path : dos_path.substr(at + 1);
    if (last.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      if (fold(last[i]) != fold(name[i])) return false;
    }
    return true;
  }
  const Resolved resolved = resolve_path(dos_path);
  return std::string_view(resolved.path).substr(resolved.name_at) == name;
}

}  // namespace host
