#ifndef FBCONVERT_TBBS_LIMITS_H_
#define FBCONVERT_TBBS_LIMITS_H_

#include <algorithm>
#include <cstddef>

#include "ra/record_io.h"
#include "ra/records.h"

// The limits of the lines the entry phase writes, and the room its fixed-size copies need.
// The hot path copies each field whole, in one copy of a fixed size at least as long as
// the longest text the field holds; what a copy puts past the text is overwritten by what
// follows, or lies past the end of what is kept. Every room below is derived from these
// limits, so that a limit changed here changes each buffer that depends on it.

namespace tbbs {

// The description wrap.
/// Characters of a long description used.
inline constexpr size_t kDescriptionText = ra::kDescriptionSize;
/// A description line breaks once this column is filled...
inline constexpr size_t kWrapWidth = 45;
/// ... so a line holds at most this many characters.
inline constexpr size_t kLineText = kWrapWidth - 1;
/// Lines of a description kept, 0 to 19.
inline constexpr int kMaxLines = 20;
/// What ends a line and starts the next one: CR LF, then "!>".
inline constexpr size_t kLineBreak = 2 + 2;

// The fixed-size copies, each with the longest text it carries.
inline constexpr size_t kNameCopy = 16;      ///< a file name
inline constexpr size_t kUploaderCopy = 40;  ///< an uploader
inline constexpr size_t kPathCopy = 48;      ///< an area path
inline constexpr size_t kNumberCopy = 16;    ///< a size in decimal
inline constexpr size_t kLineCopy = 48;      ///< a wrapped line
inline constexpr size_t kOrdinalCopy = 32;   ///< ",ac" and CR LF, the end of an index line
/// The longest texts of the numbers: a signed 32-bit size, a download count, a date.
inline constexpr size_t kSizeText = 11;
inline constexpr size_t kDownloadsText = 5;
inline constexpr size_t kDateText = 9;
/// The longest area ordinal in decimal, with its comma and CR LF.
inline constexpr size_t kOrdinalText = 1 + 20 + 2;

static_assert(kNameCopy >= ra::kFileNameCapacity);
static_assert(kUploaderCopy >= ra::kUploaderCapacity);
static_assert(kPathCopy >= ra::kNameCapacity);
static_assert(kNumberCopy >= kSizeText);
static_assert(kLineCopy >= kLineText);
static_assert(kOrdinalCopy >= kOrdinalText);
// The name and the uploader are copied out of the header record itself.
static_assert(ra::fileshdr::kName + kNameCopy <= ra::kFileshdrSize);
static_assert(ra::fileshdr::kUploader + kUploaderCopy <= ra::kFileshdrSize);

// The rooms.
/// Bytes past the end of a collapsed text that writes may touch: a wrapped line's copy
/// and a block of the collapse both start anywhere in the text.
inline constexpr size_t kTextSlack = std::max(kLineCopy, ra::kDescriptionBlock);
/// Bytes write_wrapped may touch: each line moves on by at most its text and the line
/// break, and copies kLineCopy bytes from its start.
inline constexpr size_t kLineStep = kLineText + kLineBreak;
inline constexpr size_t kWrappedRoom = (kMaxLines - 1) * kLineStep + std::max(kLineCopy, kLineStep);
/// Bytes an index line may touch: name, download count, size, ordinal and two commas.
inline constexpr size_t kIndexRoom =
    kNameCopy + 1 + kDownloadsText + 1 + kNumberCopy + kOrdinalCopy;
/// Bytes an entry line may touch up to its first wrapped line: the path, a backslash,
/// the name, the size, the date, the name again, the uploader in apostrophes, and the
/// two-space separators.
inline constexpr size_t kHeadRoom = kPathCopy + 1 + kNameCopy + 2 + kNumberCopy + 2 + kDateText +
                                    2 + kNameCopy + 3 + kUploaderCopy + 3;

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_LIMITS_H_
