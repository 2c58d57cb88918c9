// Fuzzes the Remote Access input layer on arbitrary bytes: the record decoders and
// encoders, pascal_text, read_record with its end-of-file and stale-buffer rules,
// fetch_description and the raw fetch with its cut flag, next_record, dos_date_text, and
// the windowed host::InputFile beneath them, peeks included. The input is a file's
// content; every result is compared with what the bytes in memory say.
//
// Input: byte 0 picks the read window of the InputFile, byte 1 a read script seed; the
// whole input (those two bytes included) is the file.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "host/input_file.h"
#include "ra/fetch_for_tests.h"
#include "ra/record_io.h"
#include "ra/records.h"

namespace {

std::string g_folder;
std::string g_file;

void remove_folder() { fuzz_support::remove_tree(g_folder); }

// A text field: the view must lie within the field's characters, hold at most
// min(length, capacity) of them and no NUL, and stop only at a NUL or that limit.
void check_text(std::string_view text, uint8_t length, const uint8_t* chars, size_t capacity) {
  const char* begin = reinterpret_cast<const char*>(chars);
  size_t limit = std::min<size_t>(length, capacity);
  FUZZ_CHECK(text.size() <= limit);
  FUZZ_CHECK(text.empty() || (text.data() == begin));
  FUZZ_CHECK(std::memchr(begin, 0, text.size()) == nullptr);
  FUZZ_CHECK(text.size() == limit || chars[text.size()] == 0);
}

template <size_t N>
void check_group(const ra::RecordBuffer<N>& b) {
  ra::GROUP g = ra::GROUP::decode(b);
  FUZZ_CHECK(g.l1 == b[2]);
  check_text(g.name, g.l1, &b[3], 40);
  FUZZ_CHECK(g.areanum == (b[0] | b[1] << 8));
  // Encoding what was decoded and decoding again gives the same fields.
  ra::RecordBuffer<ra::kGroupSize> again{};
  g.encode(again);
  ra::GROUP h = ra::GROUP::decode(again);
  FUZZ_CHECK(h.name == g.name && h.l1 == g.l1 && h.areanum == g.areanum &&
             h.security == g.security && h.flags == g.flags && h.notflagsmask == g.notflagsmask);
}

template <size_t N>
void check_files(const ra::RecordBuffer<N>& b) {
  ra::FILES f = ra::FILES::decode(b);
  check_text(f.name, b[4], &b[5], 40);
  check_text(f.filepath, b[46], &b[47], 40);
  check_text(f.password, b[91], &b[92], 15);
  FUZZ_CHECK(f.group == (b[111] | b[112] << 8));
  FUZZ_CHECK(f.security == (b[128] | b[129] << 8));
  FUZZ_CHECK(f.altgroup[2] == (b[152] | b[153] << 8));
  ra::RecordBuffer<ra::kFilesSize> again{};
  f.encode(again);
  ra::FILES h = ra::FILES::decode(again);
  FUZZ_CHECK(h.name == f.name && h.filepath == f.filepath && h.password == f.password);
  FUZZ_CHECK(h.l1 == f.l1 && h.l2 == f.l2 && h.l3 == f.l3 && h.group == f.group &&
             h.security == f.security && h.flags == f.flags && h.altgroup == f.altgroup &&
             h.device == f.device && h.listnotflags == f.listnotflags);
}

template <size_t N>
void check_fileshdr(const ra::RecordBuffer<N>& b) {
  ra::FILESHDR r = ra::FILESHDR::decode(b);
  check_text(r.name, b[0], &b[1], 12);
  check_text(r.uploader, b[21], &b[22], 35);
  check_text(r.password, b[72], &b[73], 15);
  uint32_t ptr = b[170] | b[171] << 8 | b[172] << 16 | static_cast<uint32_t>(b[173]) << 24;
  FUZZ_CHECK(r.longdescptr == static_cast<int32_t>(ptr));
  FUZZ_CHECK(r.date_word() == (b[63] | b[64] << 8));
  ra::RecordBuffer<ra::kFileshdrSize> again{};
  r.encode(again);
  ra::FILESHDR h = ra::FILESHDR::decode(again);
  FUZZ_CHECK(h.name == r.name && h.uploader == r.uploader && h.password == r.password);
  FUZZ_CHECK(h.size == r.size && h.filedate == r.filedate && h.timesdl == r.timesdl &&
             h.attrib == r.attrib && h.keyword == r.keyword && h.longdescptr == r.longdescptr);
}

// Reads the whole file record by record as the phases do, checking each read against
// the bytes: stored from the buffer's first byte, the rest kept, the end met only by a
// read that needs a byte past the last. One more read after the end must change nothing.
template <size_t N, class Check>
void read_all(host::InputFile& in, std::string_view bytes, Check check) {
  in.seek(0);
  ra::RecordBuffer<N> buffer{};
  ra::RecordBuffer<N> expected{};
  size_t pos = 0;
  for (int extra = 0; extra < 2;) {
    size_t n = std::min(N, bytes.size() - pos);
    std::memcpy(expected.data(), bytes.data() + pos, n);
    pos += n;
    bool end = ra::read_record(in, buffer);
    FUZZ_CHECK(end == (n < N));
    FUZZ_CHECK(buffer == expected);
    check(buffer);
    if (end) ++extra;
  }
}

void check_fetch(host::InputFile& in, std::string_view bytes, int32_t ptr,
                 ra::DescriptionBuffer& buffer) {
  std::string_view expected;
  if (ptr >= 0 && static_cast<size_t>(ptr) < bytes.size()) {
    expected = bytes.substr(static_cast<size_t>(ptr), ra::kDescriptionSize);
    expected = expected.substr(0, expected.find('\0'));
  }
  std::string_view got = ra::fetch_description(in, ptr, buffer);
  FUZZ_CHECK(got == expected);
  FUZZ_CHECK(got.size() <= ra::kDescriptionSize);
  FUZZ_CHECK(got.empty() || got.data() == buffer.data());
}

void check_raw_fetch(host::InputFile& in, std::string_view bytes, int32_t ptr,
                     ra::RawDescription& raw) {
  std::string_view expected;
  if (ptr >= 0 && static_cast<size_t>(ptr) < bytes.size()) {
    expected = bytes.substr(static_cast<size_t>(ptr), ra::RawDescription::kFetch);
  }
  ra::fetch_raw_description(in, ptr, raw);
  FUZZ_CHECK(std::string_view(raw.data(), raw.size) == expected);
  const std::string_view text = expected.substr(0, ra::kDescriptionSize);
  FUZZ_CHECK(ra::description_text(raw) == text.substr(0, text.find('\0')));
  const bool cut =
      expected.size() > ra::kDescriptionSize && expected.find('\0') == std::string_view::npos;
  FUZZ_CHECK(ra::description_cut(raw) == cut);
}

// Reads every record of N bytes with next_record, as the entry phase does.
template <size_t N>
void next_all(host::InputFile& in, std::string_view bytes) {
  in.seek(0);
  ra::RecordBuffer<N> scratch{};
  size_t pos = 0;
  while (const uint8_t* record = ra::next_record(in, scratch)) {
    FUZZ_CHECK(pos + N <= bytes.size());
    FUZZ_CHECK(std::memcmp(record, bytes.data() + pos, N) == 0);
    pos += N;
  }
  FUZZ_CHECK(pos + N > bytes.size());
  FUZZ_CHECK(in.position() == bytes.size());
}

void check_date(uint16_t d) {
  ra::DateText text = ra::dos_date_text(d);
  char expected[16];
  int n = std::snprintf(expected, sizeof expected, "%02u-%02u-%02u", (d >> 5) & 0xFu, d & 0x1Fu,
                        (static_cast<unsigned>(d) >> 9) + 80);
  FUZZ_CHECK(text.view() == std::string_view(expected, static_cast<size_t>(n)));
}

constexpr size_t kWindows[] = {1, 2, 3, 7, 64, 153, 168, 194, 511, 512, 513, 4096, 65536};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz_support::make_temp_folder("records");
  g_file = g_folder + "/FDB1.TXT";
  std::atexit(remove_folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return -1;  // larger files add nothing the window sizes do not show
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_support::write_bytes(g_file, data, size);

  const size_t window = kWindows[size > 0 ? data[0] % std::size(kWindows) : 0];
  host::InputFile in(window);
  std::string reason;
  FUZZ_CHECK(in.open(g_file, "fdb1.txt", reason));

  // The windowed reader against the bytes: a script of seeks and reads of mixed sizes.
  uint32_t seed = size > 1 ? data[1] : 0;
  std::vector<char> chunk(700);
  size_t pos = 0;  // where the reader stands
  for (size_t i = 0; i + 2 < size && i < 96; i += 3) {
    seed = seed * 1103515245u + 12345u;
    if ((seed >> 8) & 1) {  // else read on from where the last read ended
      pos = (data[i] | data[i + 1] << 8) % (size + 3);
      in.seek(pos);
    }
    size_t n = (data[i + 2] + (seed >> 16)) % chunk.size();
    size_t got = in.read(chunk.data(), n);
    size_t expected = pos < size ? std::min(n, size - pos) : 0;
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(std::memcmp(chunk.data(), data + std::min(pos, size), got) == 0);
    pos += got;
    // A peek shows what the next read would, up to the window's size, and moves nothing.
    const unsigned char* peeked = nullptr;
    const size_t want = (data[i] + seed) % (window + 8);
    const size_t shown = in.peek(peeked, want);
    FUZZ_CHECK(shown == std::min({want, window, pos < size ? size - pos : 0}));
    FUZZ_CHECK(shown == 0 || std::memcmp(peeked, data + pos, shown) == 0);
    FUZZ_CHECK(in.position() == pos);
  }

  // Record reading of each layout over the same bytes.
  read_all<ra::kGroupSize>(in, bytes, [](const auto& b) { check_group(b); });
  read_all<ra::kFilesSize>(in, bytes, [](const auto& b) { check_files(b); });
  std::vector<int32_t> pointers = {-1,
                                   INT32_MIN,
                                   0,
                                   static_cast<int32_t>(size),
                                   static_cast<int32_t>(size) - 1,
                                   static_cast<int32_t>(size) + 1,
                                   INT32_MAX};
  read_all<ra::kFileshdrSize>(in, bytes, [&](const auto& b) {
    check_fileshdr(b);
    int32_t ptr = ra::FILESHDR::decode(b).longdescptr;
    pointers.push_back(ptr);
    if (size > 0) pointers.push_back(static_cast<int32_t>(static_cast<uint32_t>(ptr) % size));
  });

  // Description fetches from the pointers the header records hold, in their order.
  ra::DescriptionBuffer description;
  for (int32_t ptr : pointers) check_fetch(in, bytes, ptr, description);
  ra::RawDescription raw;
  for (int32_t ptr : pointers) check_raw_fetch(in, bytes, ptr, raw);
  next_all<ra::kFileshdrSize>(in, bytes);

  // Length-prefixed texts at every offset, with each capacity the layouts use.
  for (size_t i = 0; i + 1 < size && i < 256; ++i) {
    for (size_t capacity : {12, 15, 35, 40}) {
      if (i + 1 + capacity > size) continue;
      check_text(ra::pascal_text(data[i], data + i + 1, capacity), data[i], data + i + 1, capacity);
    }
  }

  for (size_t i = 0; i + 1 < size && i < 64; i += 2) check_date(data[i] | data[i + 1] << 8);
  return 0;
}
