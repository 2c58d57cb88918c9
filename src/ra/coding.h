#ifndef FBCONVERT_RA_CODING_H_
#define FBCONVERT_RA_CODING_H_

#include <cstdint>

// Little-endian integer coding over byte buffers. Each function touches exactly the
// bytes its width names, starting at `p`; the caller guarantees they lie in the buffer.

namespace ra {

inline uint16_t decode_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline int16_t decode_i16(const uint8_t* p) { return static_cast<int16_t>(decode_u16(p)); }

inline uint32_t decode_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t decode_i32(const uint8_t* p) { return static_cast<int32_t>(decode_u32(p)); }

inline void encode_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void encode_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline void encode_i32(uint8_t* p, int32_t v) { encode_u32(p, static_cast<uint32_t>(v)); }

}  // namespace ra

#endif  // FBCONVERT_RA_CODING_H_
