// Writes a synthetic Remote Access installation for benchmarks: A areas of M entries
// each, with a realistic mix of descriptions, sizes, dates and attributes.
//
//   fbbench-gen FOLDER AREAS ENTRIES
//   fbbench-gen --area-folders FOLDER AREAS ENTRIES
//
// FOLDER gets d/RA/ (config.ra, files.ra, FGROUPS.RA, filebase/) and c/tbbs/files/.
// With --area-folders it gets instead the areas' folders AREA1 ... of such a base (the
// folders of C:\FILES), each with an empty file per entry but for every 100th, and one
// file no entry names.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ra/records.h"

namespace {

/// A small deterministic generator, so every run of a case writes the same bytes.
struct Random {
  uint64_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<uint32_t>(state >> 11);
  }
  uint32_t below(uint32_t n) { return next() % n; }
};

const char* const kWords[] = {
    "utility",   "the",     "for",  "with",   "and",     "file",     "archive", "DOS",
    "a",         "program", "of",   "to",     "version", "editor",   "game",    "graphics",
    "shareware", "BBS",     "door", "text",   "new",     "fast",     "small",   "full",
    "source",    "in",      "C",    "Pascal", "modem",   "terminal", "v1.2",    "docs",
};

void fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

std::FILE* create(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) fail(path.string());
  return f;
}

template <size_t N>
void put(std::FILE* f, const ra::RecordBuffer<N>& record) {
  if (std::fwrite(record.data(), 1, N, f) != N) fail("write");
}

/// Appends a description of the mix to `out`: mostly prose of 150 to 350 bytes, some
/// multi-line, some with a long word, some empty.
void description(Random& rnd, std::string& out) {
  out.clear();
  uint32_t kind = rnd.below(20);
  if (kind == 0) return;  // empty
  size_t target = 150 + rnd.below(200);
  while (out.size() < target) {
    if (!out.empty()) out += (kind <= 3 && rnd.below(8) == 0) ? "\r\n" : " ";
    if (kind == 4 && rnd.below(30) == 0) {
      out.append(50 + rnd.below(40), 'X');  // a word with no break point
    } else {
      out += kWords[rnd.below(sizeof kWords / sizeof kWords[0])];
    }
  }
}

/// Returns the name of entry `e` of area `a`.
std::string entry_name(int a, int e) {
  std::string name = "F" + std::to_string(a) + "X" + std::to_string(e) + ".ZIP";
  if (name.size() > 12) name.resize(12);
  return name;
}

/// Writes the area folders of --area-folders.
int write_area_folders(const std::filesystem::path& root, int areas, int entries) {
  for (int a = 1; a <= areas; ++a) {
    const std::filesystem::path folder = root / ("AREA" + std::to_string(a));
    std::filesystem::create_directories(folder);
    for (int e = 0; e < entries; ++e) {
      if (e % 100 == 99) continue;  // missing from its folder
      std::fclose(create(folder / entry_name(a, e)));
    }
    std::fclose(create(folder / "FILE_ID.DIZ"));  // in the folder, not in the file base
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--area-folders") {
    return write_area_folders(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: fbbench-gen FOLDER AREAS ENTRIES\n"
                 "       fbbench-gen --area-folders FOLDER AREAS ENTRIES\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const int areas = std::atoi(argv[2]);
  const int entries = std::atoi(argv[3]);
  const std::filesystem::path ra_dir = root / "d" / "RA";
  std::filesystem::create_directories(ra_dir / "filebase" / "hdr");
  std::filesystem::create_directories(ra_dir / "filebase" / "txt");
  std::filesystem::create_directories(root / "c" / "tbbs" / "files");
  std::filesystem::create_directories(root / "work");
  Random rnd{0x9E3779B97F4A7C15ull};

  std::FILE* config = create(ra_dir / "config.ra");
  put(config, ra::RecordBuffer<ra::kRaconfSize>{});
  std::fclose(config);

  const int groups = 8;  // every group named, so repeated runs write the same files
  std::FILE* fgroups = create(ra_dir / "FGROUPS.RA");
  std::vector<std::string> group_names;
  for (int g = 1; g <= groups; ++g) group_names.push_back("Group number " + std::to_string(g));
  for (const std::string& name : group_names) {
    ra::GROUP record;
    record.l1 = static_cast<uint8_t>(name.size());
    record.name = name;
    ra::RecordBuffer<ra::kGroupSize> bytes{};
    record.encode(bytes);
    put(fgroups, bytes);
  }
  std::fclose(fgroups);

  std::FILE* files = create(ra_dir / "files.ra");
  std::string text, name, path, uploader;
  std::vector<char> hdr_buffer(1 << 20), txt_buffer(1 << 20);
  for (int a = 1; a <= areas; ++a) {
    name = "Area " + std::to_string(a) + " files";
    path = "C:\\FILES\\AREA" + std::to_string(a);
    ra::FILES area;
    area.l1 = static_cast<uint8_t>(name.size());
    area.name = name;
    area.l2 = static_cast<uint8_t>(path.size());
    area.filepath = path;
    area.security = static_cast<uint16_t>(rnd.below(300));
    area.flags = {static_cast<uint8_t>(rnd.next()), static_cast<uint8_t>(rnd.next()),
                  static_cast<uint8_t>(rnd.next()), 0};
    area.group = static_cast<uint16_t>(1 + a % groups);
    area.altgroup[0] = static_cast<uint16_t>(a % 3 == 0 ? 1 + (a + 3) % groups : 0);
    ra::RecordBuffer<ra::kFilesSize> area_bytes{};
    area.encode(area_bytes);
    put(files, area_bytes);

    std::string n = std::to_string(a);
    std::FILE* hdr = create(ra_dir / "filebase" / "hdr" / ("fdb" + n + ".hdr"));
    std::FILE* txt = create(ra_dir / "filebase" / "txt" / ("fdb" + n + ".txt"));
    std::setvbuf(hdr, hdr_buffer.data(), _IOFBF, hdr_buffer.size());
    std::setvbuf(txt, txt_buffer.data(), _IOFBF, txt_buffer.size());
    int32_t offset = 0;
    for (int e = 0; e < entries; ++e) {
      name = entry_name(a, e);
      uploader = e % 7 == 0 ? "Sysop" : "Local Upload";
      description(rnd, text);
      ra::FILESHDR h;
      h.l1 = static_cast<uint8_t>(name.size());
      h.name = name;
      uint32_t size_kind = rnd.below(50);
      h.size = size_kind == 0 ? 0 : static_cast<int32_t>(rnd.below(4000000));
      h.l2 = static_cast<uint8_t>(uploader.size());
      h.uploader = uploader;
      uint16_t date = static_cast<uint16_t>(((8 + rnd.below(30)) << 9) |
                                            ((1 + rnd.below(12)) << 5) | (1 + rnd.below(28)));
      h.filedate = static_cast<int32_t>(static_cast<uint32_t>(date) << 16);
      h.timesdl = static_cast<uint16_t>(rnd.below(500));
      uint32_t attr_kind = rnd.below(40);
      h.attrib = attr_kind == 0 ? 0x10 : attr_kind == 1 ? 0x02 : 0;  // offline / unlisted
      if (attr_kind == 1) h.size = 0;                                // a comment entry
      h.longdescptr = offset;
      ra::RecordBuffer<ra::kFileshdrSize> bytes{};
      h.encode(bytes);
      put(hdr, bytes);
      text.push_back('\0');
      if (std::fwrite(text.data(), 1, text.size(), txt) != text.size()) fail("write");
      offset += static_cast<int32_t>(text.size());
    }
    if (std::fclose(hdr) != 0 || std::fclose(txt) != 0) fail("close");
  }
  if (std::fclose(files) != 0) fail("close");
  return 0;
}
