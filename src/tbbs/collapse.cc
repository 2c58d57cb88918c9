#include "tbbs/collapse.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
#include <emmintrin.h>
#endif
#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
#include <immintrin.h>
#endif
#if defined(FBCONVERT_HAVE_AVX512_COLLAPSE)
#include <cpuid.h>
#endif

namespace tbbs {
namespace {

// The text is taken in blocks of 64 bytes. A block way blanks the CR and LF of one block
// into `out` and returns a bit per byte: where the blanked bytes are spaces, and where
// they are NULs. Everything after that works on these bits, without a branch per byte.
static_assert(ra::kDescriptionBlock == 64, "a block's bytes are the bits of one word");
struct BlockBits {
  uint64_t spaces;
  uint64_t nuls;
};

constexpr uint64_t kEvenBits = 0x5555555555555555u;
constexpr uint64_t kOddBits = ~kEvenBits;

// Portable block way: 8 bytes at a time in a 64-bit integer, byte 0 lowest.
constexpr uint64_t kEachByte = 0x0101010101010101u;
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// Returns `v` with its bytes in little-endian order: `v` itself on a little-endian host.
uint64_t little_endian(uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r |= ((v >> (8 * i)) & 0xFF) << (56 - 8 * i);
    v = r;
  }
  return v;
}

uint64_t load_le64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return little_endian(v);
}

void store_le64(char* p, uint64_t v) {
  v = little_endian(v);
  std::memcpy(p, &v, 8);
}

// Returns 0x80 in each byte of `x` that is 0, and 0 in the others.
uint64_t zero_bytes(uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); }

// Gathers the top bits of the 8 bytes of `m` (each 0x80 or 0) into bits 0 to 7.
uint64_t gather_top_bits(uint64_t m) { return ((m >> 7) * 0x0102040810204080u) >> 56; }

BlockBits blank_block_portable(const char* in, char* out) {
  BlockBits bits{0, 0};
  for (int w = 0; w < 8; ++w) {
    uint64_t x = load_le64(in + 8 * w);
    const uint64_t breaks = zero_bytes(x ^ (kEachByte * '\r')) | zero_bytes(x ^ (kEachByte * '\n'));
    const uint64_t fill = (breaks >> 7) * 0xFF;
    x = (x & ~fill) | (kEachByte * ' ' & fill);
    store_le64(out + 8 * w, x);
    bits.spaces |= gather_top_bits(zero_bytes(x ^ (kEachByte * ' '))) << (8 * w);
    bits.nuls |= gather_top_bits(zero_bytes(x)) << (8 * w);
  }
  return bits;
}

#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
BlockBits blank_block_sse2(const char* in, char* out) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i zero = _mm_setzero_si128();
  BlockBits bits{0, 0};
  for (int i = 0; i < 4; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    v = _mm_or_si128(_mm_andnot_si128(breaks, v), _mm_and_si128(breaks, space));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), v);
    const auto s = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, space)));
    const auto z = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    bits.spaces |= static_cast<uint64_t>(s) << (16 * i);
    bits.nuls |= static_cast<uint64_t>(z) << (16 * i);
  }
  return bits;
}
#endif

#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
[[gnu::target("avx2")]] BlockBits blank_block_avx2(const char* in, char* out) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i space = _mm256_set1_epi8(' ');
  const __m256i zero = _mm256_setzero_si256();
  BlockBits bits{0, 0};
  for (int i = 0; i < 2; ++i) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * i));
    const __m256i breaks = _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf));
    v = _mm256_blendv_epi8(v, space, breaks);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * i), v);
    const auto s = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, space)));
    const auto z = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)));
    bits.spaces |= static_cast<uint64_t>(s) << (32 * i);
    bits.nuls |= static_cast<uint64_t>(z) << (32 * i);
  }
  return bits;
}
#endif

// Ors the space bits `bits` into `out.spaces` from text position `at` on.
void insert_spaces(CollapsedText& out, size_t at, uint64_t bits) {
  const size_t w = at >> 6;
  const size_t r = at & 63;
  out.spaces[w] |= bits << r;
  out.spaces[w + 1] |= (bits >> 1) >> (63 - r);
}

// Returns the spaces of a block, `spaces`, that are dropped, and sets `carry` for the next
// block. In each run of spaces the 2nd, 4th, ... are dropped: those at an odd distance
// from the run's start. A run that goes on from the block before starts at -1 when its
// last space there was kept (`carry` 1). Adding a run's start bit to the run clears it,
// so the sum keeps only the runs that start on an odd position.
inline uint64_t dropped_spaces(uint64_t spaces, uint64_t& carry) {
  const uint64_t starts = spaces & ~((spaces << 1) | carry);
  const uint64_t odd_runs = (spaces + (starts & kEvenBits)) & spaces;
  const uint64_t even_runs = spaces ^ odd_runs;
  const uint64_t dropped = (even_runs & kOddBits) | (odd_runs & kEvenBits);
  carry = ((spaces & ~dropped) >> 63) & 1;
  return dropped;
}

// Inlined into each way's function, so that a way whose instructions are chosen at run
// time has the whole loop compiled for them.
#if defined(__GNUC__)
#define FBCONVERT_WAY_INLINE [[gnu::always_inline]] inline
#else
#define FBCONVERT_WAY_INLINE inline
#endif

#if defined(FBCONVERT_HAVE_AVX512_COLLAPSE)
// Blanks the block `in` again and compresses its bytes marked in `kept` to the front of
// `out` with one 64-byte store; returns the kept bytes' space bits. Taken only for a block
// that drops spaces: for the others one compress costs more than the plain stores.
[[gnu::target("avx512f,avx512bw,avx512vbmi2")]] uint64_t pack_block_avx512(const char* in,
                                                                           uint64_t kept,
                                                                           char* out) {
  const __m512i space = _mm512_set1_epi8(' ');
  __m512i v = _mm512_loadu_si512(in);
  const __mmask64 breaks = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r')) |
                           _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n'));
  v = _mm512_mask_mov_epi8(v, breaks, space);
  // The lanes past the kept bytes are zero, so the spaces found are the kept ones.
  const __m512i packed = _mm512_maskz_compress_epi8(kept, v);
  _mm512_storeu_si512(out, packed);
  return _mm512_cmpeq_epi8_mask(packed, space);
}
#endif

// `Pack`, where a way has one, packs a block that drops spaces in one go (see
// pack_block_avx512); without it the stretches between the dropped spaces are copied.
template <BlockBits (*Blank)(const char*, char*),
          uint64_t (*Pack)(const char*, uint64_t, char*) = nullptr>
FBCONVERT_WAY_INLINE void collapse_with(const ra::RawDescription& raw, CollapsedText& out) {
  constexpr size_t kMax = CollapsedText::kMaxText;
  const size_t n = raw.size < kMax ? raw.size : kMax;
  std::memset(out.spaces, 0, sizeof out.spaces);
  char block[128] = {};  // a blanked block, and room for a 64-byte copy from any byte
  size_t t = 0;          // characters written to out.text
  uint64_t carry = 0;    // 1 when the block before ended in a space that was kept
  bool nul_seen = false;
  const char* const bytes = raw.data();
  for (size_t at = 0; at < n && !nul_seen; at += 64) {
    // The blanked block goes where it belongs when no space of it is dropped.
    const BlockBits bits = Blank(bytes + at, out.text + t);
    const size_t left = n - at;
    const uint64_t valid = left >= 64 ? ~uint64_t{0} : low_bits(left);
    const uint64_t nuls = bits.nuls & valid;
    nul_seen = nuls != 0;
    const uint64_t kept_bytes = valid & (nuls - 1) & ~nuls;  // the bytes before the first NUL
    const size_t count = static_cast<size_t>(std::countr_one(kept_bytes));  // a run from bit 0
    const uint64_t spaces = bits.spaces & kept_bytes;
    const uint64_t dropped = dropped_spaces(spaces, carry);

    if (dropped == 0) {
      insert_spaces(out, t, spaces);
      t += count;
      continue;
    }
    if constexpr (Pack != nullptr) {
      const uint64_t kept = kept_bytes & ~dropped;
      insert_spaces(out, t, Pack(bytes + at, kept, out.text + t));
      t += static_cast<size_t>(std::popcount(kept));
      continue;
    }
    // Otherwise copy the stretches between dropped spaces, each with one fixed-size copy:
    // the next one overwrites what the copy put past the stretch.
    std::memcpy(block, out.text + t, 64);
    size_t from = 0;
    for (uint64_t d = dropped; d != 0; d &= d - 1) {
      const size_t to = static_cast<size_t>(std::countr_zero(d));
      std::memcpy(out.text + t, block + from, 64);
      insert_spaces(out, t, (spaces >> from) & low_bits(to - from));
      t += to - from;
      from = to + 1;
    }
    std::memcpy(out.text + t, block + from, 64);
    insert_spaces(out, t, (spaces >> (from & 63)) & low_bits(count - from));
    t += count - from;
  }
  out.size = t;
  out.cut = !nul_seen && raw.size > kMax && bytes[kMax] != '\0';
}

}  // namespace

void collapse_portable(const ra::RawDescription& raw, CollapsedText& out) {
  collapse_with<blank_block_portable>(raw, out);
}

#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
void collapse_sse2(const ra::RawDescription& raw, CollapsedText& out) {
  collapse_with<blank_block_sse2>(raw, out);
}
#endif

#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
[[gnu::target("avx2")]] void collapse_avx2(const ra::RawDescription& raw, CollapsedText& out) {
  collapse_with<blank_block_avx2>(raw, out);
}
#endif

#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE) || defined(FBCONVERT_HAVE_AVX512_COLLAPSE)
namespace {

// The vector instructions this processor has and the system saves the registers of, found
// once with as few questions to the processor as tell it (on a virtual machine each is a
// trip to the host, as dear as a system call), and none before the first way is asked for.
struct VectorSupport {
  bool avx2 = false;
  bool avx512 = false;  // the foundation, byte and word, and byte-compress instructions
};

VectorSupport vector_support() {
  static const VectorSupport support = [] {
    VectorSupport s;
    unsigned a = 0, b = 0, c = 0, d = 0;
    const unsigned highest = __get_cpuid_max(0, nullptr);
    if (highest < 7) return s;
    // xgetbv may only be asked where the system has turned it on (OSXSAVE).
    __cpuid(1, a, b, c, d);
    if ((c & bit_OSXSAVE) == 0) return s;
    uint32_t low = 0, high = 0;
    __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // The system saves the SSE and AVX halves of the registers on a switch (XCR0 bits 1,
    // 2), and for AVX-512 the mask registers and the upper halves of ZMM0-15 and ZMM16-31
    // too (bits 5, 6, 7).
    constexpr uint32_t kYmmState = 0x06, kZmmState = 0xE6;
    if ((low & kYmmState) != kYmmState) return s;
    __cpuid_count(7, 0, a, b, c, d);
    constexpr unsigned kAvx2 = 1u << 5, kF = 1u << 16, kBw = 1u << 30;  // leaf 7, EBX
    constexpr unsigned kVbmi2 = 1u << 6;                                // leaf 7, ECX
    s.avx2 = (b & kAvx2) != 0;
    // The blocks are blanked the AVX2 way.
    s.avx512 = s.avx2 && (b & kF) != 0 && (b & kBw) != 0 && (c & kVbmi2) != 0 &&
               (low & kZmmState) == kZmmState;
    return s;
  }();
  return support;
}

}  // namespace
#endif

#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
bool avx2_available() { return vector_support().avx2; }
#endif

#if defined(FBCONVERT_HAVE_AVX512_COLLAPSE)
[[gnu::target("avx512f,avx512bw,avx512vbmi2")]] void collapse_avx512(const ra::RawDescription& raw,
                                                                     CollapsedText& out) {
  collapse_with<blank_block_avx2, pack_block_avx512>(raw, out);
}

bool avx512_available() { return vector_support().avx512; }
#endif

FieldBits field_bits_portable(const char* p) {
  FieldBits bits;
  for (int w = 0; w < 8; ++w) {
    const uint64_t x = load_le64(p + 8 * w);
    const uint64_t breaks = zero_bytes(x ^ (kEachByte * '\r')) | zero_bytes(x ^ (kEachByte * '\n'));
    bits.nuls |= gather_top_bits(zero_bytes(x)) << (8 * w);
    bits.breaks |= gather_top_bits(breaks) << (8 * w);
  }
  return bits;
}

#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
FieldBits field_bits_sse2(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  FieldBits bits;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    const auto z = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    const auto b = static_cast<uint32_t>(_mm_movemask_epi8(breaks));
    bits.nuls |= static_cast<uint64_t>(z) << (16 * i);
    bits.breaks |= static_cast<uint64_t>(b) << (16 * i);
  }
  return bits;
}
#endif

#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
[[gnu::target("avx2")]] FieldBits field_bits_avx2(const char* p) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  FieldBits bits;
  for (int i = 0; i < 2; ++i) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    const __m256i breaks = _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf));
    const auto z = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, zero)));
    const auto b = static_cast<uint32_t>(_mm256_movemask_epi8(breaks));
    bits.nuls |= static_cast<uint64_t>(z) << (32 * i);
    bits.breaks |= static_cast<uint64_t>(b) << (32 * i);
  }
  return bits;
}
#endif

bool way_available(CollapseWay way) {
  switch (way) {
    case CollapseWay::kPortable:
      return true;
    case CollapseWay::kSse2:
#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
      return true;
#else
      return false;
#endif
    case CollapseWay::kAvx2:
#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
      return avx2_available();
#else
      return false;
#endif
    case CollapseWay::kAvx512:
#if defined(FBCONVERT_HAVE_AVX512_COLLAPSE)
      return avx512_available();
#else
      return false;
#endif
  }
  return false;
}

CollapseWay choose_way(const char* setting) {
  const std::string_view named = setting != nullptr ? setting : "";
  constexpr std::pair<std::string_view, CollapseWay> kWidestFirst[] = {
      {"avx512", CollapseWay::kAvx512},
      {"avx2", CollapseWay::kAvx2},
      {"sse2", CollapseWay::kSse2},
      {"portable", CollapseWay::kPortable},
  };
  for (const auto& [name, way] : kWidestFirst) {
    if (named == name && way_available(way)) return way;
  }
  for (const auto& [name, way] : kWidestFirst) {
    if (way_available(way)) return way;
  }
  return CollapseWay::kPortable;
}

namespace {

// The functions of the way collapse() and field_bits() take, chosen once.
struct Ways {
  void (*collapse)(const ra::RawDescription&, CollapsedText&);
  FieldBits (*field_bits)(const char*);
};

Ways ways_of(CollapseWay way) {
  switch (way) {
#if defined(FBCONVERT_HAVE_AVX512_COLLAPSE)
    case CollapseWay::kAvx512:
      return {collapse_avx512, field_bits_avx2};  // one block: wider compares gain nothing
#endif
#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
    case CollapseWay::kAvx2:
      return {collapse_avx2, field_bits_avx2};
#endif
#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
    case CollapseWay::kSse2:
      return {collapse_sse2, field_bits_sse2};
#endif
    default:
      return {collapse_portable, field_bits_portable};
  }
}

constinit Ways taken = {collapse_portable, field_bits_portable};

}  // namespace

void use_way(CollapseWay way) { taken = ways_of(way); }

FieldBits field_bits(const char* p) { return taken.field_bits(p); }

void collapse(const ra::RawDescription& raw, CollapsedText& out) { taken.collapse(raw, out); }

}  // namespace tbbs
