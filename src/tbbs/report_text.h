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

/// A count of the report's totals and its label.
struct TotalLine {
  std::string_view label;
  int64_t count = 0;
};

/// The report's text: each line built in one reused buffer, then written to the report
/// file as UTF-8, or to the held part of it: the areas, which the report gives after its
/// summary, are held in a temporary file until the summary is written, so that the
/// report takes no memory however many areas there are. The report's own words are
/// ASCII; names from the file base are converted from code page 437 and names from the
/// host as host text, so that the report stays UTF-8 and each name one line. Every call
/// that writes may throw host::IoError.
class ReportText {
 public:
  /// Writes to `out`, and holds the areas in `held`, opened as a temporary file.
  ReportText(host::ReportOutput& out, host::ReportOutput& held) : out_(out), held_(held) {}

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
  /// Adds the area numbers `areas`, ascending, as "area 3", "areas 3 and 5" or
  /// "areas 1, 3 and 5 to 9".
  ReportText& areas(std::span<const int16_t> areas);

  /// Returns whether nothing was added since the last line was written.
  bool line_empty() const { return line_.empty(); }
  /// Writes the line built, empty for a blank line, and starts the next: to the held
  /// areas while hold() is on, else to the report.
  void end_line();
  /// Returns the line built, without writing it, and starts the next.
  std::string take_line();
  /// Sends the lines that follow to the held areas (`on`) or to the report.
  void hold(bool on) { holding_ = on; }
  /// Writes the held areas into the report.
  void put_held() { held_.copy_to(out_); }

  /// Writes `indent`, "label: count", then, when `reasons` is given and the count is
  /// not 0, the counts by reason that are not 0.
  void count_line(std::string_view indent, std::string_view label, int64_t count,
                  const ReasonCounts* reasons = nullptr);
  /// Writes the lines of `tally`, the entries read and what became of them, but those of
  /// the kinds that are 0.
  void tally_lines(const EntryTally& tally, std::string_view indent);
  /// Adds the counts of `tally` to the line, "entries read: 7; listed: 4; ...", but those
  /// of the kinds that are 0.
  void add_tally(const EntryTally& tally);
  /// Writes each line of `totals` that is not 0.
  void total_lines(std::span<const TotalLine> totals);

  /// Completes the report file.
  void complete() { out_.complete(); }

  /// The words of `reason`.
  static std::string_view words(Reason reason);

 private:
  void add_count(std::string_view label, int64_t count, const ReasonCounts* reasons);

  host::ReportOutput& out_;
  host::ReportOutput& held_;
  bool holding_ = false;
  std::string line_;  // the line being built, reused
};

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_REPORT_TEXT_H_
