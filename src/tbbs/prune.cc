#include "tbbs/prune.h"

#include <algorithm>
#include <cstring>

#include "host/input_file.h"
#include "host/io_error.h"
#include "tbbs/file_names.h"

namespace tbbs {
namespace {

// Bytes of a line that tell whether it is an area line of the run's own: the listing's
// name and the space after it, C:\TBBS\FILES\1000.DIR and a space at the longest.
constexpr size_t kHead = 32;

// Writes `n` bytes to `out` as they stand, without the LF rule.
void put_raw(host::TextOutput& out, const char* data, size_t n) {
  constexpr size_t kPiece = 1024;  // well within an output's buffer
  while (n > 0) {
    const size_t piece = std::min(n, kPiece);
    char* at = out.reserve(piece);
    std::memcpy(at, data, piece);
    out.finish_reserved(at + piece);
    data += piece;
    n -= piece;
  }
}

}  // namespace

int64_t sift_group_list(host::Disk& disk, std::string_view dos_path, std::string_view filebasepath,
                        host::TextOutput* kept) {
  host::InputFile list;
  const host::OpenResult opened = disk.open_old_output(dos_path, list);
  if (!opened.ok) {
    if (kept == nullptr || opened.missing) return 0;
    throw host::IoError(host::IoError::Kind::kRead, std::string(dos_path), opened.host_path,
                        opened.reason);
  }
  std::string header;  // a header file's path, reused from line to line
  // Whether area `an` is one this run converts.
  const auto converted = [&](int64_t an) {
    header_path(header, filebasepath, an);
    return disk.exists(header);
  };
  int64_t counted = 0;
  std::string head;   // the line's first bytes, until it is told whose it is
  bool told = false;  // whether the line is told
  bool keep = true;   // for a told line: whether it stays
  const auto tell = [&] {
    told = true;
    // An area line of an area this run converts is one it adds again. One of an area it
    // does not convert names a listing the same pruning run removes: it goes too, so
    // that the list holds what a first run's would.
    const int64_t an = parse_area_line(head);
    keep = an == 0;
    if (an > 0 && converted(an)) ++counted;
    if (keep && kept != nullptr) put_raw(*kept, head.data(), head.size());
  };
  try {
    for (;;) {
      const unsigned char* data = nullptr;
      const size_t got = list.peek(data, 64 * 1024);
      if (got == 0) break;
      const char* p = reinterpret_cast<const char*>(data);
      const char* const end = p + got;
      while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* stop = nl != nullptr ? nl + 1 : end;
        if (!told) {
          const size_t take =
              std::min(static_cast<size_t>(stop - p), kHead - std::min(kHead, head.size()));
          head.append(p, take);
          p += take;
          if (nl != nullptr && p == stop) {
            head.pop_back();  // the line end is no part of what tells it
            tell();
            if (keep && kept != nullptr) put_raw(*kept, "\n", 1);
          } else if (head.size() >= kHead || head.find(' ') != std::string::npos) {
            tell();
          }
        }
        if (told && p < stop && keep && kept != nullptr) put_raw(*kept, p, stop - p);
        p = stop;
        if (nl != nullptr) {
          head.clear();
          told = false;
        }
      }
      list.skip(got);
    }
    // A last line without its line end gets one, so that the lines the run adds after it
    // stay lines of their own.
    if (!told && !head.empty()) tell();
    if (!head.empty() && keep && kept != nullptr) put_raw(*kept, "\r\n", 2);
  } catch (const host::IoError&) {
    if (kept != nullptr) throw;
    return 0;
  }
  list.close();
  return counted;
}

std::vector<std::string> stale_outputs(host::Disk& disk, const Conversion& run) {
  std::vector<std::string> stale;
  const std::vector<std::string> names = disk.names_in(kOutputFolder);
  // A folder read only in part would leave stale outputs standing, unsaid.
  if (const host::SystemError failed = disk.listing_error(kOutputFolder)) {
    throw host::IoError(host::IoError::Kind::kRead, std::string(kOutputFolder),
                        disk.resolve(kOutputFolder), failed.text());
  }
  for (const std::string& name : names) {
    const int64_t an = parse_listing_name(name);
    const int64_t grp = an < 0 ? parse_group_list_name(name) : -1;
    const bool listing = an > 0 && !run.converted[static_cast<size_t>(an)];
    const bool group_list = grp >= 0 && !run.writes_group_list(grp);
    if (!listing && !group_list) continue;
    stale.push_back(std::string(kOutputFolder) + '\\' + name);
  }
  return stale;
}

}  // namespace tbbs
