/*
 * Answers questions about host paths by two means: the text of resolved paths, as in is_in() and
 * is_root(), and the identity the system gives a file, as in same_file() and find_id(). A failed
 * system call mostly becomes an empty string, 0, false or nullopt here, so callers test the
 * result. real_path() and followed_path() give the resolved form that the text checks depend on.
 */
#include "host/paths.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/system.h"

namespace host {
namespace {

namespace sf = sys;

// Returns `folder` + the separator, unless it ends with one, + `name`.
std::string joined(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (!path.empty() && !sf::is_separator(path.back())) path.push_back(sf::kSeparator);
  path.append(name);
  return path;
}

// Returns the path of a file in `folder` (below it for `deep`) whose identity is `id`;
// with `no_links`, by no link's name.
std::string find_id(const sf::FileId& id, const std::string& folder, bool deep,
                    bool no_links = false) {
  std::vector<std::pair<std::string, sf::Kind>> entries;
  SystemError ignored;
  // Kinds are asked for only where they are used, to descend or to skip links. kOwn reports a link
  // to a folder as a link, so the search does not descend through it and cannot go round in a
  // circle that way.
  sf::list_folder(
      folder.c_str(), deep || no_links ? sf::EntryKinds::kOwn : sf::EntryKinds::kNone,
      [&](std::string_view name, sf::Kind kind) { entries.emplace_back(name, kind); }, ignored);
  for (const auto& [name, kind] : entries) {
    if (no_links && kind == sf::Kind::kLink) continue;
    const std::string path = joined(folder, name);
    sf::FileId other;
    uint64_t links = 0;
    if (!sf::identify(path.c_str(), other, links) && other == id) return path;
    // A folder that cannot be read is passed over.
    if (deep && kind == sf::Kind::kFolder) {
      if (std::string found = find_id(id, path, deep, no_links); !found.empty()) return found;
    }
  }
  return "";
}

}  // namespace

std::string real_path(const std::string& path) {
  std::string real;
  if (sf::real_path(path.empty() ? "." : path.c_str(), real)) return "";
  return real;
}

std::string followed_path(const std::string& path) {
  if (std::string real = real_path(path); !real.empty()) return real;
  std::string target = path;
  sf::Kind kind;
  unsigned mode;
  sf::follow_links(target, kind, mode);  // where it stops, a file would be made
  const size_t at = sf::last_separator(target);
  // For /x the separator is at 0 and the folder is kept as "/", since cutting there would leave
  // nothing; for /a/x it is /a. Only this folder has to exist, not the file.
  std::string real = real_path(at == std::string::npos ? "." : target.substr(0, at == 0 ? 1 : at));
  if (real.empty()) return "";
  return joined(real, std::string_view(target).substr(at == std::string::npos ? 0 : at + 1));
}

std::string_view name_in_folder(std::string_view path) {
  const size_t at = sf::last_separator(path);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

bool same_path(std::string_view a, std::string_view b) {
  return sf::file_key(a) == sf::file_key(b);
}

bool is_root(std::string_view real) {
  // The size limit keeps C:\x, four characters long, from passing as a root on its colon alone.
  return real.size() <= 3 && (real == "/" || (real.size() >= 2 && real[1] == ':'));
}

bool is_in(std::string_view path, std::string_view folder, bool deep) {
  const std::string p = sf::file_key(path);
  const std::string f = sf::file_key(folder);
  // start is where the name inside the folder begins. For the folder /a/b it is 5, so /a/b/x
  // passes with a separator at 4, while /a/bc/x fails because it has c there. A root already ends
  // with its separator, so / gives 1.
  const size_t start = sf::is_separator(f.back()) ? f.size() : f.size() + 1;
  if (p.size() <= start || !p.starts_with(f) || !sf::is_separator(p[start - 1])) return false;
  return deep ||
         std::none_of(p.begin() + static_cast<std::ptrdiff_t>(start), p.end(), sf::is_separator);
}

uint64_t link_count(const std::string& path) {
  sf::FileId id;
  uint64_t links = 0;
  return sf::identify(path.c_str(), id, links) ? 0 : links;
}

bool same_file(const std::string& a, const std::string& b) {
  sf::FileId x, y;
  uint64_t links = 0;
  return !sf::identify(a.c_str(), x, links) && !sf::identify(b.c_str(), y, links) && x == y;
}

bool same_file(int fd, const std::string& path) {
  sf::FileId x, y;
  uint64_t links = 0;
  return !sf::identify(fd, x) && !sf::identify(path.c_str(), y, links) && x == y;
}

std::string file_path_of(int fd) {
  std::string path;
  if (sf::file_path_of(fd, path)) return "";
  return path;
}

std::optional<sf::FileId> identity(const std::string& path) {
  sf::FileId id;
  uint64_t links = 0;
  if (sf::identify(path.c_str(), id, links)) return std::nullopt;
  return id;
}

bool is_disk_file(int fd) { return sf::is_disk_file(fd); }

std::optional<sf::FileId> identity(int fd) {
  sf::FileId id;
  if (sf::identify(fd, id)) return std::nullopt;
  return id;
}

std::vector<sf::FileId> folders_holding(const std::string& real) {
  std::vector<sf::FileId> ids;
  std::string folder = real;
  for (;;) {
    const size_t at = sf::last_separator(folder);
    if (at == std::string::npos) break;
    // The root keeps its separator: "/", "C:\".
    const bool root = is_root(std::string_view(folder).substr(0, at + 1));
    // For /a/b.txt the first pass leaves /a and the second leaves /, where the loop ends. Without
    // its separator the root would be an empty string, or on Windows C:, which means the current
    // folder of that drive.
    folder.erase(root ? at + 1 : at);
    if (std::optional<sf::FileId> id = identity(folder)) ids.push_back(*id);
    if (root || folder.empty()) break;
  }
  return ids;
}

bool is_mount_point(const std::string& path) { return sf::is_mount_point(path.c_str()); }

bool current_folder_removed() { return sf::current_folder_removed(); }

std::vector<std::string> links_in(const std::string& folder) {
  std::vector<std::string> links;
  SystemError ignored;
  sf::list_folder(
      folder.c_str(), sf::EntryKinds::kOwn,
      [&](std::string_view name, sf::Kind kind) {
        if (kind == sf::Kind::kLink) links.push_back(joined(folder, name));
      },
      ignored);
  return links;
}

std::string other_name_in(const std::string& path, const std::string& folder, bool deep) {
  sf::FileId id;
  uint64_t links = 0;
  if (sf::identify(path.c_str(), id, links)) return "";
  // The search is not told to leave out path itself, so a path that lies in folder can come back
  // as its own answer.
  return find_id(id, folder, deep);
}

std::string file_with_identity(const sf::FileId& id, const std::string& folder, bool deep) {
  return find_id(id, folder, deep, true);
}

FolderListing list_files(const std::string& host_dir, std::vector<std::string>& names,
                         std::string& reason) {
  names.clear();
  SystemError error;
  const FolderListing listed = sys::list_folder(
      host_dir.c_str(), sys::EntryKinds::kFollowed,
      [&](std::string_view name, sys::Kind kind) {
        // Links are followed to tell the kind, so a link to a folder is left out, while a dangling
        // link stays among the names.
        if (kind != sys::Kind::kFolder) names.emplace_back(name);
      },
      error);
  if (listed != FolderListing::kListed) {
    // Names may have been added before the listing failed, so a partial list is dropped.
    names.clear();
    reason = error.text();
  }
  return listed;
}

}  // namespace host
