#include "host/disk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace host {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void fold_into(std::string_view name, std::string& out) {
  out.clear();
  for (char c : name) out.push_back(fold(c));
}

// Returns whether `path` begins with a drive letter and a colon.
bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// Returns the component `rest` begins with, empty between two separators, and moves
// `rest` past it and the separator after it.
std::string_view next_component(std::string_view& rest) {
  size_t end = 0;
  while (end < rest.size() && !is_separator(rest[end])) ++end;
  const std::string_view part = rest.substr(0, end);
  rest.remove_prefix(end < rest.size() ? end + 1 : end);
  return part;
}

#ifndef _WIN32
// Returns the host folder `dir` as the key its listing is kept under: without the
// separator resolve_into puts after a folder, but for the root.
std::string listing_key(std::string dir) {
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}
#endif

}  // namespace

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
#ifdef _WIN32
      while (root.size() > 1 && is_separator(root.back())) root.pop_back();
#else
      while (root.size() > 1 && root.back() == '/') root.pop_back();
#endif
      drive_mapped_[index] = true;
    } else {
#ifdef _WIN32
      root.assign(1, static_cast<char>('A' + index)).push_back(':');  // the drive itself
#else
      root = "/mnt/";
      root.push_back(static_cast<char>('a' + index));
#endif
    }
  }
  return root;
}

Disk::Listing& Disk::listing(const std::string& dir) {
  auto found = listings_.find(dir);
  if (found != listings_.end()) return found->second;
  ++listings_read_;
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  Listing entry;
  entry.complete = !ec;
  for (const std::string& name : names) {
    fold_into(name, fold_scratch_);
    entry.folded.emplace(fold_scratch_, name);  // keeps the first in byte order
    entry.names.insert(name);
  }
  return listings_.emplace(dir, std::move(entry)).first->second;
}

#ifdef _WIN32
size_t Disk::resolve_into(std::string_view dos_path, std::string& out) {
  // The system finds names ignoring case itself: only the drive moves, when it is mapped.
  // Separators become backslashes and runs of them one, but for the two that begin a
  // network path.
  std::string_view rest = dos_path;
  if (has_drive(rest)) {
    out = drive_root(rest[0]);
    const bool mapped = drive_mapped_[fold(rest[0]) - 'a'];
    rest.remove_prefix(2);
    // An unmapped "c:name" stays relative to the drive's current folder.
    if ((mapped || (!rest.empty() && is_separator(rest[0]))) && !is_separator(out.back())) {
      out.push_back('\\');
    }
  } else if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    out = "\\\\";
  } else if (!rest.empty() && is_separator(rest[0])) {
    out = "\\";
  }
  size_t name_at = out.size();
  bool first = true;
  while (!rest.empty()) {
    const std::string_view part = next_component(rest);
    if (part.empty()) continue;
    if (!first) out.push_back('\\');
    first = false;
    name_at = out.size();
    out.append(part);
  }
  return name_at;
}
#else
size_t Disk::resolve_into(std::string_view dos_path, std::string& out) {
  std::string_view rest = dos_path;
  if (has_drive(rest)) {
    out = drive_root(rest[0]);
    rest.remove_prefix(2);
  } else if (!rest.empty() && is_separator(rest[0])) {
    out.assign(1, '/');
  }
  size_t name_at = out.size();
  missing_ = false;
  while (!rest.empty()) {
    const std::string_view part = next_component(rest);
    if (part.empty()) continue;
    dir_scratch_ = out;
    if (!out.empty() && out.back() != '/') out.push_back('/');
    name_at = out.size();
    if (part == "." || part == "..") {
      out.append(part);
      continue;
    }
    Listing& dir = listing(dir_scratch_);
    if (dir.names.find(part) != dir.names.end()) {
      out.append(part);
      continue;
    }
    fold_into(part, fold_scratch_);
    auto match = dir.folded.find(fold_scratch_);
    out.append(match != dir.folded.end() ? std::string_view(match->second) : part);
    if (match == dir.folded.end() && dir.complete) missing_ = true;
  }
  return name_at;
}
#endif

std::string Disk::resolve(std::string_view dos_path) {
  std::string out;
  resolve_into(dos_path, out);
  return out;
}

void Disk::note_created(const std::string& host_path, size_t name_at) {
  std::string_view dir(host_path.data(), name_at);
  if (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  auto found = listings_.find(dir);
  if (found == listings_.end()) return;  // never listed: nothing to keep current
  std::string_view name = std::string_view(host_path).substr(name_at);
  if (found->second.names.find(name) != found->second.names.end()) return;
  found->second.names.emplace(name);
  fold_into(name, fold_scratch_);
  found->second.folded.emplace(fold_scratch_, name);
}

bool Disk::exists(std::string_view dos_path) {
#ifdef _WIN32
  path_scratch_.clear();
  resolve_into(dos_path, path_scratch_);
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path_scratch_), ec);
#else
  path_scratch_.clear();
  const size_t name_at = resolve_into(dos_path, path_scratch_);
  std::string_view name = std::string_view(path_scratch_).substr(name_at);
  if (name.empty() || name == "." || name == "..") return false;
  // The folder was listed while the path was resolved, under the key resolve_into uses.
  const NameSet& names = listing(listing_key(path_scratch_.substr(0, name_at))).names;
  return names.find(name) != names.end();
#endif
}

std::vector<std::string> Disk::names_in(std::string_view dos_dir) {
  std::vector<std::string> names;
#ifdef _WIN32
  std::error_code ec;
  for (std::filesystem::directory_iterator it(resolve(dos_dir), ec), end; !ec && it != end;
       it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
#else
  std::string dir;
  resolve_into(dos_dir, dir);
  const NameSet& listed = listing(listing_key(std::move(dir))).names;
  names.assign(listed.begin(), listed.end());
#endif
  std::sort(names.begin(), names.end());
  return names;
}

bool Disk::is_named_by(std::string_view dos_path, std::string_view name) {
#ifdef _WIN32
  const size_t at = dos_path.find_last_of("\\/:");
  std::string_view last = at == std::string_view::npos ? dos_path : dos_path.substr(at + 1);
  if (last.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (fold(last[i]) != fold(name[i])) return false;
  }
  return true;
#else
  path_scratch_.clear();
  const size_t name_at = resolve_into(dos_path, path_scratch_);
  return std::string_view(path_scratch_).substr(name_at) == name;
#endif
}

OpenResult Disk::open_input(std::string_view dos_path, InputFile& file) {
  path_scratch_.clear();
  resolve_into(dos_path, path_scratch_);
  if (missing_) {
    // The folder listing has no such name: the open would fail, so it is not tried.
    file.close();
    OpenResult result;
    result.ok = false;
    result.reason = error_text(ENOENT);
    result.host_path = path_scratch_;
    return result;
  }
  OpenResult result;
  result.ok = file.open(path_scratch_, dos_path, result.reason);
  result.host_path = file.host_path();
  return result;
}

OpenResult Disk::open_output(std::string_view dos_path, TextOutput::Mode mode, TextOutput& file) {
  OpenResult result;
  path_scratch_.clear();
  size_t name_at = resolve_into(dos_path, path_scratch_);
  int fd = -1;
  switch (staging_.open(path_scratch_, dos_path, mode == TextOutput::Mode::kAppend, fd,
                        result.reason)) {
    case Staging::Outcome::kStaged:
      file.adopt(fd, path_scratch_, dos_path);
      result.ok = true;
      break;
    case Staging::Outcome::kDirect:
      result.ok = file.open(path_scratch_, dos_path, mode, result.reason);
      break;
    case Staging::Outcome::kFailed:
      break;
  }
  if (result.ok) note_created(path_scratch_, name_at);  // no listing is kept on Windows
  result.host_path = path_scratch_;
  return result;
}

}  // namespace host
