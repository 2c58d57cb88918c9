#ifndef FBCONVERT_RA_RECORD_IO_H_
#define FBCONVERT_RA_RECORD_IO_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/input_file.h"
#include "ra/records.h"

namespace ra {

/// Reads the next `size` bytes of `stream` into `buffer`, storing them from its first
/// byte on. Returns true when the stream met its end during this read: it ran out before
/// `size` bytes, and the rest of `buffer` keeps what it held before. A read that takes
/// exactly the last byte does not meet the end. Throws host::IoError on a read error.
bool read_record(host::InputFile& stream, uint8_t* buffer, size_t size);

/// Reads the next record of `stream` into `record`; see read_record above.
template <size_t N>
bool read_record(host::InputFile& stream, RecordBuffer<N>& record) {
  return read_record(stream, record.data(), N);
}

/// Returns the next complete record of `N` bytes of `stream`, moving past it, or null when
/// the stream meets its end first (a trailing partial record is passed over like that).
/// The bytes usually lie in the stream's window, valid until its next use; otherwise
/// they are copied into `scratch`. Throws host::IoError on a read error.
template <size_t N>
const uint8_t* next_record(host::InputFile& stream, RecordBuffer<N>& scratch) {
  const unsigned char* data = nullptr;
  if (stream.peek(data, N) == N) {
    stream.skip(N);
    return data;
  }
  return read_record(stream, scratch) ? nullptr : scratch.data();
}

/// At most this many bytes of a long description are used.
constexpr size_t kDescriptionSize = 512;
/// Code reads a description in whole blocks of this many bytes.
constexpr size_t kDescriptionBlock = 64;

/// The raw bytes of a long description as fetched: `size` bytes from its offset on, at
/// most kFetch (one past the 512 used, to tell a description that was cut), NULs and
/// all. Code may read them in whole blocks, up to kReadable bytes from data().
struct RawDescription {
  static constexpr size_t kFetch = kDescriptionSize + 1;
  /// kFetch rounded up to whole blocks: 576.
  static constexpr size_t kReadable =
      (kFetch + kDescriptionBlock - 1) / kDescriptionBlock * kDescriptionBlock;

  /// The bytes in the stream's window, when they lie there whole (valid until the
  /// stream's next use); null when they are in `bytes`.
  const char* in_place = nullptr;
  alignas(kDescriptionBlock) char bytes[kReadable] = {};
  size_t size = 0;

  const char* data() const { return in_place != nullptr ? in_place : bytes; }
};

/// Fetches into `raw` the bytes at byte `longdescptr` of the description file `stream`:
/// up to kFetch, fewer at the end of the file, none for an offset at or past the end or a
/// negative one. They are left in the stream's window when kReadable bytes from there
/// lie in it, and copied otherwise. Throws host::IoError on a read error.
void fetch_raw_description(host::InputFile& stream, int32_t longdescptr, RawDescription& raw);

/// Returns the description `raw` holds: its bytes up to the first NUL, at most 512. The
/// view points at raw.data().
std::string_view description_text(const RawDescription& raw);

/// Returns whether the description `raw` holds was cut: 512 bytes without a NUL, and more
/// of it followed in the file (a byte other than its ending NUL).
bool description_cut(const RawDescription& raw);

/// A date as text, e.g. "03-07-94".
struct DateText {
  std::array<char, 12> chars{};
  size_t length = 0;
  std::string_view view() const { return std::string_view(chars.data(), length); }
};

/// Returns the packed DOS date word `d` (day bits 0-4, month bits 5-8, years since 1980
/// bits 9-15) as month-day-year, each at least two digits, zero-padded; years from 2000
/// on have three digits (01-01-100).
DateText dos_date_text(uint16_t d);

/// Writes the date text of date word `d` (see dos_date_text) at `p`, at most 9
/// characters; returns the position after it.
char* write_dos_date(char* p, uint16_t d);

}  // namespace ra

#endif  // FBCONVERT_RA_RECORD_IO_H_
