/*
 * Lays out the files a conversion run reads and builds the records that go into them. group(),
 * area() and entry() fill in records, encode() turns a record into its fixed number of bytes, and
 * the write calls join such records into files below the folders that stand for the drives.
 * environment() gives the variables that lead a run to those folders.
 */
#include "testing/installation.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "testing/temp_dir.h"

namespace testing_support {

host::EnvLookup env_of(std::map<std::string, std::string> vars) {
  // The lookup owns its map, so it may outlive the caller's. A variable set to an empty text is
  // found; one not in the map gives none.
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  };
}

namespace {

// Returns all N bytes, NULs included, since the length is passed along; bytes that the encoding
// leaves alone stay zero.
template <class R, size_t N>
std::string encode_as(const R& record) {
  ra::RecordBuffer<N> bytes{};
  record.encode(bytes);
  return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}

// The tail is added as it is, so one shorter than a record leaves the file with an incomplete last
// record.
template <class R>
std::string encode_all(const std::vector<R>& records, std::string_view tail) {
  std::string out;
  for (const R& r : records) out += encode(r);
  out.append(tail);
  return out;
}

}  // namespace

std::string encode(const ra::GROUP& record) { return encode_as<ra::GROUP, ra::kGroupSize>(record); }
std::string encode(const ra::FILES& record) { return encode_as<ra::FILES, ra::kFilesSize>(record); }
std::string encode(const ra::FILESHDR& record) {
  return encode_as<ra::FILESHDR, ra::kFileshdrSize>(record);
}

Installation::Installation(std::string root) : root_(std::move(root)) {
  std::filesystem::create_directories(out_dir());
  std::filesystem::create_directories(ra_dir());
  std::filesystem::create_directories(work_dir());
}

void Installation::write_config() {
  write_file(ra_dir() + "/config.ra", std::string(ra::kRaconfSize, '\0'));
}

void Installation::write_groups(const std::vector<ra::GROUP>& records, std::string_view tail) {
  write_file(ra_dir() + "/FGROUPS.RA", encode_all(records, tail));
}

void Installation::write_areas(const std::vector<ra::FILES>& records, std::string_view tail) {
  write_file(ra_dir() + "/files.ra", encode_all(records, tail));
}

// A null `txt` writes no text file, while an empty string still writes an empty one.
void Installation::write_area_files(int area, const std::vector<ra::FILESHDR>& headers,
                                    const std::string* txt, std::string_view hdr_tail) {
  std::string n = std::to_string(area);
  write_file(ra_dir() + "/filebase/hdr/fdb" + n + ".hdr", encode_all(headers, hdr_tail));
  if (txt != nullptr) write_file(ra_dir() + "/filebase/txt/fdb" + n + ".txt", *txt);
}

std::map<std::string, std::string> Installation::environment() const {
  // D:\RA and the folder given for drive D lead to root/d/RA, the folder ra_dir() returns; the two
  // must change together.
  return {{"RA", "D:\\RA"},
          {"FBCONVERT_DRIVE_C", join(root_, "c")},
          {"FBCONVERT_DRIVE_D", join(root_, "d")}};
}

ra::GROUP group(std::string_view name) {
  ra::GROUP g;
  g.l1 = static_cast<uint8_t>(name.size());
  g.name = name;
  return g;
}

// The record refers to `name` and `filepath` without copying them, so both must outlive it. Their
// lengths are kept in one byte each, which holds up to 255.
ra::FILES area(std::string_view name, std::string_view filepath) {
  ra::FILES files;
  files.l1 = static_cast<uint8_t>(name.size());
  files.name = name;
  files.l2 = static_cast<uint8_t>(filepath.size());
  files.filepath = filepath;
  return files;
}

ra::FILES long_named_area() {
  // The record holds views of its texts: these live as long as the program.
  static const std::string name(40, 'N');
  static const std::string path(40, 'P');
  ra::FILES files = area(name, path);
  files.group = 1;
  return files;
}

ra::FILESHDR entry(std::string_view name, int32_t size, uint8_t attrib, int32_t ptr) {
  ra::FILESHDR h;
  h.l1 = static_cast<uint8_t>(name.size());
  h.name = name;
  h.size = size;
  // The length of "Sysop" below; a different uploader needs its own length here.
  h.l2 = 5;
  h.uploader = "Sysop";
  h.filedate = kMarch7th1994;
  h.timesdl = 3;
  h.attrib = attrib;
  h.longdescptr = ptr;
  return h;
}

std::string summary(int64_t an, int64_t ac, int64_t fc) {
  return "\nClosed all files, conversion complete.\n File Areas checked: " + std::to_string(an) +
         ", Areas converted: " + std::to_string(ac) + ", Total # Files: " + std::to_string(fc) +
         "\n\n";
}

// Leaves out lock files but includes the names of subfolders. The names are sorted because a
// directory is listed in no set order; a folder that cannot be opened throws.
std::vector<std::string> file_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!is_lock_file(entry.path())) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
