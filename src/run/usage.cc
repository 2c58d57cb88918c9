#include "run/usage.h"

#include <string_view>
#include <vector>

#include "host/console.h"
#include "host/folder_lock.h"
#include "tbbs/file_names.h"

namespace run {
namespace {

constexpr std::string_view kUsage =
    "Usage: fbconvert [--check] [-q] [--report FILE] [--nameless-comments] [--prune]\n"
    "Converts the Remote Access 2.x file base in the folder named by RA into the files of a\n"
    "TBBS file section.\n"
    "\n";

// After the lines naming the files the run reads and writes (file_lines()).
constexpr std::string_view kUsageCommit =
    "Every output is written beside its file first, and all replace theirs together at\n"
    "the end: a run that fails, is interrupted or converts no area changes no file.\n"
    "A run locks ";

// After the lock file's name.
constexpr std::string_view kUsageOptions =
    "): a second run\n"
    "meanwhile changes nothing and ends with status 1.\n"
    "\n"
    "Options:\n"
    "  --check            run the whole conversion writing no file, and say what a real\n"
    "                     run would write: a safe trial on a live board\n"
    "  -q, --quiet        print neither the banner nor the progress lines: only a fatal\n"
    "                     message and the summary\n"
    "  --report FILE      write a report of what the conversion kept, hid, cut and\n"
    "                     changed to the host file FILE (- for standard output, after\n"
    "                     the run's own lines); failing to write it is a fatal error,\n"
    "                     and a FILE the run reads or writes is refused (status 2)\n"
    "  --nameless-comments\n"
    "                     write each entry without a name that has a description as a\n"
    "                     comment line in its place in the listing (; and the text):\n"
    "                     boards store a listing's separators so; without it such\n"
    "                     entries are left out\n"
    "  --prune            remove, with the run's other changes, the listings N.dir of\n"
    "                     areas no longer converted and the group lists of groups no\n"
    "                     longer written, and write the area lines of a group list\n"
    "                     kept from earlier runs anew instead of adding them again;\n"
    "                     the list's other lines stay. With --check: say what would go\n"
    "  -h, --help, /?     show this help\n"
    "  --version          show the version\n"
    "\n"
    "Environment:\n"
    "  RA                 the Remote Access folder as a DOS path, e.g. D:\\RA\n";

// The words that differ between the systems: how RA is set in the system's shell, the
// lines on the drive variable and the example run, the end of the exit statuses, those
// of an interrupted run, and where the full reference is.
struct SystemWords {
  std::string_view set_ra_example;
  std::string_view drive_help;
  std::string_view interrupt_status_help;
  std::string_view manual_reference;
};

constexpr SystemWords kPosixWords = {
    "RA='D:\\RA'",
    "  FBCONVERT_DRIVE_X  the host folder of DOS drive X: (default /mnt/x)\n"
    "Names are matched ignoring case, as on DOS.\n"
    "\n"
    "Example:\n"
    "  RA='D:\\RA' FBCONVERT_DRIVE_D=/srv/bbs/d FBCONVERT_DRIVE_C=/srv/bbs/c fbconvert\n",
    "  128 + N  signal N interrupted it: no file was changed (an interrupt during the\n"
    "           final renames lets them finish, and the run ends with 0)\n",
    "\nThe full reference: man fbconvert.\n"};

constexpr SystemWords kWindowsWords = {
    "set RA=D:\\RA",
    "  FBCONVERT_DRIVE_X  the folder that stands for DOS drive X:, e.g. E:\\BBS\\d\n"
    "                     (default: the drive X: itself)\n"
    "Names are matched ignoring case, as on DOS.\n"
    "\n"
    "Example (cmd.exe; in PowerShell: $env:RA = 'D:\\RA'):\n"
    "  set RA=D:\\RA\n"
    "  fbconvert\n",
    // The statuses the console handler ends a run with on Ctrl-C, Ctrl-Break and a close.
    "  130, 149, 129\n"
    "           Ctrl-C, Ctrl-Break or closing the console window interrupted it: no\n"
    "           file was changed (an interrupt during the final renames lets them\n"
    "           finish, and the run ends with 0)\n",
    // Windows has no manual reader: the zip holds the manual page as plain text.
    "\nThe full reference: fbconvert.txt, and the guide README.txt, beside fbconvert.exe.\n"};

const SystemWords& system_words() {
  return host::host_system() == host::HostSystem::kWindows ? kWindowsWords : kPosixWords;
}

// After the drive lines, and before the statuses of an interrupted run.
constexpr std::string_view kUsageEnd =
    "\n"
    "Exit status:\n"
    "  0        the conversion is complete (also after --help and --version)\n"
    "  1        a fatal error stopped it, no area was converted or another run held a\n"
    "           folder: the message is on standard output, the host path and the\n"
    "           reason on standard error; no file was changed\n"
    "  2        an argument is not understood, or the report or the console would go\n"
    "           into a file of the run: nothing is done\n";

// The help's lines are at most this long.
constexpr size_t kHelpWidth = 87;
// A paragraph's label ("Reads") and its continuation lines are indented to this column.
constexpr size_t kLabelWidth = 8;

// Appends to `out` the paragraph `label` `text`, wrapped at spaces into lines of at most
// kHelpWidth characters, the continuation lines indented under the text.
void append_paragraph(std::string& out, std::string_view label, std::string_view text) {
  std::string line(label);
  line.resize(kLabelWidth, ' ');
  size_t words = 0;  // on this line
  while (!text.empty()) {
    const size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (words > 0 && line.size() + 1 + word.size() > kHelpWidth) {
      out.append(line).push_back('\n');
      line.assign(kLabelWidth, ' ');
      words = 0;
    }
    if (words++ > 0) line.push_back(' ');
    line.append(word);
  }
  out.append(line).push_back('\n');
}

// Joins `items` as a sentence's list: "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// The paragraphs naming the files the run reads, by their paths, and those it writes,
// folder by folder.
std::string file_lines() {
  const std::vector<tbbs::RunFile> files = tbbs::run_files("%RA%");
  std::vector<std::string> inputs;
  for (const tbbs::RunFile& f : files) {
    if (f.role == tbbs::Role::kInput) inputs.push_back(f.dos_path);
  }
  // The outputs come grouped by folder.
  std::string writes;
  std::vector<std::string> outputs;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].role != tbbs::Role::kOutput) continue;
    outputs.push_back(files[i].name);
    if (i + 1 < files.size() && files[i + 1].role == tbbs::Role::kOutput &&
        files[i + 1].folder == files[i].folder) {
      continue;
    }
    for (const tbbs::RunFile& folder : tbbs::output_folders()) {
      if (folder.dos_path != files[i].folder) continue;
      if (!writes.empty()) writes += "; ";
      writes += listed(outputs) + " in " + folder.name;
      // The run makes no folder: only the current one is sure to be there.
      if (folder.role == tbbs::Role::kOutputFolder) writes += ", which must exist";
    }
    outputs.clear();
  }
  std::string out;
  append_paragraph(out, "Reads", listed(inputs) + ".");
  append_paragraph(out, "Writes", writes + ".");
  return out;
}

// The folders a run locks, as a sentence names them.
std::string locked_folders() {
  std::vector<std::string> folders;
  for (const tbbs::RunFile& f : tbbs::output_folders()) folders.push_back(f.name);
  return listed(folders);
}

}  // namespace

std::string help_text() {
  return std::string(kUsage)
      .append(file_lines())
      .append(kUsageCommit)
      .append(locked_folders())
      .append(" (")
      .append(host::FolderLocks::kLockName)
      .append(kUsageOptions)
      .append(system_words().drive_help)
      .append(kUsageEnd)
      .append(system_words().interrupt_status_help)
      .append(system_words().manual_reference);
}

std::string_view set_ra_example() { return system_words().set_ra_example; }

std::string refusal_text(const Options& options) {
  using Refusal = Options::Refusal;
  std::string what;
  switch (options.refusal) {
    case Refusal::kMissingValue:
      what = "option '" + options.rejected + "' needs a file name, or - for standard output\n";
      break;
    case Refusal::kRepeated:
      what = "option '" + options.rejected + "' given twice\n";
      break;
    case Refusal::kUnwantedValue:
      what = "option '" + options.meant + "' takes no value: '" + options.rejected + "'\n";
      break;
    default:
      what = "unrecognized argument '" + options.rejected + "'" +
             (options.meant.empty() ? "" : ": did you mean '" + options.meant + "'?") + "\n";
  }
  return "fbconvert: " + what + "Try 'fbconvert --help' for more information.\n";
}

std::string report_refusal_text(const std::string& report, const std::string& why) {
  return "fbconvert: report file '" + report + "' refused: " + why +
         "\nTry 'fbconvert --help' for more information.\n";
}

std::string current_folder_refusal_text(const std::string& why) {
  return "fbconvert: current folder refused: " + why +
         "\nTry 'fbconvert --help' for more information.\n";
}

std::string stream_refusal_text(const std::string& stream, const std::string& why) {
  return "fbconvert: " + stream + " refused: " + why +
         "\nTry 'fbconvert --help' for more information.\n";
}

}  // namespace run
