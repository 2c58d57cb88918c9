/*
 * Report lines are built piece by piece in `line_`: the text, number and area appenders add to it
 * and return the object, so calls can be chained. `end_line()` then writes the line to the held or
 * the final output, as `holding_` says, while `take_line()` hands it to the caller unwritten. The
 * tally functions use the same buffer to turn counts of entries, split by reason, into text.
 * Whatever is appended stays in `line_` until one of those two calls empties it, so a line must be
 * finished before another is begun.
 */
#include "tbbs/report_text.h"

#include <utility>
#include <vector>

#include "host/host_text.h"
#include "ra/decimal.h"
#include "ra/records.h"
#include "tbbs/cp437.h"

namespace tbbs {
namespace {

// The words of the reasons, in their order: the attributes by their words.
constexpr std::array<std::string_view, kReasons> kReasonWords = {
    ra::attrib::word(ra::attrib::kDeleted),
    ra::attrib::word(ra::attrib::kUnlisted),
    ra::attrib::word(ra::attrib::kNotAvailable),
    ra::attrib::word(ra::attrib::kOffline),
    ra::attrib::word(ra::attrib::kLocked),
    "size 0 or less",
    "nameless"};

int64_t sum(const ReasonCounts& counts) {
  int64_t total = 0;
  for (int64_t n : counts) total += n;
  return total;
}

void add_to(ReasonCounts& total, const ReasonCounts& counts) {
  for (size_t i = 0; i < kReasons; ++i) total[i] += counts[i];
}

}  // namespace

void add_to(EntryTally& total, const EntryTally& tally) {
  total.read += tally.read;
  total.listed += tally.listed;
  add_to(total.indexed_only, tally.indexed_only);
  add_to(total.comment, tally.comment);
  add_to(total.dropped, tally.dropped);
}

// The value of `reason` is the index, unchecked, so the table's order must follow that of Reason.
std::string_view ReportText::words(Reason reason) {
  return kReasonWords[static_cast<size_t>(reason)];
}

ReportText& ReportText::decimal(int64_t value) {
  ra::append_decimal(line_, value);
  return *this;
}

ReportText& ReportText::cp437(std::string_view text) {
  append_cp437_as_utf8(line_, text);
  return *this;
}

ReportText& ReportText::host_text(std::string_view text) {
  host::append_host_text_as_utf8(line_, text);
  return *this;
}

ReportText& ReportText::areas(std::span<const int16_t> areas) {
  line_ += areas.size() == 1 ? "area " : "areas ";
  // Runs of three or more numbers in a row as "5 to 9"; the last item after "and".
  std::vector<std::pair<int16_t, int16_t>> items;
  for (size_t i = 0; i < areas.size();) {
    size_t j = i;
    while (j + 1 < areas.size() && areas[j + 1] == areas[j] + 1) ++j;
    // A run of two is split: for 1, 2, 3, 5, 6 the items are 1 to 3, 5 and 6, giving "areas 1 to
    // 3, 5 and 6".
    if (j < i + 2) j = i;
    items.emplace_back(areas[i], areas[j]);
    i = j + 1;
  }
  for (size_t k = 0; k < items.size(); ++k) {
    if (k > 0) line_ += k + 1 == items.size() ? " and " : ", ";
    decimal(items[k].first);
    if (items[k].second != items[k].first) {
      line_ += " to ";
      decimal(items[k].second);
    }
  }
  return *this;
}

void ReportText::end_line() {
  line_ += '\n';
  (holding_ ? held_ : out_).put(line_);
  line_.clear();
}

// The swap leaves `line_` empty for the next line; the text returned has no line end.
std::string ReportText::take_line() {
  std::string line;
  line.swap(line_);
  return line;
}

// With `reasons`, `count` must be their sum: the first reason that is not 0 opens the bracket,
// which is closed for any count but 0. Counts of 2 and 1 give "indexed only: 3 (size 0 or less 2,
// nameless 1)".
void ReportText::add_count(std::string_view label, int64_t count, const ReasonCounts* reasons) {
  line_ += label;
  line_ += ": ";
  decimal(count);
  if (reasons != nullptr && count != 0) {
    std::string_view sep = " (";
    for (size_t i = 0; i < kReasons; ++i) {
      if ((*reasons)[i] == 0) continue;
      line_ += sep;
      line_ += kReasonWords[i];
      line_ += ' ';
      decimal((*reasons)[i]);
      sep = ", ";
    }
    line_ += ')';
  }
}

void ReportText::count_line(std::string_view indent, std::string_view label, int64_t count,
                            const ReasonCounts* reasons) {
  line_ += indent;
  add_count(label, count, reasons);
  end_line();
}

// The entries read are told even when 0; the parts, indented two spaces deeper, only when they are
// not.
void ReportText::tally_lines(const EntryTally& tally, std::string_view indent) {
  std::string deeper(indent);
  deeper += "  ";
  count_line(indent, "entries read", tally.read);
  if (tally.listed != 0) count_line(deeper, "listed", tally.listed);
  if (const int64_t n = sum(tally.indexed_only)) {
    count_line(deeper, "indexed only", n, &tally.indexed_only);
  }
  if (const int64_t n = sum(tally.comment)) count_line(deeper, "comment lines", n, &tally.comment);
  if (const int64_t n = sum(tally.dropped)) {
    count_line(deeper, "not carried over", n, &tally.dropped);
  }
}

// Puts the same counts on the current line, parted by "; ", and leaves ending it to the caller.
void ReportText::add_tally(const EntryTally& tally) {
  add_count("entries read", tally.read, nullptr);
  const auto part = [&](std::string_view label, int64_t count, const ReasonCounts* reasons) {
    if (count == 0) return;
    line_ += "; ";
    add_count(label, count, reasons);
  };
  part("listed", tally.listed, nullptr);
  part("indexed only", sum(tally.indexed_only), &tally.indexed_only);
  part("comment lines", sum(tally.comment), &tally.comment);
  part("not carried over", sum(tally.dropped), &tally.dropped);
}

// Keeps the order of `totals`; when all are 0, nothing is written.
void ReportText::total_lines(std::span<const TotalLine> totals) {
  for (const TotalLine& total : totals) {
    if (total.count != 0) count_line("  ", total.label, total.count);
  }
}

}  // namespace tbbs
