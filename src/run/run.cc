#include "run/run.h"

#include <bitset>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_text.h"
#include "host/input_file.h"
#include "host/interrupts.h"
#include "host/io_error.h"
#include "host/paths.h"
#include "host/report_output.h"
#include "host/seam.h"
#include "host/text_output.h"
#include "ra/record_io.h"
#include "run/report_facts.h"
#include "run/usage.h"
#include "tbbs/area_numbers.h"
#include "tbbs/areas.h"
#include "tbbs/conversion.h"
#include "tbbs/counters.h"
#include "tbbs/entry_pipeline.h"
#include "tbbs/file_names.h"
#include "tbbs/groups.h"
#include "tbbs/leftovers.h"
#include "tbbs/prune.h"
#include "tbbs/report.h"

namespace run {
namespace {

// Returns what standard error says of the failure `error`: the host path and the reason.
std::string failure_reason(const host::IoError& error) {
  return error.host_path + (error.folder ? " " : ": ") + error.reason;
}

// Prints the failure `error` on `console`; returns the console message.
std::string print_failure(host::Console& console, const host::IoError& error) {
  console.print(error.message);
  console.diagnose(failure_reason(error));
  return error.message;
}

// Returns the failure of the lock of the folder `name` that `locked` found (kBusy,
// kTakenOver, kMoved or kFailed), as the run stops with it.
host::IoError lock_failure(const std::string& name, const host::FolderLocks::Result& locked) {
  if (locked.outcome == host::FolderLocks::Result::Outcome::kBusy) {
    return host::IoError("Another conversion is running in " + name + ", so no file was changed.\n",
                         locked.lock_path, "in use by another fbconvert run");
  }
  if (locked.outcome == host::FolderLocks::Result::Outcome::kMoved) {
    host::IoError error("Folder " + name +
                            " was moved or replaced while this run wrote in it, so no file was "
                            "changed.\n",
                        name + " (" + locked.folder + ")",
                        "was moved or replaced while this run wrote in it");
    error.folder = true;
    return error;
  }
  if (locked.outcome == host::FolderLocks::Result::Outcome::kTakenOver) {
    return host::IoError(
        "Another conversion ran in " + name + " while this one did, so no file was changed.\n",
        locked.lock_path,
        "removed while this run held it, and another fbconvert run removed or replaced this "
        "run's files there");
  }
  return host::IoError("Error locking " + name + " against other runs, so no file was changed.\n",
                       locked.lock_path, locked.reason);
}

// Lets go of the staged files of a run whose lock `lost` another run took: while that run
// holds it they may be its own now, and stay for it; once the lock is this run's again
// (kTakenOver), or was never lost (a look at it failed), whatever is staged there is this
// run's or a run's that ended, and goes.
void let_go_of_staged_files(host::Disk& disk, const host::FolderLocks::Result& lost) {
  // Moved, the lock is still held, on the folder wherever it went: the staged files are
  // this run's own, and go from there.
  if (lost.outcome == host::FolderLocks::Result::Outcome::kMoved ||
      lost.outcome == host::FolderLocks::Result::Outcome::kTakenOver || lost.still_held) {
    disk.discard();
  } else {
    disk.abandon();
  }
}

// Names each staged file in `left` that a run that stopped could not remove (its folder
// remounted read-only, say): the outputs are as they were, but the sysop may want them
// gone, and the next run that can write there removes them. One in a folder that was
// moved away is named where it is now, or else where it was; no run looks for it there.
void tell_not_removed(host::Console& console, const std::vector<host::Staging::NotRemoved>& left) {
  size_t in_place = 0;  // in a folder the next run writes in
  for (const host::Staging::NotRemoved& file : left) {
    std::string line =
        file.path +
        (file.second_name_of.empty() ? ": a staged file that could not be removed ("
                                     : ": the second name of " + file.second_name_of +
                                           " during the commit could not be removed (") +
        file.reason;
    if (file.moved_from.empty()) {
      ++in_place;
      line += "): remove it";
    } else if (file.where_known) {
      line += "), in the folder moved there from " + file.moved_from + ": remove it";
    } else {
      line +=
          "); its folder was moved from there, and the system does not tell where to: "
          "remove it from the folder moved";
    }
    console.diagnose(line);
  }
  if (in_place == 0) return;
  console.diagnose(std::string(in_place == 1 ? "it goes" : "they go") +
                   " with the next run once the folder can be written again");
}

// Returns the console line of a check that reached its end: what a real run would write.
std::string would_write(const std::vector<host::Staging::Fate>& fates) {
  return "A real run would write " + tbbs::fates_text(fates) + ".\n";
}

// Tells `report` the drives the run's paths named on `disk`.
void tell_drives(host::Disk& disk, tbbs::Report& report) {
  std::vector<tbbs::ReportDrive> drives;
  for (const host::Disk::DriveUse& d : disk.drives_used()) {
    drives.push_back({d.letter, d.root, d.mapped});
  }
  report.drives_used(std::move(drives));
}

// Says on standard error what the run did, or for `check_only` would do, with the files
// in `stale`, which earlier runs wrote and this one does not, and with the group lists
// that held the area lines it adds: with `prune` which files go; without, that they stay
// and the lines were added again, and how to have them go.
void tell_pruning(host::Console& console, const tbbs::Conversion& conversion,
                  const std::vector<std::string>& stale, bool prune, bool check_only) {
  if (prune) {
    for (const std::string& path : stale) {
      console.diagnose((check_only ? "a real run would remove " : "removed ") + path);
    }
    return;
  }
  const int64_t lists = conversion.lists_repeated;
  const size_t files = stale.size();
  if (lists == 0 && files == 0) return;
  std::string line;
  if (lists > 0) {
    line += std::to_string(lists) +
            (lists == 1 ? " group list already held the area lines this run adds to it again"
                        : " group lists already held the area lines this run adds to them again");
  }
  if (files > 0) {
    if (!line.empty()) line += ", and ";
    line += std::to_string(files) + (files == 1 ? " file in " : " files in ") +
            std::string(tbbs::kOutputFolder) + " that this run no longer writes " +
            (files == 1 ? "stays" : "stay");
  }
  line += lists > 0 && files > 0 ? ": --prune replaces those lines and removes those files"
          : lists > 0            ? ": --prune replaces those lines"
                                 : (files == 1 ? ": --prune removes it" : ": --prune removes them");
  console.diagnose(line);
}

// Reads the records of files.ra, open as `FILESRA`, that the area phase reads, for what no
// Remote Access base holds: when every one of them is such a record the file is no file
// base, and converting it would replace the board's lists with lists made of its bytes,
// so the run stops; some such records, or no record at all, are said on `console`, and
// `report` names each such record. Returns how many complete records the area phase reads.
int64_t check_files_ra(host::InputFile& FILESRA, host::Console& console, tbbs::Report* report) {
  const tbbs::AreaRecords records = tbbs::check_area_records(FILESRA);
  if (report != nullptr) report->impossible_records(records.impossible);
  const auto impossible = static_cast<int64_t>(records.impossible.size());
  const std::string whole = std::to_string(records.whole);
  if (records.whole > 0 && impossible == records.whole) {
    throw host::IoError(
        "Error reading FILES.RA: it holds no Remote Access 2.x file area record\n",
        FILESRA.host_path(),
        (records.whole == 1 ? "its record has" : "each of its " + whole + " records has") +
            std::string(" a text whose length byte is past its field"));
  }
  if (impossible > 0) {
    console.diagnose(FILESRA.host_path() + ": " + std::to_string(impossible) + " of its " + whole +
                     (records.whole == 1 ? " record" : " records") +
                     " cannot be Remote Access file areas (a text whose length byte is past "
                     "its field), and their areas are converted as they read: " +
                     (report != nullptr ? "the report names them" : "--report names them"));
  }
  if (records.whole == 0) {
    console.diagnose(FILESRA.host_path() +
                     (records.partial == 0
                          ? ": empty: area numbers 1 to 1000 are tried with an empty name and path"
                          : ": no whole record, only " + std::to_string(records.partial) +
                                " bytes: area numbers 1 to 1000 are tried under what they give"));
  }
  return records.whole;
}

// Says on `console` which areas of `converted` lie past the `whole` complete records of
// files.ra, `files_ra` on the host: their header files are converted under what the last
// record left, the name, path, level, flags and groups of another area, which the board's
// lists then show twice. A files.ra without a whole record is said so already.
void tell_past_end(host::Console& console, const std::string& files_ra, int64_t whole,
                   const std::bitset<tbbs::kAreaNumbers + 1>& converted) {
  if (whole <= 0) return;
  int64_t count = 0, first = 0, last = 0;
  for (int64_t an = whole + 1; an <= tbbs::kAreaNumbers; ++an) {
    if (!converted.test(static_cast<size_t>(an))) continue;
    if (count++ == 0) first = an;
    last = an;
  }
  if (count == 0) return;
  const bool one = count == 1;
  const std::string areas =
      one ? "area " + std::to_string(first) + ", past its end, has a header file and is"
          : std::to_string(count) + " areas past its end (" + std::to_string(first) +
                (count == 2 ? " and " : " to ") + std::to_string(last) +
                ") have header files and are";
  console.diagnose(files_ra + " has " + std::to_string(whole) +
                   (whole == 1 ? " area record: " : " area records: ") + areas +
                   " converted under the name, path, level, flags and groups its last record "
                   "left: add " +
                   (one ? "the area in Remote Access, or leave its header file"
                        : "the areas in Remote Access, or leave their header files") +
                   " out of the copy converted");
}

// Runs the conversion with every output staged; returns the exit status of a run that
// reached its end. Commits the outputs unless `check_only` or no area was converted,
// setting `committed` once they are in place; for a check that converted areas, sets
// `check_line` to what a real run would write. Says at its end that the run removed
// `stale_removed` staged files of killed runs, when it did.
int convert(host::Disk& disk, host::Console& console, std::string_view ra_env, tbbs::Report* report,
            host::ReportOutput& report_file, bool check_only, bool nameless_comments, bool prune,
            size_t stale_removed, bool& committed, std::string& check_line) {
  const std::string ra(ra_env);
  const std::string configrapath = tbbs::config_path(ra);
  {
    host::InputFile CONFIGRA(ra::kRaconfSize);
    host::OpenResult opened = disk.open_input(configrapath, CONFIGRA);
    if (!opened.ok)
      host::fail("Error opening Remote Access file: CONFIG.RA  for reading\n", opened);
    console.progress("CONFIG.RA found in path: " + configrapath + "\n");
    console.progress("Reading CONFIG.RA for location of FILES.RA / filebase\n");
    // The record confirms the installation; none of its fields is used.
    ra::RecordBuffer<ra::kRaconfSize> config{};
    ra::read_record(CONFIGRA, config);
    if (report != nullptr) report->config_read(CONFIGRA.position());
    CONFIGRA.close();
  }
  tbbs::Conversion conversion(disk, console);
  conversion.nameless_comments = nameless_comments;
  conversion.prune = prune;
  // A test build may have the entries converted otherwise than the program does.
  conversion.work = tbbs::entry_work(host::seam::entry_units());
  host::InputFile& FILESRA = conversion.FILESRA;
  // Near the top of the report: whether the base numbers its areas itself. files.ra is
  // opened for it now and read once: the areas are converted from the records the report
  // tells of, whatever becomes of the file while the groups are converted. When it does
  // not open now, it is opened in its turn, which stops the run as without a report.
  const std::string filesrapath = tbbs::files_ra_path(ra);
  std::optional<ReportFacts> facts;
  if (report != nullptr) {
    tbbs::AreaSurvey survey;
    if (disk.open_input(filesrapath, FILESRA).ok) survey = tbbs::survey_areas(FILESRA);
    report->renumbered_records(survey.renumbered);
    facts.emplace(*report, disk, std::move(survey.last_of_folder));
  }
  tbbs::convert_groups(conversion, facts ? &*facts : nullptr);

  conversion.filebasepath = tbbs::filebase_path(ra);
  const std::string& filebasepath = conversion.filebasepath;
  if (!FILESRA.is_open()) {
    const host::OpenResult opened = disk.open_input(filesrapath, FILESRA);
    if (!opened.ok) host::fail("Error opening FILES.RA for reading\n", opened);
  }
  const int64_t whole_records = check_files_ra(FILESRA, console, report);

  console.progress("Opening TBBS FILES.FAR output file.\n\n");
  host::TextOutput& FARfile = conversion.FARfile;
  conversion.create_output(tbbs::kFarPath, FARfile);

  console.progress("Opening ALLFILES.TXT output file.\n\n");
  host::TextOutput& ALLFILES = conversion.ALLFILES;
  conversion.create_output(tbbs::kIndexPath, ALLFILES);

  tbbs::convert_areas(conversion, facts ? &*facts : nullptr);
  const tbbs::Counters& counters = conversion.counters;

  FARfile.close();
  FILESRA.close();
  ALLFILES.close();
  // A run that found no area header file has nothing to replace the old outputs with:
  // most likely the file base is not where RA says.
  const bool converted = counters.ac > 0;
  // What earlier runs wrote and this one does not: removed with the commit when pruning.
  std::vector<std::string> stale =
      converted ? tbbs::stale_outputs(disk, conversion) : std::vector<std::string>();
  if (prune) {
    std::vector<std::string> noted;  // a folder of such a name stays
    for (std::string& path : stale) {
      bool goes = false;
      if (std::optional<std::string> why = disk.remove_at_commit(path, goes)) {
        host::OpenResult failed;
        failed.host_path = disk.resolve(path);
        failed.reason = std::move(*why);
        host::fail("Error removing file " + path + "\n", failed);
      }
      if (goes) noted.push_back(std::move(path));
    }
    stale = std::move(noted);
  }
  std::vector<host::Staging::Fate> fates;
  if (check_only || report != nullptr) fates = disk.output_fates();
  const std::string would = check_only && converted ? would_write(fates) : std::string();
  // The report is complete, on disk, before the run counts as done.
  if (report != nullptr) {
    const tbbs::Leftovers left = tbbs::find_leftovers(
        disk, filebasepath, [report](int64_t an) { return report->converted(an); });
    for (const std::string& path : left.unread_headers) report->header_file_unread(path);
    for (const std::string& path : left.stale_listings) report->stale_listing(path);
    report->outputs(std::move(fates), converted);
    tell_drives(disk, *report);
    report->end(counters.an, counters.ac, counters.fc);
  }

  // The report goes in place with the outputs, after them: a failure of either undoes both.
  if (converted && !check_only) {
    // A lock file removed while the run went on (a sysop emptying the folder) lets another
    // run lock the folder and stage its files under this run's names: the run stops, and
    // leaves the staged files to whichever run holds the lock.
    if (auto lost = disk.lost_lock()) {
      let_go_of_staged_files(disk, lost->second);
      throw lock_failure(lost->first, lost->second);
    }
    disk.commit(report_file.staged());
    committed = true;
  }
  // A check meets what the commit would first: an output another program holds.
  if (converted && check_only) disk.check_commit();
  check_line = would;
  if (converted) {
    tell_past_end(console, FILESRA.host_path(), whole_records, conversion.converted);
    tell_pruning(console, conversion, stale, prune, check_only);
  }
  // What killed runs left went before this run wrote: said, so that a run after one that
  // was killed tells what it did, with the report or without.
  if (stale_removed > 0) {
    console.diagnose("removed " + std::to_string(stale_removed) +
                     (stale_removed == 1 ? " staged file a killed run had left"
                                         : " staged files killed runs had left"));
  }
  console.print("\nClosed all files, conversion complete.\n");
  console.print(" File Areas checked: " + std::to_string(counters.an) +
                ", Areas converted: " + std::to_string(counters.ac) +
                ", Total # Files: " + std::to_string(counters.fc) + "\n\n");
  if (converted) return 0;
  console.print("No file area was converted, so no file was changed.\n");
  console.diagnose(disk.resolve(tbbs::header_folder(filebasepath)) + ": no area header file " +
                   tbbs::header_file_name(1) + " to " + tbbs::header_file_name(tbbs::kAreaNumbers));
  return 1;
}

// Takes the lock of each folder the run writes into, or for `check_only` tests it, and
// (holding them) removes what killed runs left staged there, counting them in `removed`.
// Returns false, after saying so on `console`, when another run holds one or a folder
// that is there cannot be locked: unlocked, the run could remove or replace the staged
// files of a run that holds the lock.
bool lock_output_folders(host::Disk& disk, host::Console& console, bool check_only,
                         size_t& removed) {
  using Outcome = host::FolderLocks::Result::Outcome;
  const std::vector<tbbs::RunFile> folders = tbbs::output_folders();
  std::vector<bool> held(folders.size());
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string& name = folders[i].name;
    const host::FolderLocks::Result locked =
        disk.lock_folder(folders[i].dos_path, check_only, name);
    switch (locked.outcome) {
      case Outcome::kHeld:
        held[i] = true;
        break;
      case Outcome::kBusy:
      case Outcome::kTakenOver:
      case Outcome::kMoved:
      case Outcome::kFailed:
        print_failure(console, lock_failure(name, locked));
        return false;
      case Outcome::kNoLock:
        // No such folder, or one without a lock file that cannot be written to: the run
        // stops where it opens its first output there, as that output says.
        break;
    }
  }
  if (!check_only) {
    for (size_t i = 0; i < folders.size(); ++i) {
      if (held[i]) removed += disk.remove_stale(folders[i].dos_path);
    }
  }
  return true;
}

// Returns the host path the failure `error` was met at: for a folder's failure, named
// "DOSNAME (HOSTPATH)", the folder's host path.
std::string_view tried_path(const host::IoError& error) {
  std::string_view path = error.host_path;
  const size_t open = path.find(" (");
  if (error.folder && open != std::string_view::npos && path.ends_with(')')) {
    path = path.substr(open + 2, path.size() - open - 3);
  }
  return path;
}

// A path that failed on a drive no variable maps is on its default folder, which the
// sysop may not have meant: says which it is.
void hint_default_drive(host::Console& console, const host::Disk& disk,
                        std::string_view host_path) {
  for (const host::Disk::DriveUse& d : disk.drives_used()) {
    if (d.mapped || d.root.empty() || !host_path.starts_with(d.root)) continue;
    const std::string_view rest = host_path.substr(d.root.size());
    if (!rest.empty() && rest[0] != '/' && rest[0] != '\\' && !d.root.ends_with('/') &&
        !d.root.ends_with('\\')) {
      continue;  // another folder whose name begins so
    }
    console.diagnose(std::string("drive ") + d.letter + ": is " + d.root + " (FBCONVERT_DRIVE_" +
                     d.letter + " is not set)");
    return;
  }
}

// Says of each output that the commit's undo could not put back what it holds and where
// what it held is, and then that every other output holds what it held before. A second
// name left hidden is one the next run removes as a killed run's: it is to be put back
// first.
void tell_not_put_back(host::Console& console,
                       const std::vector<host::IoError::NotPutBack>& outputs) {
  for (const host::IoError::NotPutBack& o : outputs) {
    std::string line = o.dos_name + " (" + o.host_path + ") ";
    if (!o.existed) {
      line += "was new and could not be removed again: " + o.reason;
    } else if (o.old_gone) {
      line += "holds what the run wrote: it could not be put back (" + o.reason +
              "), and its second name " + o.old + ", which held what it held, is gone";
    } else {
      line += "holds what the run wrote: it could not be put back (" + o.reason +
              "); what it held is in " + o.old + ": rename that to " + o.host_path +
              (o.kept ? "" : " before the next run, which would remove it");
    }
    console.diagnose(line);
  }
  console.diagnose(std::string("the commit was undone but for ") +
                   (outputs.size() == 1 ? "that output" : "those outputs") +
                   ": every other output holds what it held before");
}

// Says, as every run that stops ends, what became of the files: the outputs the undo
// could not put back, or that the commit was undone, or that no file was changed (or, once
// `committed`, that the outputs are in place). Allocates nothing unless there are
// outputs to name.
void tell_what_became_of_the_files(host::Console& console, bool committed, bool undone,
                                   const std::vector<host::IoError::NotPutBack>& not_put_back) {
  if (!not_put_back.empty()) return tell_not_put_back(console, not_put_back);
  console.diagnose(committed ? "the outputs were in place: the conversion was completed"
                   : undone  ? "the commit was undone: every output holds what it held before"
                             : "no file was changed");
}

// Without RA the paths name the root folder, which the diagnostic alone does not explain.
void hint_unset_ra(host::Console& console, std::string_view ra_env) {
  if (ra_env.empty()) {
    console.diagnose("RA is not set: set it to the Remote Access folder, e.g. " +
                     std::string(set_ra_example()));
  }
}

}  // namespace

int run_conversion(host::Disk& disk, host::Console& console, std::string_view ra_env,
                   const Options& options) {
  const std::string_view report_name = options.report;
  const bool check_only = options.check;
  console.clear_screen();
  console.progress(kBanner);
  console.progress("Written for sysops moving their file base from Remote Access to TBBS.\n\n\n");
  // A current folder removed since the run started in it takes no file, and a folder
  // made again under its name is another one: the run, and a check, stop at once.
  if (host::current_folder_removed()) {
    console.print("The current folder was removed, so no file was changed.\n");
    console.diagnose(
        ".: the current folder was removed after the run was started in it: change to it "
        "again and run again");
    return 1;
  }
  // Before any file is opened: two runs at once would mix their outputs.
  size_t stale_removed = 0;
  if (!lock_output_folders(disk, console, check_only, stale_removed)) return 1;
  host::ReportOutput report_file;
  host::ReportOutput held_areas;  // the report's areas, until its summary is written
  std::optional<tbbs::Report> report;
  std::string stopped;      // the console message of a failed run
  std::string stopped_why;  // the host path and the reason standard error gives with it
  std::string check_line;   // what a real run would write, after a check's end
  int status = 1;
  bool committed = false;      // the outputs are in place
  bool out_of_memory = false;  // an allocation failed
  bool undone = false;         // and the commit put back what it had put in place
  std::vector<host::IoError::NotPutBack> not_put_back;  // but for these outputs
  // Says that the run ran out of memory and what became of the files; allocates nothing
  // unless the undo left outputs to name.
  const auto say_out_of_memory = [&] {
    stopped = "out of memory";  // held in the string itself
    console.diagnose("out of memory");
    tell_what_became_of_the_files(console, committed, undone, not_put_back);
  };
  disk.set_outputs(check_only            ? host::Staging::Mode::kCheck
                   : report_name.empty() ? host::Staging::Mode::kWrite
                                         : host::Staging::Mode::kWriteAndCompare);
  try {
    if (!report_name.empty()) {
      std::string reason;
      if (!report_file.open(report_name, check_only, reason) ||
          !held_areas.open("-", check_only, reason)) {
        const std::string name(report_name);
        throw host::IoError(host::IoError::Kind::kWrite, name, name, reason);
      }
      report.emplace(report_file, held_areas);
      tbbs::ReportHeading heading;
      heading.version = FBCONVERT_VERSION;
      heading.time = host::local_time_text();
      heading.check_only = check_only;
      heading.ra_env = ra_env;
      heading.current_folder = host::Disk::current_folder();
      report->begin(std::move(heading));
      report->stale_removed(stale_removed);
    }
    status =
        convert(disk, console, ra_env, report ? &*report : nullptr, report_file, check_only,
                options.nameless_comments, options.prune, stale_removed, committed, check_line);
  } catch (const host::IoError& caught) {
    // A run whose lock another run took meets that run's doing first (a staged file
    // removed, or one of its name there): the lock is what stopped it, and the staged
    // files are left to the run that holds the lock now.
    std::optional<host::IoError> lock_lost;
    if (!caught.undone && caught.not_put_back.empty()) {
      if (auto lost = disk.lost_lock()) {
        let_go_of_staged_files(disk, lost->second);
        lock_lost.emplace(lock_failure(lost->first, lost->second));
      }
    }
    const host::IoError& error = lock_lost ? *lock_lost : caught;
    stopped = print_failure(console, error);
    stopped_why = failure_reason(error);
    if (!error.hint.empty()) console.diagnose(error.hint);
    hint_default_drive(console, disk, tried_path(error));
    hint_unset_ra(console, ra_env);
    // Every run that stops ends by saying what became of the files, which the staging
    // guarantees: a failed commit puts back what it had put in place, and names each
    // output it could not.
    tell_what_became_of_the_files(console, false, error.undone, error.not_put_back);
  } catch (host::OutOfMemory& failed) {
    // Unwound to here, the run has let go of what it held; what follows allocates
    // nothing until the report's end, which may fail again.
    undone = failed.undone;
    not_put_back = std::move(failed.not_put_back);
    out_of_memory = true;
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory) {
    try {
      say_out_of_memory();
    } catch (const std::bad_alloc&) {
      console.diagnose(
          "the commit was undone but for outputs it could not put back: what each held is in "
          "NAME.fbconvert-old beside it (or its second name, .NAME.fbconvert-old)");
    }
  }
  // Whatever was not committed is removed: a failed run leaves every file as it was.
  disk.discard();
  tell_not_removed(console, disk.not_removed());
  if (check_only) {
    console.print("Check only: no file was changed.\n");
    console.print(check_line);
  }
  // A failed run's report ends with the failure. On standard output the report follows
  // the run's last line. A report file not put in place with the outputs (a check's, a
  // failed run's) is put in place only now, so an interrupt before leaves it as it was; a
  // failed commit undid it with the outputs. After a failure of the report itself it is
  // closed and nothing more is written to it. Out of memory, the report may have stopped
  // part-way through a line: the report file stays as it was.
  bool report_written = false;  // by this last step, not with the outputs
  if (report && !out_of_memory) {
    try {
      if (!stopped.empty()) {
        tell_drives(disk, *report);
        report->stopped(stopped, stopped_why);
      }
      report_file.copy_to(console);
      report_file.put_in_place();
      report_written = true;
    } catch (const host::IoError& error) {
      if (stopped.empty()) stopped = print_failure(console, error);
    } catch (const std::bad_alloc&) {
      // The report file stays as it was: its staged file goes with the run.
      if (stopped.empty()) say_out_of_memory();
    }
  }
  // A report not put in place (out of memory, or its rename refused) goes now, so that a
  // staged file of it that cannot be removed is named as the outputs' are.
  if (report) {
    host::Staging& staged = *report_file.staged();
    staged.discard();
    tell_not_removed(console, staged.not_removed());
  }
  // An interrupt that came during the renames let them finish: the run is complete, or,
  // for a check and a failed run, its report is in place all the same.
  if (host::interrupted_while_finishing()) {
    if (check_only || !stopped.empty()) {
      if (report_written) console.diagnose("interrupted at the end: the report was written");
    } else {
      console.diagnose("interrupted during the commit: the conversion was completed");
    }
  }
  if (!stopped.empty()) return 1;
  if (status != 0) return status;
  // The console is the sysop's record of the run: losing it is a failure too.
  std::string reason;
  if (!console.flush_ok(reason)) {
    console.diagnose("standard output: " + reason);
    return 1;
  }
  return 0;
}

}  // namespace run
