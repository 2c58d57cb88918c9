/*
 * Reads records and long descriptions from a stream and renders packed dates as text. A
 * description is first fetched as raw bytes; description_text and description_cut then interpret
 * the same RawDescription, which has to happen before the stream is used again when it points into
 * the window.
 */
#include "ra/record_io.h"

#include <cstring>

#include "ra/decimal.h"

namespace ra {

bool read_record(host::InputFile& stream, uint8_t* buffer, size_t size) {
  return stream.read(buffer, size) < size;
}

void fetch_raw_description(host::InputFile& stream, int32_t longdescptr, RawDescription& raw) {
  raw.in_place = nullptr;
  raw.size = 0;
  if (longdescptr < 0) return;
  stream.seek(static_cast<uint64_t>(longdescptr));
  const unsigned char* data = nullptr;
  // Asks for 576 bytes although 513 are kept, because block readers may touch all 576 from data().
  if (stream.peek(data, RawDescription::kReadable) == RawDescription::kReadable) {
    raw.in_place = reinterpret_cast<const char*>(data);
    raw.size = RawDescription::kFetch;
  } else {
    raw.size = stream.read(raw.bytes, RawDescription::kFetch);  // the file ends, or the window
  }
}

std::string_view description_text(const RawDescription& raw) {
  const char* const data = raw.data();
  size_t n = raw.size < kDescriptionSize ? raw.size : kDescriptionSize;
  const void* nul = std::memchr(data, 0, n);
  if (nul != nullptr) n = static_cast<size_t>(static_cast<const char*>(nul) - data);
  return std::string_view(data, n);
}

bool description_cut(const RawDescription& raw) {
  // The byte after the 512 used is part of the description unless it ends it.
  const char* const data = raw.data();
  // The size check comes first, since byte 512 was fetched only when size is 513.
  return raw.size > kDescriptionSize && data[kDescriptionSize] != '\0' &&
         std::memchr(data, 0, kDescriptionSize) == nullptr;
}

char* write_dos_date(char* p, uint16_t d) {
  const unsigned day = d & 0x1Fu;
  const unsigned month = (d & 0x1E0u) >> 5;
  const unsigned year = (static_cast<unsigned>(d) >> 9) + 80;  // 80 to 207
  std::memcpy(p, kDigitPairs + month * 2, 2);
  p[2] = '-';
  std::memcpy(p + 3, kDigitPairs + day * 2, 2);
  p[5] = '-';
  // Years from 2000 on have a third digit, written first and kept only then.
  p[6] = static_cast<char>('0' + year / 100);
  // Year 94 leaves p in place, so "94" overwrites the '0'; year 101 steps past the '1' and gives
  // "101".
  p += year >= 100;
  std::memcpy(p + 6, kDigitPairs + (year % 100) * 2, 2);
  return p + 8;
}

DateText dos_date_text(uint16_t d) {
  DateText text;
  text.length = static_cast<size_t>(write_dos_date(text.chars.data(), d) - text.chars.data());
  return text;
}

}  // namespace ra
