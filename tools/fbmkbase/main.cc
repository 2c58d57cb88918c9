// fbmkbase MANIFEST FOLDER: builds a Remote Access file base from a text manifest.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/fbmkbase/build.h"
#include "tools/fbmkbase/manifest.h"
#include "tools/fbmkbase/system_words.h"

namespace {

/// Returns the help: the usage, what is built, and the exit statuses.
std::string usage() {
  std::string base = "filebase/hdr/fdbN.hdr and filebase/txt/fdbN.txt";
  std::replace(base.begin(), base.end(), '/', fbmkbase::kFolderSeparator);
  return "Usage: fbmkbase MANIFEST FOLDER\n"
         "Builds a Remote Access 2.x file base from the text manifest MANIFEST into FOLDER\n"
         "(created when missing): config.ra, files.ra, FGROUPS.RA and, for each area,\n" +
         base + ".\n" + std::string(fbmkbase::kManualReference) +
         "\n"
         "Exit status:\n"
         "  0  the file base was written\n"
         "  1  the manifest has faults (each reported as MANIFEST:LINE: message, and then\n"
         "     nothing is written), or a file could not be written\n"
         "  2  wrong usage\n"
         "\n"
         "Options: -h, --help  show this help; --version  show the version.\n";
}

/// Reports wrong usage, `why`, in one line on standard error; returns the exit status.
int usage_error(const std::string& why) {
  std::fprintf(stderr, "fbmkbase: %s; usage: fbmkbase MANIFEST FOLDER (--help for more)\n",
               why.c_str());
  return 2;
}

/// Returns "1 `one`" or "N `many`".
std::string count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// Writes `text`, a help or version answer or what was built, to standard output; returns the exit
/// status: 0, or 1 after a diagnostic when the text could not be written (a full disk, say).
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
  // The first help or version request decides; an option not known is wrong usage.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return answer(usage());
    if (arg == "--version") return answer(std::string("fbmkbase ") + FBCONVERT_VERSION + "\n");
    if (arg.size() > 1 && arg[0] == '-')
      return usage_error("unrecognized option '" + std::string(arg) + "'");
  }
  if (argc < 3) return usage_error(argc == 1 ? "no manifest and folder given" : "no folder given");
  if (argc > 3) return usage_error(std::to_string(argc - 1) + " arguments given, not 2");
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
  size_t entries = 0;
  size_t with_files = 0;
  for (const fbmkbase::Area& area : manifest.areas) {
    entries += area.entries.size();
    with_files += area.filebase ? 1 : 0;
  }
  return answer("Built " + count(manifest.areas.size(), "area", "areas") + " (" +
                std::to_string(with_files) + " with a file base), " +
                count(entries, "file entry", "file entries") + " and " +
                count(manifest.groups.size(), "group", "groups") + " in " + argv[2] + "\n");
}
