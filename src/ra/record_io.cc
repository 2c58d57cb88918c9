#include "ra/record_io.h"

#include <cstring>

namespace ra {

bool read_record(host::InputFile& stream, uint8_t* buffer, size_t size) {
  return stream.read(buffer, size) < size;
}

std::string_view fetch_description(host::InputFile& stream, int32_t longdescptr,
                                   DescriptionBuffer& buffer) {
  if (longdescptr < 0) return {};
  stream.seek(static_cast<uint64_t>(longdescptr));
  size_t got = stream.read(buffer.data(), buffer.size());
  const void* nul = std::memchr(buffer.data(), 0, got);
  if (nul != nullptr) got = static_cast<size_t>(static_cast<const char*>(nul) - buffer.data());
  return std::string_view(buffer.data(), got);
}

namespace {

// Writes `v` with at least two digits, zero-padded; returns the position after it.
char* put_two_digits(char* p, unsigned v) {
  if (v >= 100) *p++ = static_cast<char>('0' + v / 100);
  *p++ = static_cast<char>('0' + v / 10 % 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

}  // namespace

DateText dos_date_text(uint16_t d) {
  unsigned day = d & 0x1Fu;
  unsigned month = (d & 0x1E0u) >> 5;
  unsigned year = (static_cast<unsigned>(d) >> 9) + 80;  // at most 207
  DateText text;
  char* p = put_two_digits(text.chars.data(), month);
  *p++ = '-';
  p = put_two_digits(p, day);
  *p++ = '-';
  p = put_two_digits(p, year);
  text.length = static_cast<size_t>(p - text.chars.data());
  return text;
}

}  // namespace ra
