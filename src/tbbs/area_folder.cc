/*
 * Finds the files of a host folder by name without regard to case and marks those found. list()
 * reads the names and builds a hash table over their folded forms; find() probes it and sets the
 * mark in named_. Calling list() again rebuilds the table and clears the marks.
 */
#include "tbbs/area_folder.h"

#include <algorithm>

#include "host/dos_path.h"
#include "ra/records.h"

namespace tbbs {
namespace {

// FNV-1a: names of a dozen characters, hashed once each.
uint64_t hash_of(std::string_view text) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
  return h;
}

}  // namespace

// Returns the slot holding this folded name, or the empty slot where it belongs. The mask needs a
// power of two, and the probe ends because list() keeps at least half the slots empty: 20 names
// get 64.
size_t AreaFolder::slot_of(std::string_view folded, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t s = static_cast<size_t>(hash) & mask;; s = (s + 1) & mask) {
    const uint32_t i = slots_[s];
    if (i == kEmpty || (hashes_[i] == hash && folded_[i] == folded)) return s;
  }
}

host::FolderListing AreaFolder::list(const std::string& host_dir, std::string& reason) {
  const host::FolderListing listed = host::list_files(host_dir, names_, reason);
  const size_t n = names_.size();
  named_.assign(n, 0);
  folded_.resize(n);
  hashes_.resize(n);
  same_fold_.assign(n, kEmpty);
  size_t room = 16;
  while (room < 2 * n) room *= 2;
  slots_.assign(room, kEmpty);
  for (uint32_t i = 0; i < n; ++i) {
    folded_[i].assign(names_[i]);
    for (char& c : folded_[i]) c = host::dos_path::fold(c);
    hashes_[i] = hash_of(folded_[i]);
    const size_t s = slot_of(folded_[i], hashes_[i]);
    if (slots_[s] == kEmpty) {
      slots_[s] = i;
    } else {
      // Names that differ only in case: the slot keeps the first in byte order.
      uint32_t& first = slots_[s];
      if (names_[i] < names_[first]) {
        same_fold_[i] = first;
        first = i;
      } else {
        // Keeps the chain in byte order by inserting after the last smaller name.
        uint32_t at = first;
        while (same_fold_[at] != kEmpty && names_[same_fold_[at]] < names_[i]) at = same_fold_[at];
        same_fold_[i] = same_fold_[at];
        same_fold_[at] = i;
      }
    }
  }
  return listed;
}

bool AreaFolder::find(std::string_view name) {
  // Also keeps slot_of() from running on a table without slots, where the mask would wrap.
  if (names_.empty()) return false;
  // An entry's name has at most 12 characters: it is folded in place.
  char folded[ra::kFileNameCapacity];
  if (name.empty() || name.size() > sizeof folded) return false;
  for (size_t i = 0; i < name.size(); ++i) folded[i] = host::dos_path::fold(name[i]);
  const std::string_view key(folded, name.size());
  const uint32_t first = slots_[slot_of(key, hash_of(key))];
  if (first == kEmpty) return false;
  // Without a match in exact case, the first name in byte order gets the mark.
  uint32_t at = first;
  for (uint32_t i = first; i != kEmpty; i = same_fold_[i]) {
    if (names_[i] == name) {
      at = i;
      break;
    }
  }
  named_[at] = 1;
  return true;
}

void AreaFolder::sort_unnamed() {
  std::sort(unnamed_.begin(), unnamed_.end(),
            [this](uint32_t a, uint32_t b) { return names_[a] < names_[b]; });
}

}  // namespace tbbs
