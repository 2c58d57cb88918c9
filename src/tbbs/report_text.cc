#include "tbbs/report_text.h"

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

void ReportText::end_line() {
  line_ += '\n';
  out_.put(line_);
  line_.clear();
}

void ReportText::count_line(std::string_view indent, std::string_view label, int64_t count,
                            const ReasonCounts* reasons) {
  line_ += indent;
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
  end_line();
}

void ReportText::tally_lines(const EntryTally& tally, std::string_view indent) {
  std::string deeper(indent);
  deeper += "  ";
  count_line(indent, "entries read", tally.read);
  count_line(deeper, "listed", tally.listed);
  count_line(deeper, "indexed only", sum(tally.indexed_only), &tally.indexed_only);
  count_line(deeper, "comment lines", sum(tally.comment), &tally.comment);
  count_line(deeper, "not carried over", sum(tally.dropped), &tally.dropped);
}

void ReportText::total_lines(std::span<const TotalLine> totals) {
  for (const TotalLine& total : totals) {
    if (total.only_when_any && total.count == 0) continue;
    count_line("  ", total.label, total.count);
  }
}

}  // namespace tbbs
