#ifndef FBCONVERT_TBBS_COLLAPSE_H_
#define FBCONVERT_TBBS_COLLAPSE_H_

#include <cstddef>
#include <cstdint>

#include "ra/record_io.h"
#include "tbbs/limits.h"

namespace tbbs {

/// A long description made ready for the wrap: line breaks blanked, each pair of adjacent
/// spaces made one, and a bit per position telling where the spaces are. Meant to be kept
/// and reused from entry to entry.
struct CollapsedText {
  static constexpr size_t kMaxText = kDescriptionText;  ///< characters of a description used

  /// The text; the bytes past `size` mean nothing, but lie in the buffer, so fixed-size
  /// writes of up to kTextSlack bytes may start anywhere in the text.
  alignas(ra::kDescriptionBlock) char text[kMaxText + kTextSlack] = {};
  /// Bit i % 64 of word i / 64 is set when text[i] is a space; bits past `size` are 0.
  /// One spare word past the text, so any 64 bits from a position in it can be read.
  uint64_t spaces[kMaxText / 64 + 2] = {};
  size_t size = 0;   ///< characters in `text`
  bool cut = false;  ///< the description went on past the kMaxText characters used
};

/// Fills `out` from `raw`: the description ends at its first NUL and after 512 bytes;
/// every CR and LF becomes a space, then each space followed by a space keeps one of the
/// two (two spaces give one, three give two, four give two). Takes the fastest way the
/// build and the processor have.
void collapse(const ra::RawDescription& raw, CollapsedText& out);

/// The same by the portable way, on 8 bytes at a time in plain integers.
void collapse_portable(const ra::RawDescription& raw, CollapsedText& out);

#if defined(__SSE2__)
#define FBCONVERT_HAVE_SSE2_COLLAPSE 1
/// The same with SSE2 vector instructions, 16 bytes at a time.
void collapse_sse2(const ra::RawDescription& raw, CollapsedText& out);
#endif

#if defined(__SSE2__) && defined(__GNUC__)
#define FBCONVERT_HAVE_AVX2_COLLAPSE 1
/// Returns whether this processor and system run AVX2 instructions.
bool avx2_available();
/// The same with AVX2 vector instructions, 32 bytes at a time; only where
/// avx2_available().
void collapse_avx2(const ra::RawDescription& raw, CollapsedText& out);
#endif

#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE) && (defined(__x86_64__) || defined(__i386__))
#define FBCONVERT_HAVE_AVX512_COLLAPSE 1
/// Returns whether this processor runs the instructions the AVX-512 way takes (AVX2, and
/// of AVX-512 the foundation, byte and word, byte compress) and this system saves their
/// registers.
bool avx512_available();
/// The same as the AVX2 way, but a block that drops spaces has its kept bytes compressed
/// into place at once; only where avx512_available().
void collapse_avx512(const ra::RawDescription& raw, CollapsedText& out);
#endif

/// The ways collapse() and field_bits() can take.
enum class CollapseWay { kPortable, kSse2, kAvx2, kAvx512 };

/// Returns whether this build and this processor have `way`.
bool way_available(CollapseWay way);

/// Returns the way named `setting` ("portable", "sse2", "avx2" or "avx512") where
/// way_available(), else (and for null) the widest way available.
CollapseWay choose_way(const char* setting);

/// Makes collapse() and field_bits() take `way`, which must be way_available(), from now
/// on; until the first call they take the portable way. Called once, before any thread
/// collapses a description.
void use_way(CollapseWay way);

/// Returns the lowest `n` bits set, n from 0 to 63.
inline uint64_t low_bits(size_t n) { return (uint64_t{1} << n) - 1; }

/// Where the NULs and the line breaks (CR or LF) are among 64 bytes: bit i stands for
/// byte i.
struct FieldBits {
  uint64_t nuls = 0;
  uint64_t breaks = 0;
};

/// Returns the FieldBits of the 64 bytes at `p`, by the fastest way the build has.
FieldBits field_bits(const char* p);

/// The same by the portable way.
FieldBits field_bits_portable(const char* p);

#if defined(FBCONVERT_HAVE_SSE2_COLLAPSE)
/// The same with SSE2 vector instructions.
FieldBits field_bits_sse2(const char* p);
#endif

#if defined(FBCONVERT_HAVE_AVX2_COLLAPSE)
/// The same with AVX2 vector instructions; only where avx2_available().
FieldBits field_bits_avx2(const char* p);
#endif

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_COLLAPSE_H_
