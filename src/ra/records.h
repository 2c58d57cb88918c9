#ifndef FBCONVERT_RA_RECORDS_H_
#define FBCONVERT_RA_RECORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The Remote Access 2.x records the converter reads: packed, little-endian, text fields
// as a length byte followed by a fixed-capacity character array. Each record is kept as
// its raw bytes (the persistent buffer the reads overwrite in place) and decoded from
// them field by field; the encoders write the same layouts for tools and tests.

namespace ra {

/// 4 bytes of flag bits, addressed by byte index 0 to 3 and bit mask.
using FlagType = std::array<uint8_t, 4>;

/// The configuration record as the run reads it...
constexpr size_t kRaconfSize = 6346;
/// ... and as Remote Access 2.0x to 2.50 write it: a config.ra this long is complete.
constexpr size_t kRaconfWritten = 6331;
constexpr size_t kGroupSize = 153;
constexpr size_t kFilesSize = 168;
constexpr size_t kFileshdrSize = 194;

/// Characters a text field holds.
constexpr size_t kNameCapacity = 40;      ///< GROUP and FILES `name`, FILES `filepath`
constexpr size_t kFileNameCapacity = 12;  ///< FILESHDR `name`
constexpr size_t kUploaderCapacity = 35;  ///< FILESHDR `uploader`
constexpr size_t kPasswordCapacity = 15;  ///< FILES and FILESHDR `password`

/// A record's raw bytes; starts as all zeros.
template <size_t N>
using RecordBuffer = std::array<uint8_t, N>;

/// Returns the text of a length-prefixed field: the first `length` of the `capacity`
/// characters at `chars`, ending early at a NUL. A length above the capacity reads as
/// the capacity. The view points into `chars`.
std::string_view pascal_text(uint8_t length, const uint8_t* chars, size_t capacity);

/// One record of FGROUPS.RA.
struct GROUP {
  uint16_t areanum = 0;
  uint8_t l1 = 0;         ///< length byte of `name`
  std::string_view name;  ///< decoded: the text; encoded: the characters stored
  uint16_t security = 0;
  FlagType flags{};
  FlagType notflagsmask{};

  static GROUP decode(const RecordBuffer<kGroupSize>& record);
  /// Writes every field into `record`; characters past a field's capacity are dropped
  /// and reserved bytes are zero.
  void encode(RecordBuffer<kGroupSize>& record) const;
};

/// The bits of a FILES record's `attrib2`.
namespace attrib2 {
constexpr uint8_t kAllGroups = 0x01;  ///< the area is in every group, whatever its own groups
}  // namespace attrib2

/// One record of FILES.RA: file area N is record N.
struct FILES {
  /// The area's own number, which names its header files, from Remote Access 2.50 on;
  /// 0 in bases of earlier versions, where these bytes are unused.
  uint16_t areanum = 0;
  uint8_t l1 = 0;
  std::string_view name;
  uint8_t attrib = 0;
  uint8_t l2 = 0;
  std::string_view filepath;
  uint16_t killsdaysdl = 0;
  uint16_t killdaysfd = 0;
  uint8_t l3 = 0;
  std::string_view password;
  uint16_t movearea = 0;
  uint8_t age = 0;
  uint8_t convertExt = 0;
  uint16_t group = 0;
  uint8_t attrib2 = 0;
  uint16_t defcost = 0;
  uint16_t uploadarea = 0;
  uint16_t uploadsec = 0;
  FlagType uploadflags{};
  FlagType uploadnotflags{};
  uint16_t security = 0;
  FlagType flags{};
  FlagType notflags{};
  uint16_t listsecurity = 0;
  FlagType listflags{};
  FlagType listnotflags{};
  std::array<uint16_t, 3> altgroup{};
  uint8_t device = 0;

  static FILES decode(const RecordBuffer<kFilesSize>& record);
  void encode(RecordBuffer<kFilesSize>& record) const;

  /// A text field whose length byte is larger than the field holds.
  struct Overlong {
    std::string_view field;  ///< "name", "path" or "password"
    uint8_t length = 0;
    size_t capacity = 0;
    bool operator==(const Overlong&) const = default;
  };
  /// Returns the first text field whose length byte is larger than the field holds,
  /// which no Remote Access base writes: the record is damaged, or the file is no
  /// files.ra. Nullopt when every length fits.
  std::optional<Overlong> overlong_field() const;
};

/// The bits of a FILESHDR record's `attrib`, each beside the word a manifest of fbmkbase
/// (and the conversion report) calls it by.
namespace attrib {
constexpr uint8_t kDeleted = 0x01;       ///< "deleted"
constexpr uint8_t kUnlisted = 0x02;      ///< "unlisted"
constexpr uint8_t kFree = 0x04;          ///< "free"
constexpr uint8_t kNotAvailable = 0x08;  ///< "notavailable"
constexpr uint8_t kLocked = 0x10;        ///< "locked"
constexpr uint8_t kOffline = 0x20;       ///< "offline"
constexpr uint8_t kNoTime = 0x40;        ///< "notime"

/// An attribute bit and its word.
struct Word {
  std::string_view word;
  uint8_t bit;
};
/// Every attribute bit with its word, lowest bit first.
inline constexpr std::array<Word, 7> kWords{{
    {"deleted", kDeleted},
    {"unlisted", kUnlisted},
    {"free", kFree},
    {"notavailable", kNotAvailable},
    {"locked", kLocked},
    {"offline", kOffline},
    {"notime", kNoTime},
}};

/// Returns the word of attribute bit `bit`, empty for a value that is not one bit of kWords.
constexpr std::string_view word(uint8_t bit) {
  for (const Word& w : kWords) {
    if (w.bit == bit) return w.word;
  }
  return {};
}
}  // namespace attrib

/// Offsets in a FILESHDR record of the fields the entry phase reads one at a time.
namespace fileshdr {
constexpr size_t kL1 = 0;
constexpr size_t kName = 1;  ///< kFileNameCapacity characters
constexpr size_t kSize = 13;
constexpr size_t kL2 = 21;
constexpr size_t kUploader = 22;  ///< kUploaderCapacity characters
constexpr size_t kFiledate = 61;
constexpr size_t kDateWord = kFiledate + 2;  ///< the high 16 bits of `filedate`
constexpr size_t kTimesdl = 69;
constexpr size_t kAttrib = 71;
constexpr size_t kLongdescptr = 170;
}  // namespace fileshdr

/// One record of an area header file fdbN.hdr: one file entry.
struct FILESHDR {
  uint8_t l1 = 0;
  std::string_view name;
  int32_t size = 0;
  int32_t CRC32 = 0;
  uint8_t l2 = 0;
  std::string_view uploader;
  int32_t uploaddate = 0;
  int32_t filedate = 0;  ///< packed DOS date (high 16 bits) and time (low 16 bits)
  int32_t lastdl = 0;
  uint16_t timesdl = 0;
  uint8_t attrib = 0;
  uint8_t l3 = 0;
  std::string_view password;
  std::array<uint8_t, 80> keyword{};  ///< five keywords of a length byte and 15 characters
  uint16_t cost = 0;
  int32_t longdescptr = 0;  ///< offset of the long description in fdbN.txt

  static FILESHDR decode(const RecordBuffer<kFileshdrSize>& record);
  void encode(RecordBuffer<kFileshdrSize>& record) const;

  /// Returns the date word of `filedate`.
  uint16_t date_word() const {
    return static_cast<uint16_t>(static_cast<uint32_t>(filedate) >> 16);
  }
};

}  // namespace ra

#endif  // FBCONVERT_RA_RECORDS_H_
