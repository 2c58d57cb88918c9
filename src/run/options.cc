#include "run/options.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace run {
namespace {

/// The long options, each with its short spelling if it has one: what a near miss is
/// measured against, and what a second use of an option is found by.
struct Known {
  std::string_view name;
  std::string_view short_name;
  bool takes_file;
};
constexpr std::array<Known, 7> kKnown = {{
    {"--check", "", false},
    {"--prune", "", false},
    {"--quiet", "-q", false},
    {"--report", "", true},
    {"--nameless-comments", "", false},
    {"--help", "-h", false},
    {"--version", "", false},
}};

/// Returns the number of single-character edits (insertions, deletions, substitutions,
/// swaps of neighbours) that turn `a` into `b`, ignoring case, or 3 when it is more than 2.
int distance(std::string_view a, std::string_view b) {
  if (a.size() > b.size() + 2 || b.size() > a.size() + 2) return 3;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // Rows of the edit table over b; names are short, so three rows of 32 suffice.
  constexpr size_t kWidth = 32;
  if (b.size() >= kWidth) return 3;
  std::array<int, kWidth> before{}, row{}, next{};
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    next[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same = lower(a[i - 1]) == lower(b[j - 1]);
      int best = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1]))
        best = std::min(best, before[j - 2] + 1);
      next[j] = best;
    }
    before = row;
    row = next;
  }
  return std::min(row[b.size()], 3);
}

/// Returns the known long option that `name`, a long option not known, most likely
/// means: one it starts (an abbreviation) or one at most two edits away; empty when none
/// or more than one is as near.
std::string_view nearest(std::string_view name) {
  if (name.size() <= 3) return {};
  std::string_view found;
  int found_distance = 3;
  bool tie = false;
  for (const Known& k : kKnown) {
    const int d = k.name.starts_with(name) ? 1 : distance(name, k.name);
    if (d < found_distance) {
      found = k.name;
      found_distance = d;
      tie = false;
    } else if (d == found_distance && d < 3) {
      tie = true;
    }
  }
  return tie ? std::string_view() : found;
}

Options rejected(Options options, Options::Refusal why, std::string_view arg,
                 std::string_view meant = {}) {
  options.request = Options::Request::kRejected;
  options.refusal = why;
  options.rejected.assign(arg);
  options.meant.assign(meant);
  return options;
}

}  // namespace

Options parse_options(std::span<const char* const> args) {
  Options options;
  std::array<bool, kKnown.size()> seen{};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "/?") {
      options.request = Options::Request::kHelp;
      return options;
    }
    // A long option may carry its value after '=': --report=FILE.
    std::string_view name = arg;
    std::string_view attached;
    bool has_attached = false;
    if (arg.starts_with("--")) {
      if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        attached = arg.substr(eq + 1);
        has_attached = true;
      }
    }
    const auto known = std::find_if(kKnown.begin(), kKnown.end(), [name](const Known& k) {
      return name == k.name || (!k.short_name.empty() && name == k.short_name);
    });
    if (known == kKnown.end()) {
      const std::string_view hint =
          name.starts_with("--") && name.size() > 2 ? nearest(name) : std::string_view();
      return rejected(options, Options::Refusal::kUnknown, arg, hint);
    }
    if (has_attached && !known->takes_file)
      return rejected(options, Options::Refusal::kUnwantedValue, arg, known->name);
    const size_t index = static_cast<size_t>(known - kKnown.begin());
    if (known->name == "--help") {
      options.request = Options::Request::kHelp;
      return options;
    }
    if (known->name == "--version") {
      options.request = Options::Request::kVersion;
      return options;
    }
    // An option given twice is refused: of two report files one would be dropped unseen.
    if (seen[index]) return rejected(options, Options::Refusal::kRepeated, name, known->name);
    seen[index] = true;
    if (known->name == "--check") {
      options.check = true;
    } else if (known->name == "--quiet") {
      options.quiet = true;
    } else if (known->name == "--nameless-comments") {
      options.nameless_comments = true;
    } else if (known->name == "--prune") {
      options.prune = true;
    } else {  // --report
      if (has_attached) {
        if (attached.empty()) return rejected(options, Options::Refusal::kMissingValue, name);
        options.report.assign(attached);
        continue;
      }
      // A value that looks like an option is one forgotten: "--report --check" would
      // otherwise write the report over a file named --check and run for real.
      const std::string_view value = i + 1 < args.size() ? args[i + 1] : "";
      if (value.empty() || (value != "-" && value[0] == '-'))
        return rejected(options, Options::Refusal::kMissingValue, name);
      options.report.assign(args[++i]);
    }
  }
  return options;
}

}  // namespace run
