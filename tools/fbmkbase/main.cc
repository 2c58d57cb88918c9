// fbmkbase MANIFEST FOLDER: builds a Remote Access file base from a text manifest.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/fbmkbase/build.h"
#include "tools/fbmkbase/manifest.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: fbmkbase MANIFEST FOLDER\n"
    "Builds a Remote Access 2.x file base from the text manifest MANIFEST into FOLDER\n"
    "(created when missing): config.ra, files.ra, FGROUPS.RA, filebase/hdr/fdbN.hdr and\n"
    "filebase/txt/fdbN.txt. The manifest format is described in fbmkbase(1):\n"
    "man fbmkbase.\n"
    "\n"
    "Exit status: 0 when the installation was written; 1 when the manifest has faults\n"
    "(each reported as MANIFEST:LINE: message, and then nothing is written) or a file\n"
    "could not be written; 2 on wrong usage.\n"
    "\n"
    "Options: -h, --help  show this help; --version  show the version.\n";

/// Writes `text`, a help or version answer, to standard output; returns the exit status:
/// 0, or 1 after a diagnostic when the text could not be written (a full disk, say).
int answer(std::string_view text) {
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "fbmkbase: standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
  return 1;
}

bool read_whole(const char* path, std::string& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
  bool ok = !std::ferror(f);
  int saved = errno;
  std::fclose(f);
  errno = saved;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") return answer(kUsage);
    if (arg == "--version") return answer(std::string("fbmkbase ") + FBCONVERT_VERSION + "\n");
  }
  if (argc != 3) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return 2;
  }
  const char* manifest_path = argv[1];
  std::string text;
  if (!read_whole(manifest_path, text)) {
    std::fprintf(stderr, "fbmkbase: %s: %s\n", manifest_path, std::strerror(errno));
    return 1;
  }
  fbmkbase::Manifest manifest;
  std::vector<fbmkbase::ManifestError> errors = fbmkbase::parse_manifest(text, manifest);
  if (!errors.empty()) {
    for (const fbmkbase::ManifestError& e : errors)
      std::fprintf(stderr, "%s:%d: %s\n", manifest_path, e.line, e.message.c_str());
    return 1;
  }
  fbmkbase::BuildError error;
  if (!fbmkbase::build_installation(manifest, argv[2], error)) {
    std::fprintf(stderr, "fbmkbase: %s: %s\n", error.path.c_str(), error.reason.c_str());
    return 1;
  }
  return 0;
}
