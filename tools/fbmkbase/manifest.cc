/*
 * Parses the text manifest into groups, areas and file entries, gathering faults instead of
 * stopping at the first. parse_manifest() cuts the text into lines and feeds them to a Parser,
 * which sends each by its keyword to a block opener (group, area, file) or to a key of the open
 * block. The open block is held in area_ and entry_, so the order of lines matters: an area's keys
 * come first, then its files, each followed by its own keys. finish() then sorts the blocks by
 * number, as the file writer needs.
 */
#include "tools/fbmkbase/manifest.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

namespace fbmkbase {
namespace {

using ra::kFileNameCapacity;
using ra::kNameCapacity;  // group and area names, area paths
using ra::kUploaderCapacity;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

/// Returns the decimal number `s` when it lies in [lo, hi].
std::optional<int64_t> number(std::string_view s, int64_t lo, int64_t hi) {
  int64_t v = 0;
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(s.data(), end, v);
  // The whole text must be consumed, so "12k" fails on ptr, and an empty or overflowing text is
  // refused as well; a minus sign is read, a plus sign is not.
  if (s.empty() || ec != std::errc() || ptr != end || v < lo || v > hi) return std::nullopt;
  return v;
}

/// Splits `s` at runs of blanks.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_blank(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !is_blank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

/// Parses "YYYY-MM-DD" and an optional "HH:MM" or "HH:MM:SS" into a packed date.
std::optional<int32_t> parse_date(std::string_view value) {
  std::vector<std::string_view> parts = words(value);
  if (parts.empty() || parts.size() > 2) return std::nullopt;
  std::string_view d = parts[0];
  // The fixed length keeps the substr() calls below in range and asks for leading zeros:
  // "1994-3-7" is refused.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
  auto year = number(d.substr(0, 4), 0, 9999);
  // Loose limits are enough here, as pack_dos_datetime() refuses month 13 or February 30.
  auto month = number(d.substr(5, 2), 0, 99);
  auto day = number(d.substr(8, 2), 0, 99);
  if (!year || !month || !day) return std::nullopt;
  int64_t hour = 0, minute = 0, second = 0;
  if (parts.size() == 2) {
    std::string_view t = parts[1];
    // The length is tested first, so t[2] and t[5] are read only where they exist.
    if ((t.size() != 5 && t.size() != 8) || t[2] != ':' || (t.size() == 8 && t[5] != ':'))
      return std::nullopt;
    auto h = number(t.substr(0, 2), 0, 23);
    auto m = number(t.substr(3, 2), 0, 59);
    auto s = t.size() == 8 ? number(t.substr(6, 2), 0, 59) : std::optional<int64_t>(0);
    if (!h || !m || !s) return std::nullopt;
    hour = *h;
    minute = *m;
    second = *s;
  }
  int64_t packed =
      pack_dos_datetime(static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day),
                        static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second));
  if (packed < 0) return std::nullopt;
  // From 2044 on the packed value sets bit 31, so it goes through uint32_t to keep its bits, and
  // the stored number is negative.
  return static_cast<int32_t>(static_cast<uint32_t>(packed));
}

/// Returns the byte index and bit of a flag named A1 to D8.
std::optional<std::pair<int, uint8_t>> parse_flag(std::string_view s) {
  if (s.size() != 2) return std::nullopt;
  char set = static_cast<char>(s[0] & ~0x20);  // either case
  if (set < 'A' || set > 'D' || s[1] < '1' || s[1] > '8') return std::nullopt;
  // "b6" gives index 1 and bit 0x20.
  return std::pair<int, uint8_t>(set - 'A', static_cast<uint8_t>(1u << (s[1] - '1')));
}

std::string attribute_list() {
  std::string out;
  for (const ra::attrib::Word& a : ra::attrib::kWords) {
    if (!out.empty()) out += ", ";
    out += a.word;
  }
  return out;
}

// Holds the state between lines. It writes straight into the caller's manifest and keeps views
// into the manifest text, so both must outlive it.
class Parser {
 public:
  explicit Parser(Manifest& manifest) : manifest_(manifest) {}

  // Expects one call per line, in order: the faults come out in line order because of it, and keys
  // belong to the block opened last.
  void line(int number, std::string_view text) {
    line_ = number;
    while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    size_t start = 0;
    while (start < text.size() && is_blank(text[start])) ++start;
    text.remove_prefix(start);
    // A # starts a comment only as the first character after blanks; further on it is part of the
    // value.
    if (text.empty() || text[0] == '#') return;
    size_t end = 0;
    while (end < text.size() && !is_blank(text[end])) ++end;
    std::string_view keyword = text.substr(0, end);
    std::string_view value = text.substr(end);
    while (!value.empty() && is_blank(value[0])) value.remove_prefix(1);

    if (keyword == "group") return group(value);
    if (keyword == "area") return area(value);
    if (keyword == "file") return entry(value);
    if (keyword == "path" || keyword == "level" || keyword == "flags" || keyword == "groups" ||
        keyword == "filebase")
      return area_key(keyword, value);
    if (keyword == "size" || keyword == "date" || keyword == "uploader" || keyword == "downloads" ||
        keyword == "attrib" || keyword == "desc")
      return entry_key(keyword, value);
    error("unknown keyword " + quoted(keyword));
  }

  // Call it once, after the last line: sorting moves the areas, so area_ and entry_ may no longer
  // point at the block they were set to, and the error list is moved out. Duplicate numbers were
  // refused before, so the numbers strictly rise.
  std::vector<ManifestError> finish() {
    auto by_number = [](const auto& a, const auto& b) { return a.number < b.number; };
    std::stable_sort(manifest_.groups.begin(), manifest_.groups.end(), by_number);
    std::stable_sort(manifest_.areas.begin(), manifest_.areas.end(), by_number);
    return std::move(errors_);
  }

 private:
  void error(std::string message) { errors_.push_back({line_, std::move(message)}); }

  /// Checks that `text` fits a field of `capacity` characters.
  bool fits(std::string_view what, std::string_view text, size_t capacity) {
    if (text.size() <= capacity) return true;
    error(std::string(what) + " " + quoted(text) + " is longer than " + std::to_string(capacity) +
          " characters");
    return false;
  }

  /// Returns the number heading a group or area line, checking it is new.
  std::optional<int> block_number(std::string_view kind, std::string_view digits, int max,
                                  std::map<int, int>& seen) {
    if (digits.empty()) {
      error(std::string(kind) + " needs a number");
      return std::nullopt;
    }
    auto n = number(digits, 1, max);
    if (!n) {
      error(std::string(kind) + " number " + quoted(digits) + " is not from 1 to " +
            std::to_string(max));
      return std::nullopt;
    }
    // emplace() leaves an existing entry alone, so a repeat reports the line of the first
    // definition. The number counts as taken even when the line fails on its name.
    auto [it, added] = seen.emplace(static_cast<int>(*n), line_);
    if (!added) {
      error(std::string(kind) + " " + std::to_string(*n) + " is already defined on line " +
            std::to_string(it->second));
      return std::nullopt;
    }
    return static_cast<int>(*n);
  }

  /// Splits "NUMBER rest" into the number and the rest.
  static std::pair<std::string_view, std::string_view> number_and_rest(std::string_view value) {
    size_t end = 0;
    while (end < value.size() && !is_blank(value[end])) ++end;
    std::string_view rest = value.substr(end);
    while (!rest.empty() && is_blank(rest[0])) rest.remove_prefix(1);
    return {value.substr(0, end), rest};
  }

  // Closes the open area, so a "path" after a group line is reported as outside an area.
  void group(std::string_view value) {
    area_ = nullptr;
    entry_ = nullptr;
    auto [digits, name] = number_and_rest(value);
    auto n = block_number("group", digits, kMaxGroup, group_lines_);
    // fits() comes first so that a line with a bad number and a long name reports both.
    if (!fits("group name", name, kNameCapacity) || !n) return;
    manifest_.groups.push_back({*n, std::string(name)});
  }

  void area(std::string_view value) {
    // Without this, keys of the new area would be refused as coming after a file.
    entry_ = nullptr;
    area_keys_.clear();
    auto [digits, name] = number_and_rest(value);
    auto n = block_number("area", digits, kMaxArea, area_lines_);
    bool name_fits = fits("area name", name, kNameCapacity);
    // A faulty area line still opens its block, so that its keys are checked too.
    if (!n || !name_fits) {
      scratch_area_ = Area{};
      area_ = &scratch_area_;
      return;
    }
    manifest_.areas.push_back(Area{});
    // The pointer lasts until the next push_back() on the areas, which is followed at once by
    // setting it again.
    area_ = &manifest_.areas.back();
    area_->number = *n;
    area_->name = std::string(name);
  }

  void entry(std::string_view name) {
    entry_keys_.clear();
    desc_started_ = false;
    if (area_ == nullptr) {
      error("file entry outside an area: an \"area\" line must come first");
      // The scratch entry takes the keys that follow, so one misplaced "file" line does not make
      // each of them a fault too.
      scratch_entry_ = Entry{};
      entry_ = &scratch_entry_;
      return;
    }
    area_->entries.push_back(Entry{});
    entry_ = &area_->entries.back();
    // A bare "file" line is accepted and leaves the name empty.
    if (fits("file name", name, kFileNameCapacity)) entry_->name = std::string(name);
  }

  bool first_time(std::vector<std::string_view>& keys, std::string_view keyword,
                  std::string_view owner) {
    if (std::find(keys.begin(), keys.end(), keyword) != keys.end()) {
      error(quoted(keyword) + " given twice for this " + std::string(owner));
      return false;
    }
    // Recorded before the value is looked at, so a key given first without a value and then again
    // is reported both times.
    keys.push_back(keyword);
    return true;
  }

  bool has_value(std::string_view keyword, std::string_view value) {
    if (!value.empty()) return true;
    error(quoted(keyword) + " needs a value");
    return false;
  }

  void area_key(std::string_view keyword, std::string_view value) {
    if (area_ == nullptr) {
      error(quoted(keyword) + " outside an area: an \"area\" line must come first");
      return;
    }
    if (entry_ != nullptr) {
      error(quoted(keyword) + " belongs to the area and must come before its first \"file\"");
      return;
    }
    if (!first_time(area_keys_, keyword, "area") || !has_value(keyword, value)) return;
    if (keyword == "path") {
      if (fits("area path", value, kNameCapacity)) area_->filepath = std::string(value);
    } else if (keyword == "level") {
      auto n = number(value, 0, 65535);
      if (!n) return error("level " + quoted(value) + " is not a number from 0 to 65535");
      area_->security = static_cast<uint16_t>(*n);
    } else if (keyword == "flags") {
      // "flags none" sets no flag.
      for (std::string_view w : words(value)) {
        if (w == "none") continue;
        auto flag = parse_flag(w);
        if (!flag) return error("flag " + quoted(w) + " is not one of A1 to D8");
        // A4 and A8 together give 0x08 | 0x80 = 0x88 in the first byte.
        area_->flags[flag->first] |= flag->second;
      }
    } else if (keyword == "groups") {
      std::vector<std::string_view> slots = words(value);
      if (slots.empty() || slots.size() > 4)
        return error("\"groups\" takes one to four group numbers (0 leaves a slot empty)");
      // Slots not named keep their zero: "groups 3 1" leaves the last two empty.
      for (size_t i = 0; i < slots.size(); ++i) {
        auto n = number(slots[i], 0, 65535);
        if (!n) return error("group number " + quoted(slots[i]) + " is not from 0 to 65535");
        area_->groups[i] = static_cast<uint16_t>(*n);
      }
    } else {  // filebase
      if (value == "yes") {
        area_->filebase = true;
      } else if (value == "no") {
        area_->filebase = false;
      } else {
        error("\"filebase\" takes yes or no");
      }
    }
  }

  void entry_key(std::string_view keyword, std::string_view value) {
    if (entry_ == nullptr) {
      error(quoted(keyword) + " outside a file entry: a \"file\" line must come first");
      return;
    }
    if (keyword == "desc") {
      // Every "desc" line adds one line to the description.
      if (desc_started_) entry_->description += "\r\n";
      entry_->description.append(value);
      // A flag is needed because an empty first "desc" leaves the text empty: followed by "desc a"
      // it must still give CR LF and then a.
      desc_started_ = true;
      return;
    }
    if (!first_time(entry_keys_, keyword, "file")) return;
    if (!has_value(keyword, value)) return;
    if (keyword == "size") {
      auto n = number(value, INT32_MIN, INT32_MAX);
      if (!n) return error("size " + quoted(value) + " is not a number of bytes");
      entry_->size = static_cast<int32_t>(*n);
    } else if (keyword == "date") {
      auto packed = parse_date(value);
      if (!packed)
        return error("date " + quoted(value) +
                     " is not a date from 1980-01-01 to 2107-12-31 (YYYY-MM-DD, then HH:MM or "
                     "HH:MM:SS if wanted)");
      entry_->filedate = *packed;
    } else if (keyword == "uploader") {
      if (fits("uploader", value, kUploaderCapacity)) entry_->uploader = std::string(value);
    } else if (keyword == "downloads") {
      auto n = number(value, 0, 65535);
      if (!n) return error("downloads " + quoted(value) + " is not a number from 0 to 65535");
      entry_->timesdl = static_cast<uint16_t>(*n);
    } else {  // attrib
      for (std::string_view w : words(value)) {
        if (w == "none") continue;
        const auto& known = ra::attrib::kWords;
        // Words must match in case, unlike the flag letters.
        auto it = std::find_if(known.begin(), known.end(),
                               [w](const ra::attrib::Word& a) { return a.word == w; });
        if (it == known.end())
          return error("attribute " + quoted(w) + " is not one of " + attribute_list());
        entry_->attrib |= it->bit;
      }
    }
  }

  Manifest& manifest_;
  std::vector<ManifestError> errors_;
  int line_ = 0;
  // The block being read: the last area and its last entry (each the back of its vector,
  // or a scratch block after a faulty line).
  Area* area_ = nullptr;
  // Null until a "file" line follows the last group or area line.
  Entry* entry_ = nullptr;
  bool desc_started_ = false;  // whether the current entry has a "desc" line yet
  Area scratch_area_;
  Entry scratch_entry_;
  std::vector<std::string_view> area_keys_;
  std::vector<std::string_view> entry_keys_;
  std::map<int, int> group_lines_;  // number -> line of its definition
  std::map<int, int> area_lines_;
};

// 2000 is a leap year, 2100 is not.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// Returns 64 bits so that -1 stays apart from every 32-bit pattern, dates from 2044 included.
int64_t pack_dos_datetime(int year, int month, int day, int hour, int minute, int second) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes kDays.
  if (year < 1980 || year > 2107 || month < 1 || month > 12 || day < 1) return -1;
  int days = kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0);
  if (day > days || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return -1;
  // Year from 1980 in the top seven bits, then four for the month and five for the day: 1994-03-07
  // is 14 << 9 | 3 << 5 | 7 = 0x1C67.
  uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  // Seconds are stored halved in five bits, so an odd second loses one: 31 reads back as 30.
  uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return static_cast<int64_t>((date << 16) | time);
}

std::vector<ManifestError> parse_manifest(std::string_view text, Manifest& manifest) {
  manifest = Manifest{};
  Parser parser(manifest);
  // A byte-order mark, as some Windows editors write, is not part of the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    parser.line(++number, line);
    // A last line without a newline is still read; text ending in a newline gives no extra empty
    // line.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return parser.finish();
}

}  // namespace fbmkbase
