#include "host/disk.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/dos_path.h"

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

OpenResult Disk::open_input(std::string_view dos_path, InputFile& file) {
  Resolved resolved = resolve_path(dos_path);
  OpenResult result;
  if (resolved.missing) {
    // The folder listing has no such name: the open would fail, so it is not tried.
    file.close();
    result.reason = SystemError::c_library(ENOENT).text();
  } else {
    result.ok = file.open(resolved.path, dos_path, result.reason);
  }
  result.host_path = std::move(resolved.path);
  return result;
}

OpenResult Disk::open_output(std::string_view dos_path, TextOutput::Mode mode, TextOutput& file) {
  Resolved resolved = resolve_path(dos_path);
  OpenResult result;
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
      result.reason = opened.error.text();
      break;
  }
  if (result.ok) note_created(resolved.path, resolved.name_at);  // no listing on Windows
  result.host_path = opened.failed_path.empty() ? std::move(resolved.path) : opened.failed_path;
  return result;
}

}  // namespace host
