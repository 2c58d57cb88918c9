#include "tbbs/area_files.h"

#include <charconv>
#include <cstring>

#include "ra/record_io.h"
#include "ra/records.h"
#include "tbbs/wrap.h"

namespace tbbs {
namespace {

// Attribute bits that keep an entry out of the all-files index (and, with size 0, make
// it a comment), and those that keep it out of the directory listing.
constexpr uint8_t kNotIndexed = 0x2B;
constexpr uint8_t kNotListed = 0x3B;

// The lines of one entry, assembled here and handed to the output in one piece. Room
// for the longest: an entry line (every field at its capacity, the size with a sign and
// ten digits) and 19 continuation lines of 44 characters.
class EntryText {
 public:
  void clear() { used_ = 0; }
  // The room always suffices; the bounds are kept anyway, so no field can overrun it.
  void add(std::string_view text) {
    const size_t n = text.size() < kRoom - used_ ? text.size() : kRoom - used_;
    std::memcpy(chars_ + used_, text.data(), n);
    used_ += n;
  }
  void add(char c) {
    if (used_ < kRoom) chars_[used_++] = c;
  }
  void add_decimal(int64_t value) {
    auto result = std::to_chars(chars_ + used_, chars_ + kRoom, value);
    if (result.ec == std::errc()) used_ = static_cast<size_t>(result.ptr - chars_);
  }
  std::string_view view() const { return std::string_view(chars_, used_); }

 private:
  static constexpr size_t kRoom = 1536;
  char chars_[kRoom];
  size_t used_ = 0;
};

// What the entry phase keeps from entry to entry and from area to area, so that an
// entry costs no allocation: the header record, the description, its wrapped lines and
// the text of the entry's lines.
struct WorkArea {
  ra::RecordBuffer<ra::kFileshdrSize> fileshdr{};
  ra::DescriptionBuffer description{};
  WrappedDescription desc{};
  EntryText text;
};

// Blanks every CR and LF of the description held at the start of `buffer`.
void blank_line_breaks(ra::DescriptionBuffer& buffer, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const char c = buffer[i];
    buffer[i] = c == '\r' || c == '\n' ? ' ' : c;  // without a branch, so it vectorises
  }
}

}  // namespace

void convert_area_files(host::InputFile& FILEBASEHDR, host::InputFile& FILEBASETXT,
                        host::TextOutput& DIRfile, host::TextOutput& ALLFILES,
                        std::string_view filepath, Counters& counters) {
  thread_local WorkArea work;
  bool end = ra::read_record(FILEBASEHDR, work.fileshdr);
  while (!end) {
    const ra::FILESHDR entry = ra::FILESHDR::decode(work.fileshdr);
    const std::string_view filename = entry.name;
    const bool okflag = entry.l1 != 0 && (entry.attrib & kNotIndexed) == 0;
    if (okflag) {
      EntryText& text = work.text;
      text.clear();
      text.add(filename);
      text.add(',');
      text.add_decimal(entry.timesdl);  // a 16-bit count, unsigned
      text.add(',');
      text.add_decimal(entry.size);
      text.add(',');
      text.add_decimal(counters.ac);
      text.add('\n');
      ALLFILES.put(text.view());

      const std::string_view description =
          ra::fetch_description(FILEBASETXT, entry.longdescptr, work.description);
      blank_line_breaks(work.description, description.size());

      if (entry.size > 0 && (entry.attrib & kNotListed) == 0) {
        WrappedDescription& desc = work.desc;
        wrap_description(description, desc);
        const ra::DateText filedt = ra::dos_date_text(entry.date_word());
        ++counters.fc;
        text.clear();
        text.add(filepath);
        text.add('\\');
        text.add(filename);
        text.add("  ");
        text.add_decimal(entry.size);
        text.add("  ");
        text.add(filedt.view());
        text.add("  ");
        text.add(filename);
        text.add("  '");
        text.add(entry.uploader);
        text.add("'  ");
        text.add(desc[0]);
        text.add('\n');
        for (int i = 1; i <= desc.line; ++i) {
          text.add("!>");
          text.add(desc[i]);
          text.add('\n');
        }
        DIRfile.put(text.view());
      }
    } else if (entry.size == 0 && entry.l1 != 0) {
      // A comment entry: its description as stored, line breaks and all.
      DIRfile.put(';');
      DIRfile.put(ra::fetch_description(FILEBASETXT, entry.longdescptr, work.description));
      DIRfile.put('\n');
    }
    end = ra::read_record(FILEBASEHDR, work.fileshdr);
  }
}

}  // namespace tbbs
