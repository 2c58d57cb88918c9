#include "tbbs/areas.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/io_error.h"
#include "host/seam.h"
#include "ra/decimal.h"
#include "ra/record_io.h"
#include "tbbs/access.h"
#include "tbbs/area_files.h"
#include "tbbs/entry_pipeline.h"
#include "tbbs/file_names.h"
#include "tbbs/prune.h"

namespace tbbs {
namespace {

// A group list file receives one line per area here.
constexpr size_t kGroupListBuffer = 4096;

}  // namespace

void convert_areas(Conversion& run, AreaObserver* observer) {
  host::Disk& disk = run.disk;
  host::Console& console = run.console;
  host::InputFile& FILESRA = run.FILESRA;
  host::TextOutput& FARfile = run.FARfile;
  host::TextOutput& ALLFILES = run.ALLFILES;
  const std::string_view filebasepath = run.filebasepath;
  Counters& counters = run.counters;
  // Streams, paths and lines are made once and reused by every area.
  ra::RecordBuffer<ra::kFilesSize> files{};
  // The entries go to the threads of the pipeline once an area is found to convert, unless
  // an observer is told of each or an output of the whole run is written in place (a
  // device or a pipe, watched as it is written); without threads, on this one.
  std::unique_ptr<EntryPipeline> pipeline;
  bool may_start =
      run.work.workers > 0 && observer == nullptr && !FARfile.in_place() && !ALLFILES.in_place();
  std::unique_ptr<AreaFiles> area_files =
      std::make_unique<AreaFiles>(host::TextOutput::kDefaultBuffer);
  // Console lines wait in the pipeline for the lines of the areas before them.
  const auto say = [&](const std::string& text) {
    if (pipeline != nullptr) return pipeline->progress(text);
    console.progress(text);
  };
  // The threads hold the files of the areas handed to them until those are written: an
  // open that finds no descriptor left is tried once more after they are, as on one
  // thread no other area's files would be open.
  const auto try_again = [&](const host::OpenResult& failed) {
    return failed.out_of_descriptors && pipeline != nullptr && pipeline->close_areas();
  };
  // A group list stays open from the first area appended to it to the end of the phase,
  // its lines buffered like those of the other outputs; the lists close in the order
  // they were opened.
  std::array<std::unique_ptr<host::TextOutput>, 256> group_lists;
  std::vector<uint8_t> lists_opened;
  GroupListPath fgrp_name;
  std::string line;  // console lines
  std::string filebasehdrpath;
  std::string filebasetxtpath;
  std::string dirname;
  std::string arealine;
  host::OpenResult opened;  // its texts' room serves every area number
  ra::FILES area;           // the record as decoded, while the reads leave it as it is
  std::string heading;      // its part of the area's console line: " NAME\n file path: PATH\n"

  bool ended = false;  // a read has met the end of FILES.RA
  counters.an = 0;
  try {
    while (counters.an < kAreaNumbers) {
      const int64_t an = ++counters.an;
      host::seam::reached(host::seam::Point::kAreaStarted);
      // Past the end of FILES.RA the record keeps its last content, so the remaining area
      // numbers are tried under the last area's name and path.
      const bool past_end = ra::read_record(FILESRA, files);
      if (observer != nullptr && past_end && !ended) {
        observer->areas_ended(an, FILESRA.position() % ra::kFilesSize);
      }
      // The reads after the one that met the end take no byte (the input keeps the end
      // it met): the record is decoded, and its part of the console line made, once for
      // all the area numbers left.
      if (!ended) {
        area = ra::FILES::decode(files);
        heading.clear();
        heading += ' ';
        heading += area.name;
        heading += "\n file path: ";
        heading += area.filepath;
        heading += '\n';
      }
      ended = ended || past_end;
      const std::string_view fileareadesc = area.name;
      const std::string_view filepath = area.filepath;

      line.clear();  // and appended to: assign() takes the slower way that allows for overlap
      line += "Converting RA file area # ";
      ra::append_decimal(line, an);
      line += heading;
      say(line);

      if (area_files == nullptr) area_files = pipeline->take_area();
      host::InputFile& FILEBASEHDR = area_files->FILEBASEHDR;
      host::InputFile& FILEBASETXT = area_files->FILEBASETXT;
      host::TextOutput& DIRfile = area_files->DIRfile;
      header_path(filebasehdrpath, filebasepath, an);
      disk.open_input(filebasehdrpath, FILEBASEHDR, opened);
      if (!opened.ok && try_again(opened)) disk.open_input(filebasehdrpath, FILEBASEHDR, opened);
      // A header file that cannot be opened (no right to read it or its folder, no
      // descriptor left, a link to nothing) is no missing area: skipping it would drop
      // the area from the board's lists without a word, so it ends the run as a read
      // error.
      if (!opened.ok && !opened.missing) {
        host::fail("Error reading file " + filebasehdrpath + "\n", opened);
      }
      if (!opened.ok) {
        line.clear();
        line += "Can't find RA HDR file #";
        ra::append_decimal(line, an);
        line += ", so can't open it!\n";
        say(line);
        if (observer != nullptr && !past_end && (!fileareadesc.empty() || !filepath.empty())) {
          observer->area_not_converted(an, area);
        }
        continue;
      }
      ++counters.ac;
      run.converted.set(static_cast<size_t>(an));

      text_path(filebasetxtpath, filebasepath, an);
      disk.open_input(filebasetxtpath, FILEBASETXT, opened);
      if (!opened.ok && try_again(opened)) disk.open_input(filebasetxtpath, FILEBASETXT, opened);
      if (!opened.ok) {
        line.assign("Opened HDR fine, but I can't open RA filebase .TXT #");
        ra::append_decimal(line, an);
        line += " file and read it\n";
        host::fail(line, opened);
      }

      listing_path(dirname, an);
      run.create_output(dirname, DIRfile, try_again);

      const AccessText access = access_text(area);
      listing_reference(arealine, an);
      arealine += ' ';
      arealine += access.view();
      arealine += ' ';
      arealine += fileareadesc;
      arealine += '\n';
      if (observer != nullptr) {
        observer->area_converted(an, area, access.view(), past_end,
                                 std::string_view(arealine).substr(0, arealine.size() - 1));
      }
      FARfile.put(arealine);

      // The primary group, then the three alternate groups; only the low bytes count.
      const uint8_t grps[4] = {
          static_cast<uint8_t>(area.group), static_cast<uint8_t>(area.altgroup[0]),
          static_cast<uint8_t>(area.altgroup[1]), static_cast<uint8_t>(area.altgroup[2])};
      for (uint8_t grp : grps) {
        if (grp == 0) continue;
        fgrp_name.set(grp);
        line.assign("Opening new TBBS ");
        line += fgrp_name.path();
        line += " output file as alternate group.\n\n";
        say(line);
        if (observer != nullptr) {
          observer->area_group(grp, fgrp_name.path(), fgrp_name.file_name());
        }
        std::unique_ptr<host::TextOutput>& TFGROUP = group_lists[grp];
        if (TFGROUP == nullptr) {
          TFGROUP = std::make_unique<host::TextOutput>(kGroupListBuffer);
          // A list the group phase made is continued; one from an earlier run holds the
          // area lines that run wrote, which a pruning run writes anew. Whether there is
          // one is asked before the output is opened, which makes its name one the run
          // writes.
          const bool earlier = !run.writes_group_list(grp) && disk.exists(fgrp_name.path());
          const bool rewrite = earlier && run.prune;
          const host::TextOutput::Mode mode =
              rewrite ? host::TextOutput::Mode::kCreate : host::TextOutput::Mode::kAppend;
          opened = disk.open_output(fgrp_name.path(), mode, *TFGROUP);
          if (!opened.ok && try_again(opened)) {
            opened = disk.open_output(fgrp_name.path(), mode, *TFGROUP);
          }
          if (!opened.ok) {
            host::fail("Error opening file " + std::string(fgrp_name.path()) + "\n", opened);
          }
          if (earlier && sift_group_list(disk, fgrp_name.path(), filebasepath,
                                         rewrite ? &*TFGROUP : nullptr) > 0) {
            ++run.lists_repeated;
          }
          run.note_group_list(grp);
          lists_opened.push_back(grp);
        }
        TFGROUP->put(arealine);
      }

      // An area without a whole record has nothing for the threads: they start with the
      // first that has one, and a base of empty areas starts none.
      if (pipeline == nullptr && may_start && FILEBASEHDR.size_at_open() >= ra::kFileshdrSize) {
        may_start = false;
        pipeline = std::make_unique<EntryPipeline>(console, ALLFILES, counters.fc, run.work,
                                                   run.nameless_comments);
        // Where the system gives no thread, the entries are converted on this one.
        if (!pipeline->start()) pipeline.reset();
      }
      if (pipeline != nullptr) {
        area_files->filepath.assign(filepath);
        area_files->ac = counters.ac;
        pipeline->convert(std::move(area_files));
        continue;
      }
      convert_area_files(FILEBASEHDR, FILEBASETXT, DIRfile, ALLFILES, filepath, counters, observer,
                         run.nameless_comments);
      if (observer != nullptr) {
        observer->area_done(filebasehdrpath, FILEBASEHDR.position() % ra::kFileshdrSize);
      }

      DIRfile.close();
      FILEBASEHDR.close();
      FILEBASETXT.close();
    }
    // The group lists close after the last area's lines are written, as their failures
    // come after the areas'.
    if (pipeline != nullptr) pipeline->finish();
  } catch (...) {
    // A failure met here waits for the areas before it; one the pipeline raised is the
    // run's own already.
    if (pipeline != nullptr && !pipeline->raised()) pipeline->fail(std::current_exception());
    throw;
  }
  pipeline.reset();
  for (uint8_t grp : lists_opened) group_lists[grp]->close();
  if (observer != nullptr) observer->areas_done();
}

}  // namespace tbbs
