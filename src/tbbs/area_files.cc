#include "tbbs/area_files.h"

#include "ra/record_io.h"
#include "ra/records.h"
#include "tbbs/wrap.h"

namespace tbbs {
namespace {

// Attribute bits that keep an entry out of the all-files index (and, with size 0, make
// it a comment), and those that keep it out of the directory listing.
constexpr uint8_t kNotIndexed = 0x2B;
constexpr uint8_t kNotListed = 0x3B;

// What the entry phase keeps from entry to entry and from area to area, so that an
// entry costs no allocation: the header record, the description and its wrapped lines.
struct WorkArea {
  ra::RecordBuffer<ra::kFileshdrSize> fileshdr{};
  ra::DescriptionBuffer description{};
  WrappedDescription desc{};
};

// Blanks every CR and LF of the description held at the start of `buffer`.
void blank_line_breaks(ra::DescriptionBuffer& buffer, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (buffer[i] == '\r' || buffer[i] == '\n') buffer[i] = ' ';
  }
}

}  // namespace

void convert_area_files(host::InputFile& FILEBASEHDR, host::InputFile& FILEBASETXT,
                        host::TextOutput& DIRfile, host::TextOutput& ALLFILES,
                        std::string_view filepath, run::Counters& counters) {
  thread_local WorkArea work;
  bool end = ra::read_record(FILEBASEHDR, work.fileshdr);
  while (!end) {
    const ra::FILESHDR entry = ra::FILESHDR::decode(work.fileshdr);
    const std::string_view filename = entry.name;
    const bool okflag = entry.l1 != 0 && (entry.attrib & kNotIndexed) == 0;
    if (okflag) {
      ALLFILES.put(filename);
      ALLFILES.put(',');
      ALLFILES.put_decimal(entry.timesdl);  // a 16-bit count, unsigned
      ALLFILES.put(',');
      ALLFILES.put_decimal(entry.size);
      ALLFILES.put(',');
      ALLFILES.put_decimal(counters.ac);
      ALLFILES.put('\n');

      const std::string_view description =
          ra::fetch_description(FILEBASETXT, entry.longdescptr, work.description);
      blank_line_breaks(work.description, description.size());

      if (entry.size > 0 && (entry.attrib & kNotListed) == 0) {
        WrappedDescription& desc = work.desc;
        wrap_description(description, desc);
        const ra::DateText filedt = ra::dos_date_text(entry.date_word());
        ++counters.fc;
        DIRfile.put(filepath);
        DIRfile.put('\\');
        DIRfile.put(filename);
        DIRfile.put("  ");
        DIRfile.put_decimal(entry.size);
        DIRfile.put("  ");
        DIRfile.put(filedt.view());
        DIRfile.put("  ");
        DIRfile.put(filename);
        DIRfile.put("  '");
        DIRfile.put(entry.uploader);
        DIRfile.put("'  ");
        DIRfile.put(desc[0]);
        DIRfile.put('\n');
        for (int i = 1; i <= desc.line; ++i) {
          DIRfile.put("!>");
          DIRfile.put(desc[i]);
          DIRfile.put('\n');
        }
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
