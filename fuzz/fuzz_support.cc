/*
 * Gives a fuzz target its own temporary folder, fills it with files and deletes it; failing to
 * create or write aborts the process, while a failed removal is ignored.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fuzz_support {

std::string make_temp_folder(const char* tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/fbconvert-" + tag + "-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  std::error_code ec;
  // Resolves symbolic links, since the conversion fuzzer compares this path with getcwd's result.
  std::filesystem::path canonical = std::filesystem::canonical(buffer.data(), ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", buffer.data(), ec.message().c_str());
    std::abort();
  }
  return canonical.string();
}

void remove_tree(const std::string& path) {
  // With an error code remove_all reports failure without throwing a filesystem error, which
  // matters in an atexit handler.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void write_bytes(const std::string& path, const void* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // Size 0 leaves an empty file without reading data; fclose is checked because buffered bytes may
  // fail only when flushed.
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

}  // namespace fuzz_support
