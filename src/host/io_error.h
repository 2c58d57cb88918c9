#ifndef FBCONVERT_HOST_IO_ERROR_H_
#define FBCONVERT_HOST_IO_ERROR_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace host {

/// A failure on a file that is already open: a read error on an input, or a failed
/// write or close of an output (a full disk). Thrown by InputFile and TextOutput.
struct IoError : std::runtime_error {
  enum class Kind { kRead, kWrite };

  IoError(Kind kind, std::string dos_name, std::string host_path, std::string reason)
      : std::runtime_error(host_path + ": " + reason),
        kind(kind),
        dos_name(std::move(dos_name)),
        host_path(std::move(host_path)),
        reason(std::move(reason)) {}

  Kind kind;
  std::string dos_name;   ///< The file as the program names it, e.g. c:\tbbs\files\7.dir.
  std::string host_path;  ///< The file on the host, e.g. /mnt/c/tbbs/files/7.DIR.
  std::string reason;     ///< The system's reason, e.g. "No space left on device".
};

/// The outcome of opening or creating a file.
struct OpenResult {
  bool ok = false;
  std::string_view host_path;  ///< The host path tried; valid until the next open.
  std::string reason;          ///< The system's reason when `ok` is false.
};

/// Returns the system's text for the error number `error`.
std::string error_text(int error);

}  // namespace host

#endif  // FBCONVERT_HOST_IO_ERROR_H_
