/*
 * Converts three record types between raw bytes and structs. Each decode or encode passes a
 * visitor to the layout function of its record, which calls it once per field with the byte
 * offset, so both directions share one set of offsets. Decoded text fields are views into the
 * source buffer: they stay valid only while that buffer lives and is not overwritten by the next
 * read.
 */
#include "ra/records.h"

#include <cstring>

#include "ra/coding.h"

namespace ra {

// With capacity 40, a length of 200 is clamped to 40 before the search, so the search stays within
// the field; a NUL at index 3 then leaves 3 characters.
std::string_view pascal_text(uint8_t length, const uint8_t* chars, size_t capacity) {
  size_t n = length < capacity ? length : capacity;
  const void* nul = std::memchr(chars, 0, n);
  if (nul != nullptr) n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - chars);
  return std::string_view(reinterpret_cast<const char*>(chars), n);
}

namespace {

// Each layout is written down once, as a walk over its fields with their offsets; the
// decoder and the encoder are two visitors of that walk.

template <size_t N>
struct Decoder {
  const RecordBuffer<N>& b;
  void u8(size_t at, uint8_t& v) { v = b[at]; }
  void u16(size_t at, uint16_t& v) { v = decode_u16(&b[at]); }
  void i32(size_t at, int32_t& v) { v = decode_i32(&b[at]); }
  template <size_t M>
  void bytes(size_t at, std::array<uint8_t, M>& v) {
    std::memcpy(v.data(), &b[at], M);
  }
  // Stores the length byte unclamped, while the view is clamped; overlong_field relies on that
  // difference.
  void text(size_t at, uint8_t& length, std::string_view& v, size_t capacity) {
    length = b[at];
    v = pascal_text(length, &b[at + 1], capacity);
  }
};

template <size_t N>
struct Encoder {
  RecordBuffer<N>& b;
  void u8(size_t at, uint8_t v) { b[at] = v; }
  void u16(size_t at, uint16_t v) { encode_u16(&b[at], v); }
  void i32(size_t at, int32_t v) { encode_i32(&b[at], v); }
  template <size_t M>
  void bytes(size_t at, const std::array<uint8_t, M>& v) {
    std::memcpy(&b[at], v.data(), M);
  }
  // The length byte is written as given, not derived from `v`, so the two may disagree and a
  // damaged record can be built.
  void text(size_t at, uint8_t length, std::string_view v, size_t capacity) {
    b[at] = length;
    // An empty view may have a null data pointer, which memcpy must not be given.
    if (!v.empty()) std::memcpy(&b[at + 1], v.data(), v.size() < capacity ? v.size() : capacity);
  }
};

// R is deduced as const when encoding, so the same walk fills a struct or reads one. A text field
// takes its length byte plus its capacity: 2 + 1 + 40 = 43, where `security` starts.
template <class R, class V>
void group_layout(R& r, V&& v) {
  v.u16(0, r.areanum);
  v.text(2, r.l1, r.name, kNameCapacity);
  v.u16(43, r.security);
  v.bytes(45, r.flags);
  v.bytes(49, r.notflagsmask);
  // 53: 100 bytes freespace
}

template <class R, class V>
void files_layout(R& r, V&& v) {
  v.u16(0, r.areanum);
  // 2: 2 bytes unused
  v.text(4, r.l1, r.name, kNameCapacity);
  v.u8(45, r.attrib);
  v.text(46, r.l2, r.filepath, kNameCapacity);
  v.u16(87, r.killsdaysdl);
  v.u16(89, r.killdaysfd);
  v.text(91, r.l3, r.password, kPasswordCapacity);
  v.u16(107, r.movearea);
  v.u8(109, r.age);
  v.u8(110, r.convertExt);
  v.u16(111, r.group);
  v.u8(113, r.attrib2);
  v.u16(114, r.defcost);
  v.u16(116, r.uploadarea);
  v.u16(118, r.uploadsec);
  v.bytes(120, r.uploadflags);
  v.bytes(124, r.uploadnotflags);
  v.u16(128, r.security);
  v.bytes(130, r.flags);
  v.bytes(134, r.notflags);
  v.u16(138, r.listsecurity);
  v.bytes(140, r.listflags);
  v.bytes(144, r.listnotflags);
  v.u16(148, r.altgroup[0]);
  v.u16(150, r.altgroup[1]);
  v.u16(152, r.altgroup[2]);
  v.u8(154, r.device);
  // 155: 13 bytes freespace
}

// The named offsets are shared with code that reads single fields, so they must move together with
// the literal ones: the uploader at 21 ends at 21 + 1 + 35 = 57, where `uploaddate` starts.
template <class R, class V>
void fileshdr_layout(R& r, V&& v) {
  v.text(fileshdr::kL1, r.l1, r.name, kFileNameCapacity);
  v.i32(fileshdr::kSize, r.size);
  v.i32(17, r.CRC32);
  v.text(fileshdr::kL2, r.l2, r.uploader, kUploaderCapacity);
  v.i32(57, r.uploaddate);
  v.i32(fileshdr::kFiledate, r.filedate);
  v.i32(65, r.lastdl);
  v.u16(fileshdr::kTimesdl, r.timesdl);
  v.u8(fileshdr::kAttrib, r.attrib);
  v.text(72, r.l3, r.password, kPasswordCapacity);
  v.bytes(88, r.keyword);
  v.u16(168, r.cost);
  v.i32(fileshdr::kLongdescptr, r.longdescptr);
  // 174: 20 bytes freespace
}

}  // namespace

GROUP GROUP::decode(const RecordBuffer<kGroupSize>& record) {
  GROUP r;
  group_layout(r, Decoder<kGroupSize>{record});
  return r;
}

void GROUP::encode(RecordBuffer<kGroupSize>& record) const {
  // Clearing has to come first: the walk skips reserved bytes and the tail of short texts, which
  // would otherwise keep old content.
  record.fill(0);
  group_layout(*this, Encoder<kGroupSize>{record});
}

FILES FILES::decode(const RecordBuffer<kFilesSize>& record) {
  FILES r;
  files_layout(r, Decoder<kFilesSize>{record});
  return r;
}

void FILES::encode(RecordBuffer<kFilesSize>& record) const {
  record.fill(0);
  files_layout(*this, Encoder<kFilesSize>{record});
}

// Checks in record order and reports only the first misfit. A length equal to the capacity fits:
// 40 passes for the name, 41 yields {"name", 41, 40}.
std::optional<FILES::Overlong> FILES::overlong_field() const {
  if (l1 > kNameCapacity) return Overlong{"name", l1, kNameCapacity};
  if (l2 > kNameCapacity) return Overlong{"path", l2, kNameCapacity};
  if (l3 > kPasswordCapacity) return Overlong{"password", l3, kPasswordCapacity};
  return std::nullopt;
}

FILESHDR FILESHDR::decode(const RecordBuffer<kFileshdrSize>& record) {
  FILESHDR r;
  fileshdr_layout(r, Decoder<kFileshdrSize>{record});
  return r;
}

void FILESHDR::encode(RecordBuffer<kFileshdrSize>& record) const {
  record.fill(0);
  fileshdr_layout(*this, Encoder<kFileshdrSize>{record});
}

}  // namespace ra
