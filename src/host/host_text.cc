#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "host/host_text.h"
#include "host/system.h"

namespace host {
namespace {

// Returns the length of the well-formed UTF-8 character at the start of `text` (no
// overlong form, no surrogate, nothing past U+10FFFF), or 0 when there is none.
size_t character_length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // the range of the byte after the lead
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// Returns whether the well-formed character of `length` bytes at the start of `text` ends
// or breaks a line in some viewer, or steers a terminal: a C1 control (U+0080 to U+009F,
// the next line U+0085 among them), the line separator U+2028 or the paragraph separator
// U+2029.
bool is_control_character(std::string_view text, size_t length) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  if (length == 2) return byte(0) == 0xC2 && byte(1) <= 0x9F;
  if (length == 3) {
    return byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9);
  }
  return false;
}

}  // namespace

void append_utf8_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  while (!text.empty()) {
    const auto byte = static_cast<uint8_t>(text[0]);
    const size_t length = byte < 0x20 || byte == 0x7F ? 0 : character_length(text);
    if (length != 0 && !is_control_character(text, length)) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    // A byte that is no part of a character, or each byte of a control character.
    const size_t escaped = std::max<size_t>(length, 1);
    for (const char c : text.substr(0, escaped)) {
      const auto b = static_cast<uint8_t>(c);
      const char escape[] = {'\\', 'x', kHex[b >> 4], kHex[b & 0x0F]};
      out.append(escape, sizeof escape);
    }
    text.remove_prefix(escaped);
  }
}

void append_host_text_as_utf8(std::string& out, std::string_view text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string utf8;
  append_utf8_escaped(out, !ascii && sys::host_text_to_utf8(text, utf8) ? utf8 : text);
}

namespace {

// Returns the days from 1970-01-01 to the date of `t`, a broken-down time.
int64_t days_of(const std::tm& t) {
  // The days of the proleptic Gregorian calendar, counted in eras of 400 years.
  const int64_t m = t.tm_mon + 1;
  const int64_t y = t.tm_year + 1900 - (m <= 2);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + t.tm_mday - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t seconds_of(const std::tm& t) {
  return days_of(t) * 86400 + t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

}  // namespace

std::string local_time_text() {
  const std::time_t now = std::time(nullptr);
  // Each copied at once: both calls may return the same static object.
  const std::tm local = *std::localtime(&now);
  const std::tm utc = *std::gmtime(&now);
  const int64_t offset = (seconds_of(local) - seconds_of(utc)) / 60;
  const int64_t minutes = offset < 0 ? -offset : offset;
  char text[64];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + n, sizeof text - n, " %c%02d%02d", offset < 0 ? '-' : '+',
                static_cast<int>(minutes / 60), static_cast<int>(minutes % 60));
  return text;
}

}  // namespace host
