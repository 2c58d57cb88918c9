#include "tbbs/area_folder.h"

#include <algorithm>
#include <numeric>

namespace tbbs {
namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns whether `a` is before `b` when both are folded to lower case.
bool folded_less(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(fold(x)) < static_cast<unsigned char>(fold(y));
  });
}

bool folded_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

host::FolderListing AreaFolder::list(const std::string& host_dir, std::string& reason) {
  const host::FolderListing listed = host::list_files(host_dir, names_, reason);
  named_.assign(names_.size(), 0);
  by_folded_.resize(names_.size());
  std::iota(by_folded_.begin(), by_folded_.end(), 0u);
  // Names in byte order, then stably by their folding: of the names that fold alike,
  // the first in byte order comes first.
  std::stable_sort(by_folded_.begin(), by_folded_.end(),
                   [this](uint32_t a, uint32_t b) { return folded_less(names_[a], names_[b]); });
  return listed;
}

bool AreaFolder::find(std::string_view name) {
  const auto exact =
      std::lower_bound(names_.begin(), names_.end(), name,
                       [](const std::string& a, std::string_view b) { return a < b; });
  size_t at;
  if (exact != names_.end() && *exact == name) {
    at = static_cast<size_t>(exact - names_.begin());
  } else {
    const auto folded = std::lower_bound(
        by_folded_.begin(), by_folded_.end(), name,
        [this](uint32_t a, std::string_view b) { return folded_less(names_[a], b); });
    if (folded == by_folded_.end() || !folded_equal(names_[*folded], name)) return false;
    at = *folded;
  }
  named_[at] = 1;
  return true;
}

}  // namespace tbbs
