#include "tbbs/old_listing.h"

#include <algorithm>
#include <cstring>

#include "host/dos_path.h"

namespace tbbs {
namespace {

constexpr size_t kNone = SIZE_MAX;

// A hash of `bytes` taken eight at a time: an entry's lines, a few hundred bytes, cost a
// few dozen instructions. Its values are compared only within one run.
uint64_t hash_of(std::string_view bytes) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ bytes.size();
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
  // Every bit of the last word reaches every bit of the hash: a table takes its low bits.
  h ^= tail;
  h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
  h = (h ^ (h >> 33)) * 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// The hash of `lines` with a CR put before each LF that has none, so that lines that
// differ only in their line ends hash alike; `scratch` holds the lines so made.
uint64_t loose_hash_of(std::string_view lines, uint64_t exact, std::string& scratch) {
  size_t bare = std::string_view::npos;
  for (size_t at = lines.find('\n'); at != std::string_view::npos; at = lines.find('\n', at + 1)) {
    if (at == 0 || lines[at - 1] != '\r') {
      bare = at;
      break;
    }
  }
  if (bare == std::string_view::npos) return exact;
  scratch.assign(lines.substr(0, bare));
  for (size_t at = bare; at < lines.size(); ++at) {
    if (lines[at] == '\n' && (at == 0 || lines[at - 1] != '\r')) scratch.push_back('\r');
    scratch.push_back(lines[at]);
  }
  return hash_of(scratch);
}

// Returns the text of `line` up to the next two spaces from `at`, and moves `at` past them.
std::string_view field(std::string_view line, size_t& at) {
  if (at >= line.size()) return {};
  const size_t end = std::min(line.find("  ", at), line.size());
  const std::string_view text = line.substr(at, end - at);
  at = end + 2;
  return text;
}

bool same_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (host::dos_path::fold(a[i]) != host::dos_path::fold(b[i])) return false;
  }
  return true;
}

}  // namespace

void OldListing::clear() {
  buffer_.clear();
  text_.clear();
  entries_.clear();
  slots_.clear();
  comments_.clear();
  by_hash_.clear();
  last_matched_ = 0;
  reordered_ = false;
}

void OldListing::read(host::InputFile& file, size_t chunk) {
  clear();
  // An entry's lines are its entry line and the continuation lines ("!>") after it; a
  // comment line starts with a semicolon. Whole lines are taken from buffer_, and the
  // lines of the entry not yet ended stay in it while more is read.
  size_t at = 0;         // where the next line not yet taken starts
  size_t entry = kNone;  // where the lines of the entry not yet ended start
  size_t head = 0;       // the length of its entry line, without its line end
  const auto end_entry = [&] {
    if (entry == kNone) return;
    add(std::string_view(buffer_.data() + entry, head),
        std::string_view(buffer_.data() + entry, at - entry));
    entry = kNone;
  };
  for (bool end = false;;) {
    for (;;) {
      const size_t nl = buffer_.find('\n', at);
      size_t next;  // where the line after this one starts
      if (nl != std::string::npos) {
        next = nl + 1;
      } else if (end && at < buffer_.size()) {
        next = buffer_.size();  // a last line without a line end
      } else {
        break;
      }
      std::string_view line(buffer_.data() + at, next - at);
      if (line.starts_with("!>")) {
        at = next;
        continue;
      }
      end_entry();
      if (line.ends_with('\n')) line.remove_suffix(1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!line.empty() && line[0] != ';') {
        entry = at;
        head = line.size();
      } else if (!line.empty()) {
        Comment c;
        c.hash = hash_of(line);
        c.at = static_cast<uint32_t>(text_.size());
        c.size = static_cast<uint32_t>(line.size());
        text_.append(line);
        comments_.push_back(c);
      }
      at = next;
    }
    if (end) break;
    // What is not taken moves to the front: the entry not yet ended, or a part line.
    const size_t keep = entry != kNone ? entry : at;
    buffer_.erase(0, keep);
    at -= keep;
    if (entry != kNone) entry = 0;
    const size_t had = buffer_.size();
    buffer_.resize(had + chunk);
    const size_t got = file.read(buffer_.data() + had, chunk);
    buffer_.resize(had + got);
    end = got < chunk;
  }
  end_entry();
  buffer_.clear();
}

void OldListing::add(std::string_view line, std::string_view lines) {
  // An entry line is PATH\NAME, its size and its date, each followed by two spaces.
  size_t pos = 0;
  std::string_view name = field(line, pos);
  const size_t slash = name.rfind('\\');
  if (slash == std::string_view::npos) return;
  name.remove_prefix(slash + 1);
  if (name.empty()) return;
  const std::string_view size = field(line, pos);
  const std::string_view date = field(line, pos);
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  scratch_.assign(name);
  for (char& c : scratch_) c = host::dos_path::fold(c);
  Entry e;
  e.key = hash_of(scratch_);
  const size_t s = slot_of(name, e.key);
  if (slots_[s] != kEmpty) return;  // a name listed twice: the first is the one matched
  e.exact = hash_of(lines);
  e.loose = loose_hash_of(lines, e.exact, scratch_);
  e.at = text_.size();
  e.name_size = static_cast<uint32_t>(name.size());
  e.size_size = static_cast<uint32_t>(size.size());
  e.date_size = static_cast<uint32_t>(date.size());
  text_.append(name).append(size).append(date);
  slots_[s] = (e.key & ~uint64_t{UINT32_MAX}) | entries_.size();
  entries_.push_back(e);
}

size_t OldListing::slot_of(std::string_view name, uint64_t key) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = key & ~uint64_t{UINT32_MAX};
  for (size_t s = static_cast<size_t>(key) & mask;; s = (s + 1) & mask) {
    const uint64_t slot = slots_[s];
    if (slot == kEmpty) return s;
    if ((slot & ~uint64_t{UINT32_MAX}) != tag) continue;
    const Entry& e = entries_[static_cast<uint32_t>(slot)];
    if (e.key == key && same_folded(name_of(e), name)) return s;
  }
}

void OldListing::grow() {
  slots_.assign(std::max<size_t>(16, 2 * slots_.size()), kEmpty);
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    slots_[slot_of(name_of(entries_[i]), entries_[i].key)] =
        (entries_[i].key & ~uint64_t{UINT32_MAX}) | i;
  }
}

OldListing::Match OldListing::match(std::string_view name, std::string_view size,
                                    std::string_view date, std::string_view lines) {
  if (entries_.empty()) return Match::kAdded;
  scratch_.assign(name);
  for (char& c : scratch_) c = host::dos_path::fold(c);
  const uint64_t slot = slots_[slot_of(name, hash_of(scratch_))];
  if (slot == kEmpty) return Match::kAdded;
  Entry& e = entries_[static_cast<uint32_t>(slot)];
  e.matched = true;
  const uint32_t found = static_cast<uint32_t>(slot) + 1;
  if (found < last_matched_) reordered_ = true;
  last_matched_ = found;
  const uint64_t exact = hash_of(lines);
  if (exact == e.exact) return Match::kSame;
  if (loose_hash_of(lines, exact, scratch_) == e.loose) return Match::kLineEnds;
  const std::string_view old_size(text_.data() + e.at + e.name_size, e.size_size);
  const std::string_view old_date(old_size.data() + e.size_size, e.date_size);
  return old_size != size || old_date != date ? Match::kSizeDate : Match::kText;
}

bool OldListing::match_comment(std::string_view line) {
  if (comments_.empty()) return false;
  if (by_hash_.empty()) {
    by_hash_.resize(comments_.size());
    for (uint32_t i = 0; i < comments_.size(); ++i) by_hash_[i] = i;
    std::stable_sort(by_hash_.begin(), by_hash_.end(), [this](uint32_t a, uint32_t b) {
      return comments_[a].hash < comments_[b].hash;
    });
  }
  const uint64_t hash = hash_of(line);
  auto at = std::lower_bound(by_hash_.begin(), by_hash_.end(), hash,
                             [this](uint32_t i, uint64_t h) { return comments_[i].hash < h; });
  for (; at != by_hash_.end() && comments_[*at].hash == hash; ++at) {
    Comment& c = comments_[*at];
    if (!c.matched && std::string_view(text_.data() + c.at, c.size) == line) {
      c.matched = true;
      return true;
    }
  }
  return false;
}

void OldListing::sort_unmatched() {
  std::sort(unmatched_.begin(), unmatched_.end(),
            [this](uint32_t a, uint32_t b) { return name_of(entries_[a]) < name_of(entries_[b]); });
}

}  // namespace tbbs
