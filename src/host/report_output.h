#ifndef FBCONVERT_HOST_REPORT_OUTPUT_H_
#define FBCONVERT_HOST_REPORT_OUTPUT_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "host/console.h"
#include "host/io_error.h"
#include "host/staging.h"

namespace host {

/// The conversion report: plain text with the host's own line ends, written to a host
/// file named on the command line, or, for the name "-", held in an unnamed temporary
/// file and written to standard output when the run is over. Either way the text goes
/// to disk as it comes, so the report takes no memory however large the file base.
/// A report file is staged as an output is (see Staging), beside the file named, under a
/// name no other run can pick and held by this process, as no lock of the run covers its
/// folder: another run, or a check, never removes or replaces it. It goes in place with
/// the outputs, after them (staged()), or when no output is put in place, by
/// put_in_place() once the run is over; an interrupt (which removes the staged file)
/// leaves no report cut short and the file named as it was. A device or pipe is written
/// directly.
class ReportOutput {
 public:
  ReportOutput() = default;
  /// Closes a file still open; nothing is reported on this way out.
  ~ReportOutput();
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  /// Creates the staged file of the host file `name`, used as given (a device or pipe is
  /// opened itself), or for "-" an unnamed temporary file; unless `check_only`, first
  /// removes the staged report files of `name` that killed runs left. Returns false, with
  /// `reason` set, when it cannot be made or `name` could not be written or replaced.
  bool open(std::string_view name, bool check_only, std::string& reason);

  /// Writes `text`. Throws IoError (kWrite) when the write fails.
  void put(std::string_view text);

  /// Completes the report: closes the file, or writes out what the temporary file
  /// holds. Throws IoError when a write or the close fails; the file is closed then.
  void complete();

  /// The staged report file, completed, for the outputs' commit to put in place last
  /// (Staging::commit); it holds nothing for standard output, a device or pipe, or a
  /// report that failed.
  Staging* staged();

  /// Puts the completed report file in place of the file named, keeping that file's
  /// permission bits; does nothing for standard output, a device or pipe, a report that
  /// failed (its staged file is removed then), or one the outputs' commit put in place.
  /// Throws IoError (kWrite) when the staged file cannot be put in place: it is removed
  /// then.
  void put_in_place();

  /// Writes the held text to `console`'s standard output and closes the temporary file;
  /// does nothing for a report written to a file. Throws IoError (kRead) when the text
  /// cannot be read back.
  void copy_to(Console& console);

  /// Writes the held text to `out` and closes the temporary file, as copy_to(Console&)
  /// does: a part of a report held until the parts that come before it are written.
  void copy_to(ReportOutput& out);

  /// The name the report was opened under, as given.
  const std::string& name() const { return name_; }

 private:
  [[noreturn]] void fail(IoError::Kind kind, int error);
  // Gives `put` the held text, chunk by chunk, then closes the temporary file.
  template <typename Put>
  void copy_held(Put put);

  std::FILE* file_ = nullptr;
  bool held_ = false;  // a temporary file, for standard output
  std::string name_;
  Staging staged_;  // the report file's staged file, until put in place
};

}  // namespace host

#endif  // FBCONVERT_HOST_REPORT_OUTPUT_H_
