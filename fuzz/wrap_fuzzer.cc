// Fuzzes the description wrap on arbitrary descriptions, shaped as the entry phase hands
// them over (ending at a NUL, line breaks blanked, at most 512 characters).
//
// Checked for every result: at most 20 lines of at most 44 characters, each terminated in
// its buffer and holding no NUL; joining the lines with the dropped break spaces put back
// gives a prefix of the collapsed text, all of it unless the twentieth line was reached,
// and a line cut without a space is exactly 44 characters. The lines also equal the
// greedy reference below: each full line ends at the last space after its first column
// within its first 45, or after 44 characters when there is none. The input may hold
// two descriptions separated by a NUL; both are wrapped into the same object, as the
// entry phase reuses it, and the second result must not depend on the first.
//
// The input is also taken as raw fetched bytes (NULs, CR and LF and all, up to 513) and
// collapsed by every way the build and the processor have: each must give the portable way's text,
// space bits and cut flag, and these must match the reference collapse of the same bytes, whatever
// stale bytes lie past them in the buffers. The lines written for a directory listing must be the
// reference lines joined by CR LF and "!>", and the wrap's facts (lines cut at the limit, words cut
// hard) must match the reference. The NUL and line-break bits of the first 64 bytes, as header
// fields are looked at, must be the same by every way and match the bytes.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "tbbs/collapse.h"
#include "tbbs/limits.h"
#include "tbbs/wrap.h"
#include "tbbs/wrap_for_tests.h"

namespace {

constexpr size_t kMaxText = 512;
constexpr size_t kMaxChars = 44;
constexpr size_t kMaxLines = 20;

std::string as_fetched(std::string_view raw) {
  std::string text(raw.substr(0, raw.find('\0')).substr(0, kMaxText));
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

std::string collapse(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return out;
}

std::vector<std::string_view> reference_lines(std::string_view temp) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (lines.size() < kMaxLines) {
    if (temp.size() - start <= kMaxChars) {
      lines.push_back(temp.substr(start));
      break;
    }
    std::string_view window = temp.substr(start, kMaxChars + 1);
    size_t space = window.find_last_of(' ');
    if (space != std::string_view::npos && space > 0) {
      lines.push_back(window.substr(0, space));
      start += space + 1;
    } else {
      lines.push_back(window.substr(0, kMaxChars));
      start += kMaxChars;
    }
  }
  return lines;
}

void check(std::string_view description, const tbbs::WrappedDescription& out) {
  const std::string temp = collapse(description);
  FUZZ_CHECK(out.line >= 0 && static_cast<size_t>(out.line) < kMaxLines);
  const size_t count = static_cast<size_t>(out.line) + 1;

  size_t at = 0;  // position in the collapsed text
  for (size_t i = 0; i < count; ++i) {
    const std::string_view line = out[static_cast<int>(i)];
    FUZZ_CHECK(line.size() <= kMaxChars);
    FUZZ_CHECK(line.find('\0') == std::string_view::npos);
    FUZZ_CHECK(out.desc[i][line.size()] == '\0');
    FUZZ_CHECK(temp.compare(at, line.size(), line) == 0);
    at += line.size();
    if (i + 1 < count) {
      // A break at a space drops that one space; a cut without one drops nothing and
      // leaves a full line (the next character then is no space, or it would have been
      // the break).
      if (at < temp.size() && temp[at] == ' ') {
        ++at;
      } else {
        FUZZ_CHECK(line.size() == kMaxChars);
      }
    }
  }
  FUZZ_CHECK(at <= temp.size());
  if (at < temp.size()) FUZZ_CHECK(count == kMaxLines);  // text is lost only at the limit

  const std::vector<std::string_view> expected = reference_lines(temp);
  FUZZ_CHECK(expected.size() == count);
  for (size_t i = 0; i < count; ++i) FUZZ_CHECK(out[static_cast<int>(i)] == expected[i]);
}

// Checks one collapsed result against the reference collapse of the same raw bytes.
void check_collapsed(const ra::RawDescription& raw, const tbbs::CollapsedText& got) {
  const std::string_view bytes(raw.bytes, raw.size);
  const std::string temp = collapse(as_fetched(bytes));
  FUZZ_CHECK(got.size == temp.size());
  FUZZ_CHECK(std::string_view(got.text, got.size) == temp);
  for (size_t i = 0; i < sizeof got.spaces * 8; ++i) {
    const bool bit = (got.spaces[i / 64] >> (i % 64)) & 1;
    FUZZ_CHECK(bit == (i < temp.size() && temp[i] == ' '));
  }
  // Cut: more of the description follows the 512 characters (a byte other than a NUL).
  const bool cut =
      raw.size > kMaxText && bytes.substr(0, kMaxText + 1).find('\0') == std::string_view::npos;
  FUZZ_CHECK(got.cut == cut);
}

// Checks the listing lines and the facts of the wrap of `text` against the reference.
void check_written(const tbbs::CollapsedText& text) {
  const std::string_view temp(text.text, text.size);
  const std::vector<std::string_view> lines = reference_lines(temp);
  std::string want;
  size_t used = 0;  // characters of the text the lines take, with the break spaces
  int words_cut = 0;
  bool cut_before = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) want += "!>";
    want += lines[i];
    want += "\r\n";
    used += lines[i].size();
    if (i + 1 < lines.size() || used < temp.size()) {  // a full line: a break or a cut
      const bool cut = used >= temp.size() || temp[used] != ' ';
      if (!cut) ++used;
      if (cut && !cut_before) ++words_cut;
      cut_before = cut;
    }
  }
  static char out[tbbs::kWrappedRoom];
  tbbs::WrapFacts facts;
  const char* end = tbbs::write_wrapped(text, out, facts);
  FUZZ_CHECK(std::string_view(out, static_cast<size_t>(end - out)) == want);
  FUZZ_CHECK(facts.line + 1 == static_cast<int>(lines.size()));
  FUZZ_CHECK(facts.lines_cut == (used < temp.size()));
  FUZZ_CHECK(facts.words_cut == words_cut);
}

// Checks that `got`, collapsed another way, is what the portable way gave.
void check_same(const tbbs::CollapsedText& got, const tbbs::CollapsedText& portable) {
  FUZZ_CHECK(got.size == portable.size && got.cut == portable.cut);
  FUZZ_CHECK(std::equal(got.text, got.text + got.size, portable.text));
  FUZZ_CHECK(std::equal(std::begin(got.spaces), std::end(got.spaces), portable.spaces));
}

// Collapses the raw bytes `data` by every way, over buffers holding stale bytes.
void check_paths(std::string_view data) {
  static ra::RawDescription raw;
  static tbbs::CollapsedText portable, other;
  // What lies past the bytes must not matter: spaces, line breaks and NULs.
  for (size_t i = 0; i < sizeof raw.bytes; ++i) raw.bytes[i] = " \n\0\r"[i % 4];
  raw.size = data.size() < raw.kFetch ? data.size() : raw.kFetch;
  std::copy_n(data.data(), raw.size, raw.bytes);

  tbbs::collapse_portable(raw, portable);
  check_collapsed(raw, portable);
  check_written(portable);
#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
  std::fill(std::begin(other.text), std::end(other.text), ' ');
  tbbs::collapse_sse2(raw, other);
  check_same(other, portable);
#endif
#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
  if (tbbs::avx2_available()) {
    std::fill(std::begin(other.text), std::end(other.text), '\n');
    tbbs::collapse_avx2(raw, other);
    check_same(other, portable);
  }
#endif
#if defined(FBCONVERT_HAVE_AVX512_COLLAPSE)
  if (tbbs::avx512_available()) {
    std::fill(std::begin(other.text), std::end(other.text), '\0');
    tbbs::collapse_avx512(raw, other);
    check_same(other, portable);
  }
#endif
  // The same bytes left in place in a stream's window, with other stale bytes after them.
  static char window[ra::RawDescription::kReadable];
  for (size_t i = 0; i < sizeof window; ++i) window[i] = "\0  \r\n"[i % 5];
  std::copy_n(data.data(), raw.size, window);
  ra::RawDescription placed;
  placed.in_place = window;
  placed.size = raw.size;
  tbbs::collapse(placed, other);
  check_same(other, portable);

  // The NUL and line-break bits of a header field's bytes, by every way.
  const tbbs::FieldBits bits = tbbs::field_bits_portable(raw.bytes);
  for (size_t i = 0; i < 64; ++i) {
    const char c = raw.bytes[i];
    FUZZ_CHECK(((bits.nuls >> i) & 1) == (c == '\0'));
    FUZZ_CHECK(((bits.breaks >> i) & 1) == (c == '\r' || c == '\n'));
  }
#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
  const tbbs::FieldBits vector_bits = tbbs::field_bits_sse2(raw.bytes);
  FUZZ_CHECK(vector_bits.nuls == bits.nuls && vector_bits.breaks == bits.breaks);
#endif
#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
  if (tbbs::avx2_available()) {
    const tbbs::FieldBits wide_bits = tbbs::field_bits_avx2(raw.bytes);
    FUZZ_CHECK(wide_bits.nuls == bits.nuls && wide_bits.breaks == bits.breaks);
  }
#endif
  const tbbs::FieldBits chosen = tbbs::field_bits(raw.bytes);
  FUZZ_CHECK(chosen.nuls == bits.nuls && chosen.breaks == bits.breaks);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tbbs::use_way(tbbs::choose_way(nullptr));  // the widest way, as the program takes it
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  check_paths(raw);
  const std::string first = as_fetched(raw);
  size_t nul = raw.find('\0');
  const std::string second =
      nul == std::string_view::npos ? std::string() : as_fetched(raw.substr(nul + 1));

  tbbs::WrappedDescription reused;
  tbbs::wrap_description(first, reused);
  check(first, reused);
  tbbs::wrap_description(second, reused);
  check(second, reused);

  tbbs::WrappedDescription fresh;
  tbbs::wrap_description(second, fresh);
  FUZZ_CHECK(fresh.line == reused.line);
  for (int i = 0; i <= fresh.line; ++i) FUZZ_CHECK(fresh[i] == reused[i]);
  return 0;
}
