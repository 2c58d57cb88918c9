#include "tbbs/area_files.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <string>

#include "host/seam.h"
#include "ra/coding.h"
#include "ra/decimal.h"
#include "ra/records.h"
#include "tbbs/limits.h"

namespace tbbs {
namespace {

namespace field = ra::fileshdr;

// Attribute bits that keep an entry out of the all-files index (and, with size 0, make
// it a comment), and those that keep it out of the directory listing.
constexpr uint8_t kNotIndexed =
    ra::attrib::kDeleted | ra::attrib::kUnlisted | ra::attrib::kNotAvailable | ra::attrib::kOffline;
constexpr uint8_t kNotListed = kNotIndexed | ra::attrib::kLocked;

constexpr size_t kPathCapacity = ra::kNameCapacity;

// Returns why an entry with one of the kNotIndexed bits set in `attrib` is not indexed:
// the first of them in the order of Reason.
Reason hidden_by(uint8_t attrib) {
  if (attrib & ra::attrib::kDeleted) return Reason::kDeleted;
  if (attrib & ra::attrib::kUnlisted) return Reason::kUnlisted;
  if (attrib & ra::attrib::kNotAvailable) return Reason::kNotAvailable;
  return Reason::kOffline;
}

// Returns why an entry with the name length byte `l1` and the attributes `attrib`, which
// the entry phase made `kind`, got no entry line (anything for kListed). Worked out only
// for an observer, so that a run without one does not pay for it.
Reason reason(EntryFacts::Kind kind, uint8_t l1, uint8_t attrib) {
  switch (kind) {
    case EntryFacts::Kind::kIndexed:  // not hidden: locked, or of size 0 or less
      return attrib & ra::attrib::kLocked ? Reason::kLocked : Reason::kSize;
    case EntryFacts::Kind::kComment:  // hidden, named and of size 0; or nameless
    case EntryFacts::Kind::kDropped:  // nameless, or hidden and of another size
      return l1 == 0 ? Reason::kNameless : hidden_by(attrib);
    case EntryFacts::Kind::kListed:
      break;
  }
  return Reason::kNameless;
}

// What the entry phase keeps from entry to entry and from area to area, so that an
// entry costs no allocation.
struct WorkArea {
  ra::RecordBuffer<ra::kFileshdrSize> fileshdr{};  // a record that does not lie in the window
  ra::RawDescription description;
  CollapsedText collapsed;
  std::string lines;  // for an observer: a comment's lines, or an entry's whose head took put()
  char path[kPathCopy] = {};  // the area path, with room for its fixed-size copy
  size_t path_length = 0;
  char ordinal[kOrdinalCopy] = {};  // ",ac" and CR LF: the end of every index line of the area
  size_t ordinal_length = 0;
};

char* put_text(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Copies `Copy` bytes from `field` to `p`, in one fixed-size copy, and returns the
// position after the first `length` of them, the field's text; the rest is overwritten.
template <size_t Copy>
char* put_field(char* p, const void* field, size_t length) {
  std::memcpy(p, field, Copy);
  return p + length;
}

// Returns the length of a length-prefixed text field, given its length byte, its
// capacity and the NUL bits of its characters: the length, at most the capacity, ending
// early at a NUL.
size_t text_length(uint8_t length, size_t capacity, uint64_t nuls) {
  const auto to_nul = static_cast<size_t>(std::countr_zero(nuls | (uint64_t{1} << capacity)));
  return length < to_nul ? length : to_nul;
}

// Appends `text` to `out` as TextOutput::put() stores it: each LF as CR LF.
void append_as_stored(std::string_view text, std::string& out) {
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

// Writes `text` as comment lines, one per line of it: each CR LF, LF or CR ends a line,
// and a line break at the end of the text ends its last line; an empty line is kept, as
// a lone ";". So no line of the text can be read as an entry line. With `copy`, appends the
// lines there too, as stored (each ending in CR LF).
void put_comment_lines(std::string_view text, host::TextOutput& DIRfile, std::string* copy) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    DIRfile.put(';');
    DIRfile.put(text.substr(at, end - at));
    DIRfile.put('\n');
    if (copy != nullptr) copy->append(";").append(text.substr(at, end - at)).append("\r\n");
    at = end;
    if (at < text.size() && text[at] == '\r') {
      ++at;
      if (at < text.size() && text[at] == '\n') ++at;
    } else if (at < text.size()) {
      ++at;  // an LF
    }
  }
}

}  // namespace

void convert_area_files(host::InputFile& FILEBASEHDR, host::InputFile& FILEBASETXT,
                        host::TextOutput& DIRfile, host::TextOutput& ALLFILES,
                        std::string_view filepath, Counters& counters, EntryObserver* observer,
                        bool nameless_comments) {
  convert_entries(FILEBASEHDR, FILEBASETXT, DIRfile, ALLFILES, filepath, counters.ac, counters.fc,
                  kAllEntries, observer, nameless_comments);
}

bool convert_entries(host::InputFile& FILEBASEHDR, host::InputFile& FILEBASETXT,
                     host::TextOutput& DIRfile, host::TextOutput& ALLFILES,
                     std::string_view filepath, int64_t ac, int64_t& fc, uint64_t count,
                     EntryObserver* observer, bool nameless_comments) {
  host::seam::reached(host::seam::Point::kEntriesStarted);
  thread_local WorkArea work;
  work.path_length = filepath.size() < kPathCapacity ? filepath.size() : kPathCapacity;
  if (work.path_length != 0) std::memcpy(work.path, filepath.data(), work.path_length);
  work.ordinal[0] = ',';
  char* o = std::to_chars(work.ordinal + 1, work.ordinal + kOrdinalCopy - 2, ac).ptr;
  std::memcpy(o, "\r\n", 2);
  work.ordinal_length = static_cast<size_t>(o + 2 - work.ordinal);

  // The lines go straight into the output buffers. Only a name, an uploader or a path
  // holding an LF (which the LF rule makes CR LF) takes the way through put().
  const bool path_breaks = std::memchr(work.path, '\n', work.path_length) != nullptr;
  for (uint64_t n = 0; n < count; ++n) {
    const uint8_t* const record = ra::next_record(FILEBASEHDR, work.fileshdr);
    if (record == nullptr) return true;
    const uint8_t l1 = record[field::kL1];
    const uint8_t attrib = record[field::kAttrib];
    const int32_t size = ra::decode_i32(record + field::kSize);
    const int32_t longdescptr = ra::decode_i32(record + field::kLongdescptr);
    const uint8_t* const name = record + field::kName;
    EntryFacts facts;
    if (l1 != 0 && (attrib & kNotIndexed) == 0) {
      // One look at the name and the uploader: bits 0 to 11 and 21 to 55 from the name on.
      static_assert(field::kUploader - field::kName + ra::kUploaderCapacity <= 64);
      constexpr size_t kUploaderBit = field::kUploader - field::kName;
      const FieldBits bits = field_bits(reinterpret_cast<const char*>(name));
      const size_t name_length = text_length(l1, ra::kFileNameCapacity, bits.nuls);
      const bool name_breaks = (bits.breaks & low_bits(name_length)) != 0;
      char size_text[kNumberCopy] = {};  // the size, written once for both lines
      const auto size_length = static_cast<size_t>(ra::write_decimal(size_text, size) - size_text);
      {
        char line[kIndexRoom];
        char* p = name_breaks ? line : ALLFILES.reserve(kIndexRoom);
        p = put_field<kNameCopy>(p, name, name_length);
        *p++ = ',';
        p = ra::write_decimal(p, static_cast<uint32_t>(ra::decode_u16(record + field::kTimesdl)));
        *p++ = ',';
        p = put_field<kNumberCopy>(p, size_text, size_length);
        if (name_breaks) {
          ALLFILES.put(std::string_view(line, static_cast<size_t>(p - line)));
          p = ALLFILES.reserve(kIndexRoom);
        }
        ALLFILES.finish_reserved(
            put_field<sizeof work.ordinal>(p, work.ordinal, work.ordinal_length));
      }

      ra::fetch_raw_description(FILEBASETXT, longdescptr, work.description);
      facts.kind = EntryFacts::Kind::kIndexed;
      if (size > 0 && (attrib & kNotListed) == 0) {
        collapse(work.description, work.collapsed);
        ++fc;
        facts.kind = EntryFacts::Kind::kListed;
        const uint8_t* const uploader = record + field::kUploader;
        const size_t uploader_length =
            text_length(record[field::kL2], ra::kUploaderCapacity, bits.nuls >> kUploaderBit);
        const bool breaks = name_breaks || path_breaks ||
                            ((bits.breaks >> kUploaderBit) & low_bits(uploader_length)) != 0;

        char line[kHeadRoom];
        char* const head = breaks ? line : DIRfile.reserve(kHeadRoom + kWrappedRoom);
        char* p = head;
        p = put_field<kPathCopy>(p, work.path, work.path_length);
        *p++ = '\\';
        p = put_field<kNameCopy>(p, name, name_length);
        p = put_text(p, "  ");
        p = put_field<kNumberCopy>(p, size_text, size_length);
        p = put_text(p, "  ");
        p = ra::write_dos_date(p, ra::decode_u16(record + field::kDateWord));
        p = put_text(p, "  ");
        p = put_field<kNameCopy>(p, name, name_length);
        p = put_text(p, "  '");
        p = put_field<kUploaderCopy>(p, uploader, uploader_length);
        p = put_text(p, "'  ");
        char* wrapped = p;
        if (breaks) {
          const std::string_view text(line, static_cast<size_t>(p - line));
          DIRfile.put(text);
          if (observer != nullptr) {
            work.lines.clear();
            append_as_stored(text, work.lines);
          }
          wrapped = DIRfile.reserve(kWrappedRoom);
        }
        const char* const end = write_wrapped(work.collapsed, wrapped, facts.wrap);
        DIRfile.finish_reserved(end);
        if (observer != nullptr) {
          if (breaks) {
            work.lines.append(wrapped, static_cast<size_t>(end - wrapped));
            facts.lines = work.lines;
          } else {
            facts.lines = std::string_view(head, static_cast<size_t>(end - head));
          }
        }
      }
    } else if (size == 0 && l1 != 0) {
      // A comment entry: its description as stored, line breaks and all.
      ra::fetch_raw_description(FILEBASETXT, longdescptr, work.description);
      facts.kind = EntryFacts::Kind::kComment;
      const std::string_view text = ra::description_text(work.description);
      DIRfile.put(';');
      DIRfile.put(text);
      DIRfile.put('\n');
      if (observer != nullptr) {
        work.lines.assign(1, ';');
        append_as_stored(text, work.lines);
        work.lines += "\r\n";
        facts.lines = work.lines;
      }
    } else if (l1 == 0 && (nameless_comments || observer != nullptr)) {
      // An entry without a name: real bases store a comment line of the listing so, its
      // text the description. Written as a comment line only when asked for.
      ra::fetch_raw_description(FILEBASETXT, longdescptr, work.description);
      facts.description = &work.description;
      const std::string_view text = ra::description_text(work.description);
      if (nameless_comments && !text.empty()) {
        facts.kind = EntryFacts::Kind::kComment;
        work.lines.clear();
        put_comment_lines(text, DIRfile, observer != nullptr ? &work.lines : nullptr);
        if (observer != nullptr) facts.lines = work.lines;
      }
    }
    if (observer != nullptr) {
      facts.record = record;
      facts.reason = reason(facts.kind, record[field::kL1], record[field::kAttrib]);
      if (facts.kind != EntryFacts::Kind::kDropped) facts.description = &work.description;
      observer->entry(facts);
    }
  }
  return false;
}

}  // namespace tbbs
