/*
 * Builds the DOS paths and names of a run's files, and reads area and group numbers back out of
 * such names. Builders and parsers share the same prefix and suffix constants, so a name made here
 * for an area from 1 to kAreaNumbers parses back to its number. Area names go through one pair of
 * helpers for building and parsing, while group lists are parsed by rebuilding the name through
 * GroupListPath and comparing. The table of a run's files is put together from the same builders
 * and constants, and the list of output folders is filtered from that table. Apart from the path
 * held by each GroupListPath, no state is kept between calls.
 */
#include "tbbs/file_names.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "host/dos_path.h"
#include "ra/decimal.h"

namespace tbbs {
namespace {

constexpr std::string_view kHeaderFolder = "\\hdr";
constexpr std::string_view kTextFolder = "\\txt";
// Prefixes and suffixes handed to parse_numbered must stay in the form host::dos_path::fold gives,
// because only the name's characters are folded before the comparison.
constexpr std::string_view kHeaderPrefix = "fdb";
constexpr std::string_view kHeaderSuffix = ".hdr";
constexpr std::string_view kTextPrefix = "fdb";
constexpr std::string_view kTextSuffix = ".txt";
constexpr std::string_view kListingSuffix = ".dir";
// The upper-case spelling appears inside area lines, where parse_area_line matches it exactly;
// kListingSuffix is for the listing's own path.
constexpr std::string_view kListingReferenceSuffix = ".DIR";

// Returns the area number that `name` is `prefix`, decimal digits and `suffix` for,
// ignoring ASCII case as DOS does: 1 to kAreaNumbers when the digits are written as the
// run writes an area number (no leading zero), 0 for other digits, -1 when `name` is not
// of that form.
int64_t parse_numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // Requires at least one character between prefix and suffix, which keeps the subtraction for
  // `tail` from wrapping and makes digits[0] valid below.
  if (name.size() <= prefix.size() + suffix.size()) return -1;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (host::dos_path::fold(name[i]) != prefix[i]) return -1;
  }
  const size_t tail = name.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (host::dos_path::fold(name[tail + i]) != suffix[i]) return -1;
  }
  const std::string_view digits = name.substr(prefix.size(), tail - prefix.size());
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
  }
  // Four digits are enough for kAreaNumbers (1000), and the limit also rules out overflow in
  // from_chars. "fdb07.hdr" and "fdb0.hdr" give 0 here, "fdb1001.hdr" gives 0 at the range check
  // below.
  if (digits.size() > 4 || digits[0] == '0') return 0;
  int64_t n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return n <= kAreaNumbers ? n : 0;
}

// Appends to `out` `prefix`, the area number `an` as the run writes it and `suffix`: the
// names parse_numbered reads.
void append_numbered(std::string& out, std::string_view prefix, int64_t an,
                     std::string_view suffix) {
  out += prefix;
  ra::append_decimal(out, an);
  out += suffix;
}

// Puts into `out` the file of area `an` in the file base's folder `folder` (kHeaderFolder
// or kTextFolder): `filebasepath` + `folder` + "\\" + `prefix` + N + `suffix`.
// Made for every area number of a run: written in place at its size, not appended to
// piece by piece.
void area_file_path(std::string& out, std::string_view filebasepath, std::string_view folder,
                    std::string_view prefix, int64_t an, std::string_view suffix) {
  // Any int64_t fits: at most 19 digits and a sign.
  char number[24];
  const auto digits =
      static_cast<size_t>(std::to_chars(number, number + sizeof number, an).ptr - number);
  // The sum must match the bytes put below exactly, the 1 being the backslash between folder and
  // name. `filebasepath` must not view `out`, since resizing may move or overwrite what it points
  // to.
  out.resize(filebasepath.size() + folder.size() + 1 + prefix.size() + digits + suffix.size());
  char* p = out.data();
  const auto put = [&p](const char* from, size_t n) {
    std::memcpy(p, from, n);
    p += n;
  };
  put(filebasepath.data(), filebasepath.size());
  put(folder.data(), folder.size());
  *p++ = '\\';
  put(prefix.data(), prefix.size());
  put(number, digits);
  put(suffix.data(), suffix.size());
}

}  // namespace

// The separator is always added, so an empty `ra_env` gives "\config.ra", a path in the root
// folder.
std::string config_path(std::string_view ra_env) {
  return std::string(ra_env).append("\\config.ra");
}

std::string files_ra_path(std::string_view ra_env) {
  return std::string(ra_env).append("\\files.ra");
}

std::string filebase_path(std::string_view ra_env) {
  return std::string(ra_env).append("\\filebase");
}

std::string header_folder(std::string_view filebasepath) {
  return std::string(filebasepath).append(kHeaderFolder);
}

std::string text_folder(std::string_view filebasepath) {
  return std::string(filebasepath).append(kTextFolder);
}

void header_path(std::string& out, std::string_view filebasepath, int64_t an) {
  area_file_path(out, filebasepath, kHeaderFolder, kHeaderPrefix, an, kHeaderSuffix);
}

void text_path(std::string& out, std::string_view filebasepath, int64_t an) {
  area_file_path(out, filebasepath, kTextFolder, kTextPrefix, an, kTextSuffix);
}

void listing_path(std::string& out, int64_t an) {
  out.assign(kOutputFolder);
  out += '\\';
  append_numbered(out, "", an, kListingSuffix);
}

void listing_reference(std::string& out, int64_t an) {
  out.assign(kBoardFolder);
  append_numbered(out, "", an, kListingReferenceSuffix);
}

std::string header_file_name(int64_t an) {
  std::string name;
  append_numbered(name, kHeaderPrefix, an, kHeaderSuffix);
  return name;
}

int64_t parse_header_name(std::string_view name) {
  return parse_numbered(name, kHeaderPrefix, kHeaderSuffix);
}

// The empty prefix means the name must begin with its digits: "12.dir" gives 12, "a12.dir" gives
// -1.
int64_t parse_listing_name(std::string_view name) {
  return parse_numbered(name, "", kListingSuffix);
}

int64_t parse_group_list_name(std::string_view name) {
  // The number is the digits before the extension; the list file of that number must be
  // the name, so that one spelling of a number stands for each list.
  constexpr size_t kMostDigits = 18;  // far past any group number, and no overflow
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return -1;
  size_t digits = dot;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  // Fails when no digit stands right before the last dot, or when the number could be too long for
  // from_chars to store in an int64_t.
  if (digits == dot || dot - digits > kMostDigits) return -1;
  int64_t grp = 0;
  std::from_chars(name.data() + digits, name.data() + dot, grp);
  GroupListPath list;
  list.set(grp);
  // Rebuilding the name rejects wrong padding and wrong shortening. "fgrou100.far" gives 100, but
  // "FGROUP1.FAR" gives -1 because group 1 is FGROUP01.FAR, and "FGROUP100.FAR" gives -1 because
  // group 100 is FGROU100.FAR.
  return host::dos_path::folded(list.file_name()) == host::dos_path::folded(name) ? grp : -1;
}

int64_t parse_area_line(std::string_view line) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view reference = line.substr(0, space);
  if (reference.substr(0, kBoardFolder.size()) != kBoardFolder) return 0;
  const std::string_view name = reference.substr(kBoardFolder.size());
  // The suffix is compared here with its case, since parse_listing_name would accept ".dir" as
  // well. The size test comes first so that the subtraction can't wrap.
  if (name.size() <= kListingReferenceSuffix.size() ||
      name.substr(name.size() - kListingReferenceSuffix.size()) != kListingReferenceSuffix) {
    return 0;
  }
  const int64_t an = parse_listing_name(name);
  // Folds both failure results, -1 and 0, into the single 0 callers get for a line that names no
  // area.
  return an > 0 ? an : 0;
}

void GroupListPath::set(int64_t grp) {
  constexpr std::string_view kBase = "FGROUP";
  constexpr size_t kBaseNameLength = 8;
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, grp).ptr;
  size_t count = static_cast<size_t>(end - digits);
  if (count < 2) {  // at least two digits, zero-padded
    digits[1] = digits[0];
    digits[0] = '0';
    count = 2;
  }
  // Group 7 becomes "07" and keeps 6 letters, FGROUP07; group 1000 has 4 digits and keeps 4,
  // FGRO1000. From 8 digits on no letters remain, and the number is written whole, so distinct
  // groups never share a name.
  size_t letters = count < kBaseNameLength ? kBaseNameLength - count : 0;
  path_.assign(kOutputFolder);
  path_ += '\\';
  path_.append(kBase.substr(0, letters < kBase.size() ? letters : kBase.size()));
  path_.append(digits, count);
  path_.append(".FAR");
}

std::vector<RunFile> run_files(std::string_view ra_env) {
  const std::string ra(ra_env);
  const std::string filebase = filebase_path(ra_env);
  const std::string output_folder(kOutputFolder);
  const auto in = [](std::string_view folder, std::string_view name) {
    return std::string(folder).append("\\").append(name);
  };
  // For a path without a backslash, rfind gives npos and adding 1 wraps to 0, so the whole path is
  // returned.
  const auto name_of = [](std::string_view path) {
    return std::string(path.substr(path.rfind('\\') + 1));
  };
  const std::string header_name = std::string(kHeaderPrefix) + "N" + std::string(kHeaderSuffix);
  const std::string text_name = std::string(kTextPrefix) + "N" + std::string(kTextSuffix);
  const std::string listing_name = "N" + std::string(kListingSuffix);
  const std::string group_list_name = "FGROUPnn.FAR";
  // With an empty `ra` the input paths start at the root, so the folder is reported as "\" instead
  // of an empty string, which stands for the current folder.
  const std::string ra_folder = ra.empty() ? std::string("\\") : ra;
  return {
      {Role::kInput, config_path(ra), ra, name_of(config_path(ra)), false},
      {Role::kInput, files_ra_path(ra), ra, name_of(files_ra_path(ra)), false},
      {Role::kInput, in(header_folder(filebase), header_name), header_folder(filebase), header_name,
       true},
      {Role::kInput, in(text_folder(filebase), text_name), text_folder(filebase), text_name, true},
      {Role::kInput, std::string(kGroupsPath), std::string(kGroupsFolder), name_of(kGroupsPath),
       false},
      {Role::kOutput, std::string(kMenuPath), "", std::string(kMenuPath), false},
      {Role::kOutput, std::string(kIndexPath), "", std::string(kIndexPath), false},
      {Role::kOutput, std::string(kFarPath), output_folder, std::string(kFarName), false},
      {Role::kOutput, in(output_folder, group_list_name), output_folder, group_list_name, true},
      {Role::kOutput, in(output_folder, listing_name), output_folder, listing_name, true},
      {Role::kInputFolder, ra_folder, "", "the Remote Access folder " + ra_folder, false},
      {Role::kFolderReadWhole, filebase, "", "the file base " + filebase, false},
      {Role::kInputFolder, std::string(kGroupsFolder), "",
       std::string(kGroupsFolder) + ", the folder of " + name_of(kGroupsPath), false},
      {Role::kOutputFolder, output_folder, "", output_folder, false},
      {Role::kCurrentFolder, std::string(kCurrentFolder), "", "the current folder", false},
  };
}

std::vector<RunFile> output_folders() {
  std::vector<RunFile> folders;
  // The empty argument is harmless because the rows kept here don't depend on the Remote Access
  // folder. The table is a temporary that lives until the loop ends, so its rows can be moved out.
  for (RunFile& f : run_files("")) {
    if (f.role == Role::kOutputFolder || f.role == Role::kCurrentFolder) {
      folders.push_back(std::move(f));
    }
  }
  return folders;
}

}  // namespace tbbs
