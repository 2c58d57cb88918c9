// The sequential I/O floor of a conversion: what reading every input once and writing the
// output's bytes once costs, with no work between the two.
//
//   fbbench-floor [--no-sync] OUTPUT BYTES FOLDER...
//
// Reads every regular file below each FOLDER once, through one reused buffer, then writes
// BYTES bytes (the total size of a run's outputs) into OUTPUT, a new file, and fsyncs it;
// with --no-sync the file is left in the page cache, as a run that did not wait for the
// disk would leave its outputs. The bytes written are the last ones read: what a file
// holds does not change what writing it costs.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr size_t kBuffer = 256 * 1024;  // as big as a run's output buffers

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fbbench-floor: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void read_all(const std::string& path, std::vector<char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0 && errno != EINTR) fail(path);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  bool sync = true;
  if (arg < argc && std::string_view(argv[arg]) == "--no-sync") {
    sync = false;
    ++arg;
  }
  if (argc - arg < 3) {
    std::fprintf(stderr, "usage: fbbench-floor [--no-sync] OUTPUT BYTES FOLDER...\n");
    return 2;
  }
  const char* output = argv[arg++];
  unsigned long long left = std::strtoull(argv[arg++], nullptr, 10);
  std::vector<char> buffer(kBuffer);
  for (; arg < argc; ++arg) {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(argv[arg], ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->is_regular_file(ec)) read_all(it->path().string(), buffer);
    }
    if (ec) {
      errno = ec.value();
      fail(argv[arg]);
    }
  }
  const int fd = ::open(output, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) fail(output);
  while (left > 0) {
    const size_t n = left < buffer.size() ? static_cast<size_t>(left) : buffer.size();
    const ssize_t put = ::write(fd, buffer.data(), n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail(output);
    left -= static_cast<size_t>(put);
  }
  if (sync && ::fsync(fd) != 0) fail(output);
  if (::close(fd) != 0) fail(output);
  return 0;
}
