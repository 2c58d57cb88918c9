// Fuzzes a whole conversion, in process, on an installation cut from the input.
//
// Input: parts separated by the line "--" ("\n--\n"): FGROUPS.RA, FILES.RA, then up to
// four pairs of an area header file and its description file, for areas 1, 2, 3 and
// 1000 in that order. A part that is not there is a file that does not exist. config.ra
// always exists.
//
// The installation lives in a folder of this process, which is also the current folder:
// drive C: is its c/, drive D: its d/, RA is D:\RA, and the outputs of an earlier
// conversion are in place. Checked for every run: it ends with status 0 after the summary
// or status 1 after a fatal message (or the line saying no area was converted), every
// line of standard error a diagnostic, a fatal run's last saying that no file was
// changed; a complete run reports the areas and listed files that the header
// files hold, and its all-files index has a line for each indexed entry; after a failed
// run the folder holds exactly what it held before; every output file is a known one and
// every line in it ends in CR LF; the inputs are unchanged; the environment is asked only
// for drives C: and D:; and every file the program opens lies inside the folder (fopen
// and open are wrapped at link time to check it).
// With FBCONVERT_FUZZ_SHOW set, each run's console output is printed on standard error;
// input paths given on the command line must be absolute (the target changes folder).

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "host/console.h"
#include "host/disk.h"
#include "ra/records.h"
#include "run/run.h"
#include "tbbs/collapse.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;     // the run's folder, canonical
bool g_in_run = false;  // whether a conversion is running
bool g_show = false;    // FBCONVERT_FUZZ_SHOW set: print each run's console output
constexpr std::string_view kLockName = ".fbconvert.lock";  // the lock a run leaves in a folder
constexpr std::string_view kSeparator = "\n--\n";
constexpr int kAreas[] = {1, 2, 3, 1000};

void remove_root() { fuzz_support::remove_tree(g_root); }

bool inside_root(const char* path) {
  fs::path p(path);
  if (p.is_relative()) p = fs::path(g_root) / p;
  const std::string normal = p.lexically_normal().string();
  return normal.size() > g_root.size() && normal.compare(0, g_root.size(), g_root) == 0 &&
         normal[g_root.size()] == '/';
}

std::string read_all(const fs::path& path) {
  std::string content;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  FUZZ_CHECK(f != nullptr);
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, got);
  std::fclose(f);
  return content;
}

// Every LF is preceded by a CR, and a file that is not empty ends with CR LF.
void check_lines(const fs::path& path) {
  const std::string content = read_all(path);
  for (size_t i = content.find('\n'); i != std::string::npos; i = content.find('\n', i + 1)) {
    FUZZ_CHECK(i > 0 && content[i - 1] == '\r');
  }
  FUZZ_CHECK(content.empty() || content.ends_with("\r\n"));
}

// Returns whether `text` is lines of diagnostics, each "fbconvert: ..." ended by a line
// feed; true for none.
bool diagnostics(std::string_view text) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos || !text.starts_with("fbconvert: ")) return false;
    text.remove_prefix(end + 1);
  }
  return true;
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The names the program writes in c:\tbbs\files: files.far, N.dir for an area number N,
// and group lists FGROUP01.FAR, FGROU100.FAR, ...
bool is_listing_name(std::string_view name) {
  if (name == "files.far") return true;
  if (name.ends_with(".dir")) {
    name.remove_suffix(4);
    return all_digits(name) && name[0] != '0' && name.size() <= 4;
  }
  if (name.size() != 12 || !name.ends_with(".FAR")) return false;
  name = name.substr(0, 8);
  const size_t digits = name.find_first_of("0123456789");
  return digits != std::string_view::npos &&
         std::string_view("FGROUP").starts_with(name.substr(0, digits)) &&
         all_digits(name.substr(digits));
}

// What a complete run must report, counted from the header files alone: the areas that
// have one, the entries listed in a directory listing, and the LFs of the all-files index
// (one per indexed entry, and those inside its name).
struct Expected {
  int64_t ac = 0;
  int64_t fc = 0;
  size_t index_lfs = 0;
};

void count_area(std::string_view hdr, Expected& expected) {
  ++expected.ac;
  ra::RecordBuffer<ra::kFileshdrSize> record;
  for (; hdr.size() >= record.size(); hdr.remove_prefix(record.size())) {
    std::memcpy(record.data(), hdr.data(), record.size());
    const ra::FILESHDR entry = ra::FILESHDR::decode(record);
    if (entry.l1 == 0 || (entry.attrib & 0x2B) != 0) continue;
    expected.index_lfs +=
        1 + static_cast<size_t>(std::count(entry.name.begin(), entry.name.end(), '\n'));
    if (entry.size > 0 && (entry.attrib & 0x10) == 0) ++expected.fc;
  }
}

struct Input {
  std::string path;  // below the root
  std::string_view bytes;
};

void make_folders() {
  for (const char* dir : {"c/tbbs/files", "d/RA/filebase/hdr", "d/RA/filebase/txt"}) {
    std::error_code ec;
    fs::create_directories(fs::path(g_root) / dir, ec);
    FUZZ_CHECK(!ec);
  }
}

// Every file below the run's folder, by its path, with its content; links by their text.
std::map<std::string, std::string> folder_content() {
  std::map<std::string, std::string> content;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(g_root, ec)) {
    const std::string path = entry.path().string();
    if (entry.path().filename() == kLockName) continue;  // a run's lock, which stays
    if (entry.is_symlink()) {
      content[path] = "-> " + fs::read_symlink(entry.path(), ec).string();
    } else if (entry.is_directory()) {
      content[path] = "/";
    } else {
      content[path] = read_all(entry.path());
    }
  }
  FUZZ_CHECK(!ec);
  return content;
}

// The outputs of an earlier conversion, which a failed run must leave as they are.
const std::pair<const char*, std::string_view> kEarlierOutputs[] = {
    {"filemenu.sdl", "Entry:\r\n"},
    {"allfiles.txt", "OLD.ZIP,1,1,1\r\n"},
    {"c/tbbs/files/files.far", "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' Old\r\n"},
    {"c/tbbs/files/1.dir", "\\OLD.ZIP  1  03-07-94  OLD.ZIP  'Sysop'  Old\r\n"},
    {"c/tbbs/files/FGROUP01.FAR", "~ File Group: Old\r\n~ \r\n"},
};

// Empties the folder of everything the last run left, inputs and outputs.
void clear_root() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(g_root, ec)) {
    fs::remove_all(entry.path(), ec);
  }
}

}  // namespace

// Ends the process when a run opens `path` outside its folder.
void check_inside_root(const char* path) {
  if (g_in_run && !inside_root(path)) {
    std::fprintf(stderr, "opened outside the run's folder: %s\n", path);
    std::abort();
  }
}

// The fopen and open every object of this program calls (the report's file, and every
// input, output, staged file and lock); see the link options of this target.
extern "C" std::FILE* __real_fopen(const char* path, const char* mode);
extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
  check_inside_root(path);
  return __real_fopen(path, mode);
}
extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __wrap_open(const char* path, int flags, ...) {
  check_inside_root(path);
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  return __real_open(path, flags, mode);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = fuzz_support::make_temp_folder("conversion");
  std::atexit(remove_root);
  g_show = std::getenv("FBCONVERT_FUZZ_SHOW") != nullptr;
  FUZZ_CHECK(chdir(g_root.c_str()) == 0);
  tbbs::use_way(tbbs::choose_way(nullptr));  // the widest way, as the program takes it
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 15) return -1;  // keep a run cheap: it makes 1000 area passes
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() < 2 + 2 * std::size(kAreas)) {
    size_t cut = rest.find(kSeparator);
    parts.push_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + kSeparator.size());
  }

  clear_root();
  make_folders();
  std::vector<Input> inputs;
  inputs.push_back({"d/RA/config.ra", "RA"});
  inputs.push_back({"d/RA/FGROUPS.RA", parts[0]});
  if (parts.size() > 1) inputs.push_back({"d/RA/FILES.RA", parts[1]});
  for (size_t i = 2; i < parts.size(); ++i) {
    const std::string n = std::to_string(kAreas[(i - 2) / 2]);
    inputs.push_back(
        {i % 2 == 0 ? "d/RA/filebase/hdr/fdb" + n + ".hdr" : "d/RA/filebase/txt/fdb" + n + ".txt",
         parts[i]});
  }
  for (const Input& in : inputs) {
    fuzz_support::write_bytes(g_root + "/" + in.path, in.bytes.data(), in.bytes.size());
  }
  for (const auto& [path, bytes] : kEarlierOutputs) {
    fuzz_support::write_bytes(g_root + "/" + path, bytes.data(), bytes.size());
  }
  const std::map<std::string, std::string> before = folder_content();

  char cwd[4096];
  FUZZ_CHECK(getcwd(cwd, sizeof cwd) != nullptr && g_root == cwd);
  host::Disk disk([](const std::string& name) -> std::optional<std::string> {
    if (name == "FBCONVERT_DRIVE_C") return g_root + "/c";
    if (name == "FBCONVERT_DRIVE_D") return g_root + "/d";
    std::fprintf(stderr, "environment asked for %s\n", name.c_str());
    std::abort();
  });
  char* out_text = nullptr;
  size_t out_size = 0;
  char* err_text = nullptr;
  size_t err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  FUZZ_CHECK(out != nullptr && err != nullptr);
  int status;
  {
    host::Console console(out, err);
    g_in_run = true;
    status = run::run_conversion(disk, console, "D:\\RA", run::Options{});
    g_in_run = false;
  }
  std::fclose(out);
  std::fclose(err);
  const std::string stdout_text(out_text, out_size);
  const std::string stderr_text(err_text, err_size);
  std::free(out_text);
  std::free(err_text);

  if (g_show) {
    std::fprintf(stderr, "status %d\n--- standard output:\n%s--- standard error:\n%s", status,
                 stdout_text.c_str(), stderr_text.c_str());
  }

  if (status == 0) {
    Expected expected;
    for (size_t i = 2; i < parts.size(); i += 2) count_area(parts[i], expected);
    FUZZ_CHECK(stdout_text.ends_with(
        "\nClosed all files, conversion complete.\n"
        " File Areas checked: 1000, Areas converted: " +
        std::to_string(expected.ac) + ", Total # Files: " + std::to_string(expected.fc) + "\n\n"));
    const std::string index = read_all(g_root + "/allfiles.txt");
    FUZZ_CHECK(static_cast<size_t>(std::count(index.begin(), index.end(), '\n')) ==
               expected.index_lfs);
    // What the run says of files.ra's records, when it has anything to say.
    FUZZ_CHECK(diagnostics(stderr_text));
  } else {
    // The fatal message is the last line (names printed before it may hold any text).
    FUZZ_CHECK(status == 1);
    FUZZ_CHECK(stdout_text.ends_with("\n"));
    const size_t last = stdout_text.rfind('\n', stdout_text.size() - 2) + 1;
    const std::string_view message = std::string_view(stdout_text).substr(last);
    FUZZ_CHECK(message.starts_with("Error ") || message.starts_with("Opened HDR fine, ") ||
               message == "No file area was converted, so no file was changed.\n");
    FUZZ_CHECK(diagnostics(stderr_text) && !stderr_text.empty());
    if (message != "No file area was converted, so no file was changed.\n") {
      FUZZ_CHECK(stderr_text.ends_with("\nfbconvert: no file was changed\n"));
    }
    FUZZ_CHECK(folder_content() == before);
  }

  for (const Input& in : inputs) FUZZ_CHECK(read_all(g_root + "/" + in.path) == in.bytes);

  std::error_code ec;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(g_root, ec)) {
    const std::string rel = entry.path().lexically_relative(g_root).string();
    if (rel.starts_with("d") || entry.is_directory()) continue;  // d/ holds only inputs
    if (entry.path().filename() == kLockName) continue;          // the folder's lock
    FUZZ_CHECK(entry.is_regular_file());
    const std::string name = entry.path().filename().string();
    if (rel.starts_with("c/")) {
      FUZZ_CHECK(rel.starts_with("c/tbbs/files/") && is_listing_name(name));
    } else {
      FUZZ_CHECK(rel == "filemenu.sdl" || rel == "allfiles.txt");
    }
    check_lines(entry.path());
  }
  FUZZ_CHECK(!ec);
  return 0;
}
