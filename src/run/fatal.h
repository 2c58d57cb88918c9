#ifndef FBCONVERT_RUN_FATAL_H_
#define FBCONVERT_RUN_FATAL_H_

#include <string>

#include "host/io_error.h"

namespace run {

/// A condition that ends the run. Thrown by the phases and caught by the run, which
/// prints `message` on standard output, then "fbconvert: host_path: reason" on standard
/// error, and ends with exit status 1. Output files open at that moment are flushed and
/// closed as the stack unwinds, so every byte written before stays in them.
struct Fatal {
  std::string message;    ///< the console message, with its line end
  std::string host_path;  ///< the host path tried
  std::string reason;     ///< the system's reason
};

/// Throws the Fatal `message` for the failed open `result`.
[[noreturn]] inline void fail(std::string message, const host::OpenResult& result) {
  throw Fatal{std::move(message), std::string(result.host_path), result.reason};
}

}  // namespace run

#endif  // FBCONVERT_RUN_FATAL_H_
