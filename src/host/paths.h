#ifndef FBCONVERT_HOST_PATHS_H_
#define FBCONVERT_HOST_PATHS_H_

// Host paths as the system resolves them: through links, by the system's rule for case,
// by a file's identity; and a folder's files. Paths and folders passed here are host paths, as
// Disk::resolve gives them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/system.h"

namespace host {

/// Returns the absolute form of the existing `path` ("" for the current folder), every
/// link resolved; "" when it cannot be resolved (there is no such file or folder).
std::string real_path(const std::string& path);

/// Returns `path` as the system resolves it: real_path() of an existing file; for a name
/// where no file is (yet), where its links lead, as creating a file there would: the
/// resolved folder of that and its name. "" when that folder does not exist.
std::string followed_path(const std::string& path);

/// Returns the last component of `path`: the name in its folder.
std::string_view name_in_folder(std::string_view path);

/// Returns whether the resolved paths `a` and `b` name one file by their text: the same,
/// or on Windows, where the system takes names in any case, the same ignoring case.
bool same_path(std::string_view a, std::string_view b);

/// Returns whether the resolved path `real` is the root of its file system's tree (/, C:\).
bool is_root(std::string_view real);

/// Returns whether the resolved path `path` is in the resolved folder `folder`: directly,
/// or for `deep` also below it.
bool is_in(std::string_view path, std::string_view folder, bool deep);

/// Returns how many names (hard links) the existing file `path` has, links followed; 0
/// when there is none.
uint64_t link_count(const std::string& path);

/// Returns whether `a` and `b` name one existing file (its identity: device and inode,
/// volume serial and file index), links followed.
bool same_file(const std::string& a, const std::string& b);

/// Returns whether the open descriptor `fd` is the existing file `path`.
bool same_file(int fd, const std::string& path);

/// Returns the absolute path of the regular file the open descriptor `fd` writes to; ""
/// for anything else (a terminal, a pipe), and where the system names no path for it.
std::string file_path_of(int fd);

/// Returns whether the open descriptor `fd` is a file on a disk (sys::is_disk_file).
bool is_disk_file(int fd);

/// Returns the identity of what `path` names, links followed (device and inode, volume
/// serial and file index): every name of a file or folder has the same. nullopt when it
/// names nothing.
std::optional<sys::FileId> identity(const std::string& path);

/// Returns the identity of what the open descriptor `fd` is; nullopt when it is closed.
std::optional<sys::FileId> identity(int fd);

/// Returns the identities of the folders that hold the resolved path `real`: its own
/// folder first, then each folder above it, up to the root. A folder under any of its
/// names (a link, a mount, another spelling) is one of these when `real` is in it.
std::vector<sys::FileId> folders_holding(const std::string& real);

/// Returns whether the file `path` is mounted over another (sys::is_mount_point).
bool is_mount_point(const std::string& path);

/// Returns whether the current folder was removed since the run was started in it
/// (sys::current_folder_removed).
bool current_folder_removed();

/// Returns the paths of the symbolic links in the folder `folder` (none on Windows, whose
/// links are files).
std::vector<std::string> links_in(const std::string& folder);

/// Returns the path of a file in the resolved folder `folder` (for `deep` also below it,
/// not through links to folders) that is the existing file `path`, or "" when none is.
std::string other_name_in(const std::string& path, const std::string& folder, bool deep);

/// Returns the path of a file in the resolved folder `folder` (for `deep` also below it,
/// not through links) whose identity is `id`, by a name of its own there, not a link; ""
/// when none is.
std::string file_with_identity(const sys::FileId& id, const std::string& folder, bool deep);

/// Lists the host folder `host_dir`: fills `names` (emptied first, its room kept) with
/// the names of everything in it but folders, in the order the system gives them. Reads
/// the folder only: no file in it is opened. Returns kMissing or kFailed, with `reason`
/// set to the system's words, when it cannot be listed; `names` is then empty.
FolderListing list_files(const std::string& host_dir, std::vector<std::string>& names,
                         std::string& reason);

}  // namespace host

#endif  // FBCONVERT_HOST_PATHS_H_
