#ifndef FBCONVERT_TBBS_REPORT_TEXT_H_
#define FBCONVERT_TBBS_REPORT_TEXT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/report_output.h"
#include "tbbs/area_files.h"

namespace tbbs {

/// Entries counted by reason.
using ReasonCounts = std::array<int64_t, kReasons>;

/// The entries of one area, or of the run, counted by what became of them.
struct EntryTally {
  int64_t read = 0;             ///< complete header records
  int64_t listed = 0;           ///< given an entry line
  ReasonCounts indexed_only{};  ///< in allfiles.txt only: locked, or size 0 or less
  ReasonCounts comment{};       ///< written as a comment line
  ReasonCounts dropped{};       ///< carried over nowhere
};

/// Adds `tally` to `total`.
void add_to(EntryTally& total, const EntryTally& tally);

/// A count of the report's totals: its label, and whether it is left out while 0.
struct TotalLine {
  std::string_view label;
  int64_t count = 0;
  bool only_when_any = false;
};

/// The report's text: each line built in one reused buffer, then written to the report
/// file as UTF-8. The report's own words are ASCII; names from the file base are
/// converted from code page 437 and names from the host as host text, so that the report
/// stays UTF-8 and each name one line. Every call that writes may throw host::IoError.
class ReportText {
 public:
  explicit ReportText(host::ReportOutput& out) : out_(out) {}

  /// Adds the report's own words `text` to the line.
  ReportText& operator<<(std::string_view text) {
    line_ += text;
    return *this;
  }
  ReportText& operator<<(char c) {
    line_ += c;
    return *this;
  }
  /// Adds `value` in decimal.
  ReportText& decimal(int64_t value);
  /// Adds `text`, code page 437 from the file base.
  ReportText& cp437(std::string_view text);
  /// Adds `text`, a name or message of the host.
  ReportText& host_text(std::string_view text);

  /// Returns whether nothing was added since the last line was written.
  bool line_empty() const { return line_.empty(); }
  /// Writes the line built, empty for a blank line, and starts the next.
  void end_line();

  /// Writes `indent`, "label: count", then, when `reasons` is given and the count is
  /// not 0, the counts by reason that are not 0.
  void count_line(std::string_view indent, std::string_view label, int64_t count,
                  const ReasonCounts* reasons = nullptr);
  /// Writes the five lines of `tally`, the entries read and what became of them.
  void tally_lines(const EntryTally& tally, std::string_view indent);
  /// Writes each line of `totals`, but those left out while 0 that are.
  void total_lines(std::span<const TotalLine> totals);

  /// Completes the report file.
  void complete() { out_.complete(); }

  /// The words of `reason`.
  static std::string_view words(Reason reason);

 private:
  host::ReportOutput& out_;
  std::string line_;  // the line being built, reused
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_REPORT_TEXT_H_
