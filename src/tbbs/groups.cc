#include "tbbs/groups.h"

#include <cstdint>
#include <string>

#include "host/input_file.h"
#include "host/io_error.h"
#include "host/text_output.h"
#include "ra/decimal.h"
#include "ra/record_io.h"
#include "ra/records.h"
#include "tbbs/file_names.h"

namespace tbbs {
namespace {

// A group list file receives a two-line heading here and one line per area later.
constexpr size_t kGroupListBuffer = 4096;

}  // namespace

void convert_groups(Conversion& run, GroupObserver* observer) {
  host::Disk& disk = run.disk;
  host::Console& console = run.console;
  console.progress("Opening Remote Access FGROUP.RA output file.\n\n");
  host::InputFile FGROUPRA;
  host::OpenResult opened = disk.open_input(kGroupsPath, FGROUPRA);
  if (!opened.ok) {
    host::IoError error("Error opening FGROUPS.RA for reading\n", opened.host_path, opened.reason);
    // Unlike the other inputs, it is not in the folder RA names.
    error.hint = std::string(kGroupsPath.substr(kGroupsPath.rfind('\\') + 1)) +
                 " is always read from " + std::string(kGroupsFolder) + ", whatever RA says";
    throw error;
  }

  host::TextOutput MENU;
  run.create_output(kMenuPath, MENU);
  std::string line;  // console and menu lines, built in one reused buffer
  line.assign(
      "Entry:\n"
      "@Cpos(5,5)[A] All files areas:\n"
      "KEY=A TYPE=4 OPT DATA=");
  line += kBoardFolder;
  line += kFarName;
  line += " /F\n";
  MENU.put(line);

  ra::RecordBuffer<ra::kGroupSize> fgroup{};
  GroupListPath fgrp_name;
  host::TextOutput TFGROUP(kGroupListBuffer);

  // The group number is the record's position in the file; unnamed records use theirs up.
  int64_t grp = 1;
  bool end = ra::read_record(FGROUPRA, fgroup);
  while (!end) {
    const ra::GROUP group = ra::GROUP::decode(fgroup);
    if (group.l1 != 0) {
      const std::string_view groupname = group.name;
      fgrp_name.set(grp);
      run.note_group_list(grp);
      if (observer != nullptr) observer->group_named(grp);

      line.clear();
      ra::append_decimal(line, grp);
      line += ' ';
      line += groupname;
      line += "\nOpening new TBBS ";
      line += fgrp_name.path();
      line += " output file.\n\n";
      console.progress(line);

      run.create_output(fgrp_name.path(), TFGROUP);
      TFGROUP.put("~ File Group: ");
      TFGROUP.put(groupname);
      TFGROUP.put("\n~ \n");
      TFGROUP.close();

      line.assign("Entry:\n@Cpos(");
      ra::append_decimal(line, grp + 5);
      line += ",5)[";
      ra::append_decimal(line, grp);
      line += "] ";
      line += groupname;
      line += ":\nKEY=";
      ra::append_decimal(line, grp);
      line += " TYPE=4 OPT DATA=";
      line += kBoardFolder;
      line += fgrp_name.file_name();
      line += " /F\n";
      MENU.put(line);
    }
    end = ra::read_record(FGROUPRA, fgroup);
    ++grp;
  }

  if (observer != nullptr) observer->groups_read(grp - 1, FGROUPRA.position() % ra::kGroupSize);
  FGROUPRA.close();
  MENU.close();
}

}  // namespace tbbs
