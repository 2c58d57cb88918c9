#include "tbbs/area_files.h"

#include <charconv>
#include <cstring>

#include "ra/coding.h"
#include "ra/decimal.h"
#include "ra/records.h"

namespace tbbs {
namespace {

namespace field = ra::fileshdr;

// Attribute bits that keep an entry out of the all-files index (and, with size 0, make
// it a comment), and those that keep it out of the directory listing.
constexpr uint8_t kNotIndexed = 0x2B;
constexpr uint8_t kNotListed = 0x3B;

constexpr size_t kNameCapacity = 12;
constexpr size_t kUploaderCapacity = 35;
constexpr size_t kPathCapacity = 40;

// Room of an index line: name, download count, size, area ordinal, commas and CR LF.
constexpr size_t kIndexRoom = 16 + 5 + 11 + 32 + 8;
// Room of an entry line up to its first wrapped line: the path (copied as 48 bytes), the
// name twice, the size, the date, the uploader (copied as 40 bytes) and the separators.
constexpr size_t kHeadRoom = 48 + 1 + 16 + 2 + 11 + 2 + 9 + 2 + 16 + 3 + 40 + 3;

// What the entry phase keeps from entry to entry and from area to area, so that an
// entry costs no allocation.
struct WorkArea {
  ra::RecordBuffer<ra::kFileshdrSize> fileshdr{};  // a record that does not lie in the window
  ra::RawDescription description;
  CollapsedText collapsed;
  char path[kPathCapacity + 8] = {};  // the area path, with room for a 48-byte copy
  size_t path_length = 0;
  char ordinal[32] = {};  // ",ac" and CR LF: the end of every index line of the area
  size_t ordinal_length = 0;
};

// Returns the length of the text of a length-prefixed field at `chars`.
size_t text_length(uint8_t length, const uint8_t* chars, size_t capacity) {
  return ra::pascal_text(length, chars, capacity).size();
}

char* put_text(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Writes what was placed at `start` up to `end` through the LF rule instead, when it
// holds an LF (only a name, uploader or path can); returns where writing goes on.
char* keep_lf_rule(host::TextOutput& out, char* start, char* end, size_t room) {
  const size_t n = static_cast<size_t>(end - start);
  if (std::memchr(start, '\n', n) == nullptr) return end;
  char line[kHeadRoom];
  std::memcpy(line, start, n);
  out.commit(start);
  out.put(std::string_view(line, n));
  return out.reserve(room);
}

}  // namespace

void convert_area_files(host::InputFile& FILEBASEHDR, host::InputFile& FILEBASETXT,
                        host::TextOutput& DIRfile, host::TextOutput& ALLFILES,
                        std::string_view filepath, Counters& counters, EntryObserver* observer) {
  thread_local WorkArea work;
  work.path_length = filepath.size() < kPathCapacity ? filepath.size() : kPathCapacity;
  std::memcpy(work.path, filepath.data(), work.path_length);
  work.ordinal[0] = ',';
  char* o = std::to_chars(work.ordinal + 1, work.ordinal + 24, counters.ac).ptr;
  std::memcpy(o, "\r\n", 2);
  work.ordinal_length = static_cast<size_t>(o + 2 - work.ordinal);

  while (const uint8_t* const record = ra::next_record(FILEBASEHDR, work.fileshdr)) {
    const uint8_t l1 = record[field::kL1];
    const uint8_t attrib = record[field::kAttrib];
    const int32_t size = ra::decode_i32(record + field::kSize);
    const int32_t longdescptr = ra::decode_i32(record + field::kLongdescptr);
    const uint8_t* const name = record + field::kName;
    EntryFacts facts;
    if (l1 != 0 && (attrib & kNotIndexed) == 0) {
      const size_t name_length = text_length(l1, name, kNameCapacity);
      {
        char* const start = ALLFILES.reserve(kIndexRoom);
        char* p = start;
        std::memcpy(p, name, 16);
        p += name_length;
        *p++ = ',';
        p = ra::write_decimal(p, static_cast<uint32_t>(ra::decode_u16(record + field::kTimesdl)));
        *p++ = ',';
        p = ra::write_decimal(p, size);
        p = keep_lf_rule(ALLFILES, start, p, kIndexRoom);
        std::memcpy(p, work.ordinal, sizeof work.ordinal);
        ALLFILES.commit(p + work.ordinal_length);
      }

      ra::fetch_raw_description(FILEBASETXT, longdescptr, work.description);
      facts.kind = EntryFacts::Kind::kIndexed;
      if (size > 0 && (attrib & kNotListed) == 0) {
        collapse(work.description, work.collapsed);
        ++counters.fc;
        facts.kind = EntryFacts::Kind::kListed;
        const uint8_t* const uploader = record + field::kUploader;
        const size_t uploader_length = text_length(record[field::kL2], uploader, kUploaderCapacity);

        char* const start = DIRfile.reserve(kHeadRoom + kWrappedRoom);
        char* p = start;
        std::memcpy(p, work.path, 48);
        p += work.path_length;
        *p++ = '\\';
        std::memcpy(p, name, 16);
        p += name_length;
        p = put_text(p, "  ");
        p = ra::write_decimal(p, size);
        p = put_text(p, "  ");
        p = ra::write_dos_date(p, ra::decode_u16(record + field::kDateWord));
        p = put_text(p, "  ");
        std::memcpy(p, name, 16);
        p += name_length;
        p = put_text(p, "  '");
        std::memcpy(p, uploader, 40);
        p += uploader_length;
        p = put_text(p, "'  ");
        p = keep_lf_rule(DIRfile, start, p, kWrappedRoom);
        DIRfile.commit(write_wrapped(work.collapsed, p, facts.wrap));
      }
    } else if (size == 0 && l1 != 0) {
      // A comment entry: its description as stored, line breaks and all.
      ra::fetch_raw_description(FILEBASETXT, longdescptr, work.description);
      facts.kind = EntryFacts::Kind::kComment;
      DIRfile.put(';');
      DIRfile.put(ra::description_text(work.description));
      DIRfile.put('\n');
    }
    if (observer != nullptr) {
      facts.record = record;
      if (facts.kind != EntryFacts::Kind::kDropped) facts.description = &work.description;
      observer->entry(facts);
    }
  }
}

}  // namespace tbbs
