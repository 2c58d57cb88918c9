// Writes the seed corpus of the fuzz targets: make_fuzz_seeds FOLDER writes
// FOLDER/records/, FOLDER/wrap/ and FOLDER/conversion/ (the committed fuzz/corpus/).

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "ra/records.h"

namespace {

// Set once in main before the first seed() call, since seed() builds each path from it.
std::string g_folder;

// The view carries its own length, so NULs inside `bytes` reach the file. Folders that already
// exist are left as they are.
void seed(const std::string& target, const std::string& name, std::string_view bytes) {
  std::filesystem::create_directories(g_folder + "/" + target);
  fuzz_support::write_bytes(g_folder + "/" + target + "/" + name, bytes.data(), bytes.size());
}

// N must be the encoded size of R's layout. The buffer starts zeroed and is copied by length, so
// NULs in the record are kept.
template <class R, size_t N>
std::string bytes_of(const R& record) {
  ra::RecordBuffer<N> b{};
  record.encode(b);
  return std::string(reinterpret_cast<const char*>(b.data()), N);
}

// The length byte is passed apart from the name so that a seed can make the two disagree.
std::string group(std::string_view name, uint8_t length) {
  ra::GROUP g;
  g.l1 = length;
  g.name = name;
  return bytes_of<ra::GROUP, ra::kGroupSize>(g);
}

std::string area(std::string_view name, std::string_view path, uint16_t grp,
                 std::array<uint16_t, 3> alt, uint16_t security, ra::FlagType flags) {
  ra::FILES f;
  f.l1 = static_cast<uint8_t>(name.size());
  f.name = name;
  f.l2 = static_cast<uint8_t>(path.size());
  f.filepath = path;
  f.group = grp;
  f.altgroup = alt;
  f.security = security;
  f.flags = flags;
  return bytes_of<ra::FILES, ra::kFilesSize>(f);
}

std::string entry(std::string_view name, int32_t size, uint8_t attrib, int32_t longdescptr,
                  std::string_view uploader = "Local Upload") {
  ra::FILESHDR h;
  h.l1 = static_cast<uint8_t>(name.size());
  h.name = name;
  h.size = size;
  h.l2 = static_cast<uint8_t>(uploader.size());
  h.uploader = uploader;
  // The date is in the high word, 0x1C67: day 7, month 3, year 14 + 80 = 94.
  h.filedate = static_cast<int32_t>(0x1C670000u);  // 03-07-94
  h.timesdl = 12;
  h.attrib = attrib;
  h.longdescptr = longdescptr;
  return bytes_of<ra::FILESHDR, ra::kFileshdrSize>(h);
}

// Empty parts keep their separators, so a part's position still tells which file it stands for.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? "\n--\n" : "") + parts[i];
  return out;
}

const std::string kEditor =
    "Text editor, version 1.2, with documentation and the sample macro files for every "
    "supported printer";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds FOLDER\n");
    return 2;
  }
  g_folder = argv[1];

  // records: the input is one file, read as each record kind and as a description file.
  {
    std::string txt = kEditor + '\0' + "Second\r\nline" + '\0';
    // Pointers count from the start of this one file, so the text behind two headers begins at
    // 388.
    std::string hdr =
        entry("EDITOR12.ZIP", 912, 0, 2 * 194) + entry("READ.ME", 0, 0x01, 2 * 194 + 99);
    seed("records", "headers_and_text", hdr + txt);
    // Length 255 exceeds the 40-character field, and the ten extra bytes make a partial second
    // record.
    seed("records", "group_overlong", group("Games", 255) + std::string(10, '\xff'));
    seed("records", "area_partial",
         area("Utilities", "C:\\FILES\\UTIL", 1, {2, 0, 0}, 300, {0x88, 0x20, 0x01, 0}) +
             std::string(40, 'A'));
    seed("records", "negative_pointer", entry("X.ZIP", -1, 0xFF, INT32_MIN));
  }

  // wrap: descriptions as the entry phase hands them over.
  {
    seed("wrap", "editor", kEditor);
    // Without a space to break at, the W's are cut at 44 and 88; the third line is the last 12 and
    // " tail".
    seed("wrap", "long_word", std::string(100, 'W') + " tail");
    // Each 46-character piece wraps into two lines, "a" and the 43 b's, so ten pieces fill the
    // twenty lines and the eleventh is lost.
    std::string fill;
    while (fill.size() < 506) fill += "a " + std::string(43, 'b') + " ";
    seed("wrap", "twenty_lines", fill.substr(0, 506));
    seed("wrap", "spaces", std::string("a   b    c     d") + '\0' + "x  y");
    // The space is the 45th character, so the break falls on it and an empty second line follows.
    seed("wrap", "space_at_44", std::string(44, 'c') + " ");
    seed("wrap", "line_breaks", "First line.\r\nSecond line.\rThird\nfourth");
  }

  // conversion: FGROUPS.RA, FILES.RA, then header and description files of areas 1, 2,
  // 3 and 1000.
  {
    const std::string groups = group("Games", 5) + group("", 0) + group("Utilities", 9);
    const std::string areas =
        area("Games area", "C:\\FILES\\GAMES", 1, {3, 0, 0}, 10, {0x08, 0, 0, 0}) +
        area("Utilities", "C:\\FILES\\UTIL\\", 3, {3, 0, 0}, 40000, {0x80, 0x20, 0x01, 0}) +
        area("No group", "", 0, {0, 0, 200}, 255, {});
    const std::string txt1 = kEditor + '\0' + "A comment\r\nover two lines" + '\0';
    // COMMENT points just past the first text's NUL, while PAST.ZIP points far beyond the end of
    // txt1.
    const std::string hdr1 = entry("EDITOR12.ZIP", 912, 0, 0) +
                             entry("COMMENT", 0, 0x01, static_cast<int32_t>(kEditor.size() + 1)) +
                             entry("INDEX.ZIP", 0, 0, 0) + entry("HIDDEN.ZIP", 5, 0x10, 0) +
                             entry("", 7, 0, 0) + entry("PAST.ZIP", 3, 0, 100000);
    // 600 characters with no NUL in the first 513 exceed the 512 kept of a description.
    const std::string txt2 = std::string(600, 'L') + '\0';
    const std::string hdr2 = entry("LONG.ZIP", 1, 0, 0, std::string(35, 'U')) + "partial";
    seed("conversion", "installation",
         join({groups, areas, hdr1, txt1, hdr2, txt2, entry("%s%n.ZIP", 4, 0, 0), "%s%n"}));
    // The six empty parts stand for areas 1 to 3, which puts hdr1 and txt1 in the places of area
    // 1000.
    seed("conversion", "orphan_area",
         join({groups, areas.substr(0, ra::kFilesSize), "", "", "", "", "", "", hdr1, txt1}));
    // The list ends after hdr1, so area 1 has no description part at all, not an empty one.
    seed("conversion", "missing_description_file", join({groups, areas, hdr1}));
  }
  return 0;
}
