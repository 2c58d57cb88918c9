// The test build's seam: defines every function of host/seam.h, so that the host
// library's own (which does nothing) is never linked beside it. See testing/seam.h.

#include "testing/seam.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

namespace testing_support {
namespace {

using host::seam::Call;
using host::seam::Point;

// The words that may stand before the colon in FBCONVERT_TEST_FAIL, compared whole and in exact
// case. A Call without a row here could be made to fail only through fail_call().
constexpr std::pair<std::string_view, Call> kCallWords[] = {
    {"link", Call::kLinkAside}, {"copy", Call::kCopyAside},         {"rename", Call::kPutInPlace},
    {"sync", Call::kSyncFiles}, {"sync-folder", Call::kSyncFolder}, {"list", Call::kListFolder},
    {"undo", Call::kPutBack},   {"thread", Call::kStartThread},     {"remove", Call::kRemoveStaged},
};

struct Failing {
  Call call;
  std::string name;
};

// The mutex guards all three lists, since threads may put calls to the seam at the same time. Take
// it before touching a list; read_failing alone goes without, as it runs before the State is
// shared.
struct State {
  std::mutex mutex;
  std::vector<Failing> failing;
  std::vector<SeamCall> calls;
  std::vector<std::pair<Point, std::function<void()>>> at_points;
};

// Reads FBCONVERT_TEST_FAIL into `failing`: CALL:NAME items separated by commas; an item
// not understood ends the process, so that a test never passes for a setting ignored.
void read_failing(std::vector<Failing>& failing) {
  const char* setting = std::getenv(kFailVariable);
  if (setting == nullptr) return;
  std::string_view rest = setting;
  while (!rest.empty()) {
    // Without a comma left, substr takes the whole rest: "link:a,sync:*" gives "link:a", then
    // "sync:*". An empty item between two commas has no colon and so ends the process.
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t colon = item.find(':');
    bool known = false;
    for (const auto& [word, call] : kCallWords) {
      if (colon == std::string_view::npos || item.substr(0, colon) != word) continue;
      failing.push_back({call, std::string(item.substr(colon + 1))});
      known = true;
    }
    if (!known) {
      std::fprintf(stderr, "%s: not understood: %.*s\n", kFailVariable,
                   static_cast<int>(item.size()), item.data());
      std::abort();
    }
  }
}

State& state() {
  // The initializer runs once, on first use, even when threads race to it, so later changes to
  // FBCONVERT_TEST_FAIL have no effect. The State is never deleted and so outlives static
  // destructors that might still reach the seam.
  static State* const made = [] {
    auto* s = new State;
    read_failing(s->failing);
    return s;
  }();
  return *made;
}

constexpr std::pair<std::string_view, Point> kPointWords[] = {
    {"area", Point::kAreaStarted},        {"thread", Point::kThreadStarted},
    {"entries", Point::kEntriesStarted},  {"report", Point::kReportOutputs},
    {"sync", Point::kBeforeSync},         {"second", Point::kSecondNameMade},
    {"aside", Point::kBeforeFirstRename}, {"rename", Point::kAfterFirstRename},
    {"undo", Point::kBeforeUndo},
};

// Throws std::bad_alloc, as an allocation that fails, when the run reaches `point` for
// the time FBCONVERT_TEST_OUT_OF_MEMORY names; a setting not understood ends the process.
void run_out_of_memory_at(Point point) {
  static const char* const setting = std::getenv(kOutOfMemoryVariable);
  if (setting == nullptr) return;
  const std::string_view named = setting;
  // "sync:3" gives the word "sync" and nth 3, read from just past the colon; plain "sync" leaves
  // nth at 1.
  const std::string_view word = named.substr(0, named.find(':'));
  long nth = 1;
  if (word.size() < named.size()) nth = std::strtol(setting + word.size() + 1, nullptr, 10);
  for (const auto& [name, at] : kPointWords) {
    if (name != word) continue;
    static std::atomic<long> reached{0};
    // The point is tested first, so arrivals at other points are not counted. The count is atomic
    // because points can be reached on several threads, and exactly one arrival sees the value
    // nth; later ones pass.
    if (at == point && ++reached == nth) throw std::bad_alloc();
    return;
  }
  std::fprintf(stderr, "%s: not understood: %s\n", kOutOfMemoryVariable, setting);
  std::abort();
}

// Gives the folder FBCONVERT_TEST_REPLACE_FOLDER names another name, FOLDER.moved, and
// makes a new one in its place, the Nth time the run reaches `point`; a setting not
// understood, or a folder that cannot be replaced, ends the process.
void replace_folder_at(Point point) {
  static const char* const setting = std::getenv(kReplaceFolderVariable);
  if (setting == nullptr) return;
  const std::string_view named = setting;
  const size_t colon = named.find(':');
  // In "rename:2:/tmp/out" the colons are at 6 and 8, and the folder starts at 9. Only the first
  // two colons split, so a folder such as C:\out keeps its own.
  const size_t second = colon == std::string_view::npos ? colon : named.find(':', colon + 1);
  for (const auto& [name, at] : kPointWords) {
    if (second == std::string_view::npos || name != named.substr(0, colon)) continue;
    static std::atomic<long> reached{0};
    // strtol stops at the second colon, so the count needs no copy of its own.
    if (at != point || ++reached != std::strtol(setting + colon + 1, nullptr, 10)) return;
    const std::filesystem::path folder(std::string(named.substr(second + 1)));
    std::error_code error;
    std::filesystem::rename(folder, folder.string() + ".moved", error);
    if (!error) std::filesystem::create_directory(folder, error);
    if (!error) return;
    std::fprintf(stderr, "%s: %s\n", kReplaceFolderVariable, error.message().c_str());
    std::abort();
  }
  std::fprintf(stderr, "%s: not understood: %s\n", kReplaceFolderVariable, setting);
  std::abort();
}

// Returns the last component of the host path `path`.
std::string_view file_name(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

host::SystemError seam_failure(Call call) {
  switch (call) {
    case Call::kLinkAside:
      return host::SystemError::c_library(EMLINK);
    case Call::kCopyAside:
      return host::SystemError::c_library(ENOSPC);
    case Call::kPutInPlace:
    case Call::kPutBack:
    case Call::kListFolder:
      return host::SystemError::c_library(EACCES);
    case Call::kSyncFiles:
    case Call::kSyncFolder:
      return host::SystemError::c_library(EIO);
    case Call::kStartThread:
      return host::SystemError::c_library(EAGAIN);
    case Call::kRemoveStaged:
      return host::SystemError::c_library(EROFS);
  }
  // Reached only by a value that is none of the enumerators above; leaving out a default case lets
  // a compiler warn when a new Call has no error here.
  return host::SystemError::c_library(EIO);
}

void fail_call(Call call, const std::string& name) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failing.push_back({call, name});
}

// Returns a copy made under the lock, so a test can walk it while other threads go on adding
// calls.
std::vector<SeamCall> seam_calls() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls;
}

size_t seam_calls(Call call) {
  size_t n = 0;
  for (const SeamCall& c : seam_calls()) n += c.call == call;
  return n;
}

// Actions for one point run in the order they were added, and again at every later arrival.
void at_point(Point point, std::function<void()> then) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.at_points.emplace_back(point, std::move(then));
}

// This also drops the failures read from FBCONVERT_TEST_FAIL, which are not read again. The
// arrival counts of the out-of-memory and replace-folder settings are kept.
void clear_seam() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failing.clear();
  s.calls.clear();
  s.at_points.clear();
}

}  // namespace testing_support

namespace host::seam {

// The call is recorded before the failures are looked up, which is why seam_calls() holds failed
// calls too. The path must not be null, as a string is built from it.
SystemError before(Call call, const char* path) {
  testing_support::State& s = testing_support::state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.push_back({call, path});
  for (const testing_support::Failing& f : s.failing) {
    // Only the last component counts: the name "a.txt" matches both /x/a.txt and /y/a.txt. An
    // entry stays in the list after it matches, so each later matching call fails as well.
    if (f.call == call && (f.name == "*" || f.name == testing_support::file_name(path))) {
      return testing_support::seam_failure(call);
    }
  }
  return SystemError();
}

void reached(Point point) {
  // The actions are copied out under the lock and run after it is released. An action may call
  // fail_call() or clear_seam(), which take the same non-recursive mutex and would otherwise
  // deadlock.
  std::vector<std::function<void()>> then;
  {
    testing_support::State& s = testing_support::state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const auto& [at, what] : s.at_points) {
      if (at == point) then.push_back(what);
    }
  }
  for (const std::function<void()>& what : then) what();
  // A std::bad_alloc thrown here leaves at once, so at that arrival neither the folder is replaced
  // nor SIGINT raised.
  testing_support::run_out_of_memory_at(point);
  testing_support::replace_folder_at(point);
  const char* at = std::getenv(testing_support::kInterruptVariable);
  if (at == nullptr) return;
  const std::string_view named = at;
  // The word "entries" means kStretchAwaited here, but kEntriesStarted in kPointWords, so the two
  // settings act at different points.
  if ((point == Point::kBeforeSync && named == "sync") ||
      (point == Point::kBeforeFirstRename && named == "aside") ||
      (point == Point::kAfterFirstRename && named == "rename") ||
      (point == Point::kBeforeUndo && named == "undo") ||
      (point == Point::kStretchAwaited && named == "entries")) {
    std::raise(SIGINT);
  }
}

// Gives -1 when the variable is unset, 0 for "serial", else the stretch length. The value is
// worked out once and kept for the life of the process.
long entry_units() {
  static const long units = [] {
    const char* setting = std::getenv(testing_support::kUnitsVariable);
    if (setting == nullptr) return -1L;
    const std::string_view named = setting;
    if (named == "serial") return 0L;
    char* end = nullptr;
    const long n = std::strtol(setting, &end, 10);
    // The whole setting must be a number: "64" is taken, "64k" stops at the k and ends the
    // process. "0" is refused too, so a result of 0 can only come from "serial".
    if (named.empty() || *end != '\0' || n <= 0) {
      std::fprintf(stderr, "%s: not understood: %s\n", testing_support::kUnitsVariable, setting);
      std::abort();
    }
    return n;
  }();
  return units;
}

const char* collapse_way() { return std::getenv(testing_support::kCollapseWayVariable); }

}  // namespace host::seam
