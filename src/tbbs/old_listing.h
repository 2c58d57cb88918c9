#ifndef FBCONVERT_TBBS_OLD_LISTING_H_
#define FBCONVERT_TBBS_OLD_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/input_file.h"

namespace tbbs {

/// The entries of the listing an area's replaces, for the report to tell what the new
/// listing adds, drops and changes. The listing is read once, a chunk at a time, and
/// each entry is kept as its name, size and date and a hash of its lines: the memory
/// held is a few dozen bytes an entry, not the file, and no entry costs an allocation.
/// Names match ignoring ASCII case, as DOS names do; of a name listed twice the first
/// is the one matched. Its comment lines are kept too, each as its text: a listing holds
/// few, and nothing else tells which of them a new listing drops.
class OldListing {
 public:
  /// How an entry of the new listing stands against the old listing's.
  enum class Match : uint8_t {
    kAdded,     ///< the old listing has no entry of its name
    kSame,      ///< every byte of its lines is the same
    kLineEnds,  ///< its lines differ only in whether a line ends in CR LF or LF
    kSizeDate,  ///< its size or its date differs
    kText,      ///< the rest of its lines differs (path, name, uploader, description)
  };

  /// Reads the listing open in `file` from where it stands, `chunk` bytes at a time,
  /// forgetting the last one. Throws host::IoError when a read fails.
  void read(host::InputFile& file, size_t chunk = 64 * 1024);

  /// Forgets the listing read.
  void clear();

  /// Matches an entry of the new listing, `name` with the size and date texts it has
  /// and `lines` its entry line and continuation lines, line ends and all, and notes
  /// the old entry as matched.
  Match match(std::string_view name, std::string_view size, std::string_view date,
              std::string_view lines);

  /// Matches a comment line of the new listing, `line` without its line end, and notes
  /// the old listing's line of the same bytes as matched; returns false when the old
  /// listing has no such line not yet matched.
  bool match_comment(std::string_view line);

  /// Returns whether an entry match() found comes before one found ahead of it: the new
  /// listing has the old one's entries in another order.
  bool reordered() const { return reordered_; }

  /// Calls `visit` with each comment line of the old listing, without its line end, that
  /// no match_comment() found, in the order of the listing.
  template <typename Visit>
  void for_each_unmatched_comment(Visit visit) {
    for (const Comment& c : comments_) {
      if (!c.matched) visit(std::string_view(text_.data() + c.at, c.size));
    }
  }

  /// Calls `visit` with the name, as the old listing spells it, of each of its entries
  /// that no match() found, in byte order.
  template <typename Visit>
  void for_each_unmatched(Visit visit) {
    unmatched_.clear();
    for (uint32_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].matched) unmatched_.push_back(i);
    }
    sort_unmatched();
    for (const uint32_t i : unmatched_) visit(name_of(entries_[i]));
  }

 private:
  // A slot holds an entry's index and, above it, the high half of its name's hash, so
  // that a probe passes other names without reading their entries.
  static constexpr uint64_t kEmpty = UINT64_MAX;

  struct Entry {
    uint64_t exact = 0;  // hash of its lines
    uint64_t loose = 0;  // hash of its lines with each line ending in CR LF
    uint64_t key = 0;    // hash of its name in lower case
    uint32_t at = 0;     // of its name, size and date in text_
    uint32_t name_size = 0;
    uint32_t size_size = 0;
    uint32_t date_size = 0;
    bool matched = false;
  };

  struct Comment {
    uint64_t hash = 0;  // of its bytes
    uint32_t at = 0;    // of its bytes in text_
    uint32_t size = 0;
    bool matched = false;
  };

  // Takes the entry line `line` (its line end removed) whose lines are `lines`.
  void add(std::string_view line, std::string_view lines);
  // Returns the slot of the name `name` with hash `key`: the one holding an entry of
  // that name, or the empty one where it would go.
  size_t slot_of(std::string_view name, uint64_t key) const;
  void grow();
  void sort_unmatched();
  std::string_view name_of(const Entry& e) const { return {text_.data() + e.at, e.name_size}; }

  std::string buffer_;  // the bytes read and not yet taken: at most a chunk and an entry
  std::string text_;    // the entries' names, sizes and dates
  std::string scratch_;
  std::vector<Entry> entries_;
  std::vector<uint64_t> slots_;      // open addressing by name
  std::vector<uint32_t> unmatched_;  // scratch of for_each_unmatched
  std::vector<Comment> comments_;    // in the order of the listing
  std::vector<uint32_t> by_hash_;    // comments_ by hash, made at the first match_comment
  uint32_t last_matched_ = 0;        // 1 + the entry match() last found; 0 before any
  bool reordered_ = false;
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_OLD_LISTING_H_
