#ifndef FBCONVERT_TBBS_FATAL_H_
#define FBCONVERT_TBBS_FATAL_H_

#include <string>

#include "host/io_error.h"

namespace tbbs {

/// A condition that ends the run. Thrown by the phases and caught by the run, which
/// prints `message` on standard output, then "fbconvert: host_path: reason" on standard
/// error, and ends with exit status 1.
struct Fatal {
  std::string message;    ///< the console message, with its line end
  std::string host_path;  ///< the host path tried
  std::string reason;     ///< the system's reason
};

/// Throws the Fatal `message` for the failed open `result`.
[[noreturn]] inline void fail(std::string message, const host::OpenResult& result) {
  throw Fatal{std::move(message), std::string(result.host_path), result.reason};
}

}  // namespace tbbs

#endif  // FBCONVERT_TBBS_FATAL_H_
