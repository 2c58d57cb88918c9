#ifndef FBCONVERT_FUZZ_FUZZ_SUPPORT_H_
#define FBCONVERT_FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <cstdlib>
#include <string>

// Helpers shared by the fuzz targets.

namespace fuzz_support {

/// Ends the process with a report when an invariant does not hold, so libFuzzer keeps
/// the input as a crash. Works in every build type (unlike assert).
[[noreturn]] inline void violated(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant violated: %s\n", file, line, what);
  std::abort();
}

/// Returns a fresh folder of this process under the system's temporary folder (TMPDIR or
/// /tmp), as a canonical path. Ends the process when none can be made.
std::string make_temp_folder(const char* tag);

/// Removes `path` with its contents; errors are ignored.
void remove_tree(const std::string& path);

/// Writes `size` bytes at `data` to `path`, creating or truncating it.
void write_bytes(const std::string& path, const void* data, size_t size);

}  // namespace fuzz_support

#define FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::fuzz_support::violated(#cond, __FILE__, __LINE__))

#endif  // FBCONVERT_FUZZ_FUZZ_SUPPORT_H_
