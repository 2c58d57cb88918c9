#include "run/run.h"

#include <string>

#include "host/input_file.h"
#include "host/io_error.h"
#include "host/text_output.h"
#include "ra/record_io.h"
#include "tbbs/areas.h"
#include "tbbs/counters.h"
#include "tbbs/fatal.h"
#include "tbbs/groups.h"

namespace run {
namespace {

constexpr std::string_view kFarName = "c:\\tbbs\\files\\files.far";
constexpr std::string_view kAllFilesName = "allfiles.txt";

void convert(host::Disk& disk, host::Console& console, std::string_view ra_env) {
  const std::string ra(ra_env);
  const std::string configrapath = ra + "\\config.ra";
  {
    host::InputFile CONFIGRA(ra::kRaconfSize);
    host::OpenResult opened = disk.open_input(configrapath, CONFIGRA);
    if (!opened.ok)
      tbbs::fail("Error opening Remote Access file: CONFIG.RA  for reading\n", opened);
    console.progress("CONFIG.RA found in path: " + configrapath + "\n");
    console.progress("Reading CONFIG.RA for location of FILES.RA / filebase\n");
    // The record confirms the installation; none of its fields is used.
    ra::RecordBuffer<ra::kRaconfSize> config{};
    ra::read_record(CONFIGRA, config);
    CONFIGRA.close();
  }

  tbbs::convert_groups(disk, console);

  const std::string filebasepath = ra + "\\filebase";
  const std::string filesrapath = ra + "\\files.ra";
  host::InputFile FILESRA;
  host::OpenResult opened = disk.open_input(filesrapath, FILESRA);
  if (!opened.ok) tbbs::fail("Error opening FILES.RA for reading\n", opened);

  console.progress("Opening TBBS FILES.FAR output file.\n\n");
  host::TextOutput FARfile;
  opened = disk.open_output(kFarName, host::TextOutput::Mode::kCreate, FARfile);
  if (!opened.ok) tbbs::fail("Error opening new file " + std::string(kFarName) + "\n", opened);

  console.progress("Opening ALLFILES.TXT output file.\n\n");
  host::TextOutput ALLFILES;
  opened = disk.open_output(kAllFilesName, host::TextOutput::Mode::kCreate, ALLFILES);
  if (!opened.ok) tbbs::fail("Error opening new file " + std::string(kAllFilesName) + "\n", opened);

  tbbs::Counters counters;
  tbbs::convert_areas(disk, console, FILESRA, FARfile, ALLFILES, filebasepath, counters);

  FARfile.close();
  FILESRA.close();
  ALLFILES.close();

  console.print("\nClosed all files, conversion complete.\n");
  console.print(" File Areas checked: " + std::to_string(counters.an) +
                ", Areas converted: " + std::to_string(counters.ac) +
                ", Total # Files: " + std::to_string(counters.fc) + "\n\n");
}

// Without RA the paths name the root folder, which the diagnostic alone does not explain.
void hint_unset_ra(host::Console& console, std::string_view ra_env) {
  if (ra_env.empty()) {
    console.diagnose("RA is not set: set it to the Remote Access folder, e.g. RA='D:\\RA'");
  }
}

}  // namespace

int run_conversion(host::Disk& disk, host::Console& console, std::string_view ra_env) {
  console.clear_screen();
  console.progress(kBanner);
  console.progress("Written for sysops moving their file base from Remote Access to TBBS.\n\n\n");
  try {
    convert(disk, console, ra_env);
  } catch (const tbbs::Fatal& fatal) {
    console.print(fatal.message);
    console.diagnose(fatal.host_path + ": " + fatal.reason);
    hint_unset_ra(console, ra_env);
    return 1;
  } catch (const host::IoError& error) {
    console.print(std::string(error.kind == host::IoError::Kind::kRead ? "Error reading file "
                                                                       : "Error writing file ") +
                  error.dos_name + "\n");
    console.diagnose(error.host_path + ": " + error.reason);
    hint_unset_ra(console, ra_env);
    return 1;
  }
  // The console is the sysop's record of the run: losing it is a failure too.
  std::string reason;
  if (!console.flush_ok(reason)) {
    console.diagnose("standard output: " + reason);
    return 1;
  }
  return 0;
}

}  // namespace run
