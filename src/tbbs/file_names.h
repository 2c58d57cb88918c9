#ifndef FBCONVERT_TBBS_FILE_NAMES_H_
#define FBCONVERT_TBBS_FILE_NAMES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every name of a file or folder the run reads or writes, as a DOS path, and the names
// the outputs give each other inside their lines. Nothing else spells them: the phases
// make their paths here, the leftovers and the prune parse folder listings here, and
// the report's guard, the folder locks and the help enumerate the run's files through
// run_files(). The lock file and the staged files of a folder are named by their owners
// in the host layer.

namespace tbbs {

/// Area numbers the area phase tries: 1 to this.
inline constexpr int64_t kAreaNumbers = 1000;

/// The folder of the group records, always this one whatever RA says.
inline constexpr std::string_view kGroupsFolder = "d:\\RA";
/// The group records: "d:\\RA\\FGROUPS.RA".
inline constexpr std::string_view kGroupsPath = "d:\\RA\\FGROUPS.RA";
/// The folder of every output but the menu and the index.
inline constexpr std::string_view kOutputFolder = "c:\\tbbs\\files";
/// The current folder, where the menu and the index are written.
inline constexpr std::string_view kCurrentFolder = "";
/// The menu script, in the current folder.
inline constexpr std::string_view kMenuPath = "filemenu.sdl";
/// The all-files index, in the current folder.
inline constexpr std::string_view kIndexPath = "allfiles.txt";
/// The list of all areas, in the output folder.
inline constexpr std::string_view kFarName = "files.far";
inline constexpr std::string_view kFarPath = "c:\\tbbs\\files\\files.far";
/// The board's own spelling of the output folder, as the menu and the area lines name
/// the files in it.
inline constexpr std::string_view kBoardFolder = "C:\\TBBS\\FILES\\";

static_assert(kGroupsPath.substr(0, kGroupsFolder.size()) == kGroupsFolder);
static_assert(kFarPath.substr(0, kOutputFolder.size()) == kOutputFolder);
static_assert(kFarPath.substr(kOutputFolder.size() + 1) == kFarName);

/// The configuration, `ra_env` + "\\config.ra".
std::string config_path(std::string_view ra_env);
/// The file areas, `ra_env` + "\\files.ra".
std::string files_ra_path(std::string_view ra_env);
/// The file base folder, `ra_env` + "\\filebase".
std::string filebase_path(std::string_view ra_env);
/// The folder of the header files, `filebasepath` + "\\hdr".
std::string header_folder(std::string_view filebasepath);
/// The folder of the description files, `filebasepath` + "\\txt".
std::string text_folder(std::string_view filebasepath);

/// Puts into `out` the header file of area `an`, `filebasepath`\hdr\fdbN.hdr.
void header_path(std::string& out, std::string_view filebasepath, int64_t an);
/// Puts into `out` the description file of area `an`, `filebasepath`\txt\fdbN.txt.
void text_path(std::string& out, std::string_view filebasepath, int64_t an);
/// Puts into `out` the listing of area `an`, c:\tbbs\files\N.dir.
void listing_path(std::string& out, int64_t an);
/// Puts into `out` the listing of area `an` as the area lines name it, C:\TBBS\FILES\N.DIR.
void listing_reference(std::string& out, int64_t an);
/// Returns the header file name of area `an`, fdbN.hdr.
std::string header_file_name(int64_t an);

/// Returns the area number 1 to kAreaNumbers whose header file the run opens under
/// `name` (fdbN.hdr, letters in any case), 0 when `name` is of the form fdb, digits,
/// .hdr but names no such area (fdb0.hdr, fdb07.hdr, fdb1001.hdr), -1 otherwise.
int64_t parse_header_name(std::string_view name);
/// As parse_header_name, for a listing name N.dir.
int64_t parse_listing_name(std::string_view name);
/// Returns the group number whose list file (GroupListPath) is named `name`, letters in
/// any case, or -1 when `name` is no group list's name.
int64_t parse_group_list_name(std::string_view name);
/// Returns the area number 1 to kAreaNumbers of the listing that `line`, a line of an
/// area list, starts with as the run writes it (C:\TBBS\FILES\N.DIR and a space), or 0.
int64_t parse_area_line(std::string_view line);

/// The path of a group's list file in c:\tbbs\files, in one buffer reused from group to
/// group. The base name is FGROUP followed by the group number with at least two digits,
/// FGROUP shortened so that the base name stays 8 characters: group 1 is FGROUP01.FAR,
/// 99 is FGROUP99.FAR, 100 is FGROU100.FAR, 1000 is FGRO1000.FAR. Every group number
/// thus has a list file of its own. The group phase and the area phase both name the
/// lists through this rule.
class GroupListPath {
 public:
  /// Starts as c:\tbbs\files\FGROUP00.FAR.
  GroupListPath() { set(0); }

  /// Puts the list file of group `grp` (0 or more) into the path.
  void set(int64_t grp);

  /// The DOS path, e.g. c:\tbbs\files\FGROUP01.FAR.
  std::string_view path() const { return path_; }

  /// The file name with its extension, e.g. FGROUP01.FAR.
  std::string_view file_name() const {
    return std::string_view(path_).substr(kOutputFolder.size() + 1);
  }

 private:
  std::string path_;
};

/// What a file or folder of the run is to it.
enum class Role {
  kInput,            ///< a file the run reads
  kOutput,           ///< a file the run writes, or a family of them (N.dir)
  kInputFolder,      ///< a folder holding inputs beside files that are not the run's
  kFolderReadWhole,  ///< a folder any file below which the run may read (the file base)
  kOutputFolder,     ///< a folder the run writes into and locks, all of whose files it owns
  kCurrentFolder,    ///< the folder the run writes the menu and index into and locks
};

/// One file, family of files or folder of the run.
struct RunFile {
  Role role;
  /// The DOS path; for a family, its folder and the family's name (fdbN.hdr, N.dir).
  std::string dos_path;
  /// The folder it is in, for a file; "" for the current folder.
  std::string folder;
  /// The file's name, or the folder as messages name it ("the current folder").
  std::string name;
  /// Whether `name` stands for a family of files, one per area or group.
  bool family;
};

/// Every file and folder of a run with the Remote Access folder `ra_env`: the inputs in
/// the order the run opens them, the outputs grouped by folder (the current folder's
/// first), then the folders. A new file of the run is one row here.
std::vector<RunFile> run_files(std::string_view ra_env);

/// The folders a run writes into and locks, as run_files() gives them.
std::vector<RunFile> output_folders();

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_FILE_NAMES_H_
