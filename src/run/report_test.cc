// The conversion report of the built program: one installation per kind of finding, the
// sample installation's whole report, and the rule that asking for a report changes
// neither the outputs nor the console.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "run/run.h"
#include "testing/installation.h"
#include "testing/program.h"
#include "testing/system_words.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::area;
using testing_support::encode;
using testing_support::entry;
using testing_support::files_under;
using testing_support::group;
using testing_support::Installation;
using testing_support::kNothingChanged;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::read_text_file;
using testing_support::TempDir;
using testing_support::write_file;

// A literal alone would lose its NUL when turned into a string, so the byte is added by hand. It
// ends the description in the text file, which packs descriptions one after another and points
// into them by offset.
const std::string kText = std::string("A short description") + '\0';
// Fifty letters against a line of 44 columns, so an entry that carries this description yields one
// "word cut" finding.
const std::string kLongWord = std::string(50, 'w') + '\0';

// Returns `report` with the values of its heading that differ from run to run, the
// version, the time and the host folders, as {version}, {time} and {folder}.
std::string without_run_values(const std::string& report) {
  std::string out;
  size_t at = 0;
  // Replacement stops at the first empty line. Text further down that happens to start like a
  // heading line, such as "drive ", is compared as it stands.
  bool heading = true;
  while (at < report.size()) {
    size_t end = report.find('\n', at);
    // One past the line feed, so each line keeps its own end and the joined result has the same
    // line ends as the input. A last line without a line feed runs to the end of the report.
    end = end == std::string::npos ? report.size() : end + 1;
    std::string line = report.substr(at, end - at);
    at = end;
    if (line == "\n") heading = false;
    if (heading) {
      if (line.starts_with("program: fbconvert ")) line = "program: fbconvert {version}\n";
      if (line.starts_with("started: ")) line = "started: {time}\n";
      if (line.starts_with("current folder: ")) line = "current folder: {folder}\n";
      // The first 9 characters are "drive C: ", and the tail starts at the last " (", which says
      // where the folder came from. Searching from the back keeps a folder whose own name holds "
      // (" from being split too early. The line must hold " (", or the second substr throws.
      if (line.starts_with("drive "))
        line = line.substr(0, 9) + "{folder}" + line.substr(line.rfind(" ("));
    }
    out += line;
  }
  return out;
}

// Runs the converter to its end in the installation's work folder, with the variables that place
// its drives on the host. Cases that need an earlier run call this too, so both runs see the same
// folders.
ProgramResult convert(const Installation& inst, const std::vector<std::string>& args) {
  return testing_support::run_program(FBCONVERT_BIN, args, inst.environment(), inst.work_dir());
}

// The installation each case starts from: group 1 Games, area 1 Files in group 1 with
// one listed entry, and nothing odd.
void write_plain(Installation& inst) {
  // A case later calls the same writers again with other data, and the last write stands. What a
  // case does not rewrite, such as the header file of area 1, stays as made here.
  inst.write_config();
  inst.write_groups({group("Games")});
  // No folder is made for this path. A case that wants entries compared with real files must
  // create c/FILES under the installation's root itself.
  ra::FILES files = area("Files", "C:\\FILES");
  files.group = 1;
  inst.write_areas({files});
  inst.write_area_files(1, {entry("ONE.ZIP", 10)}, &kText);
}

// Gives each area the same name and path, so several of them in one files.ra share one folder. An
// `alt1` of 0 leaves the area in its main group alone.
ra::FILES area_in(uint16_t grp, uint16_t alt1 = 0) {
  ra::FILES files = area("Files", "C:\\FILES");
  files.group = grp;
  files.altgroup[0] = alt1;
  return files;
}

// Returns the default folder of drive `letter` when no variable names it.
std::string default_drive_folder(char letter) {
#ifdef _WIN32
  return std::string(1, letter) + ":";
#else
  // `letter` must be a capital: 'E' gives /mnt/e.
  return std::string("/mnt/") + static_cast<char>(letter - 'A' + 'a');
#endif
}

// Returns a drive letter that no variable of an installation names and whose default
// folder is not on this host.
char absent_drive_letter() {
  // The search goes down from Q and stops no lower than E, so C and D, which the installation's
  // variables name, are never returned. The slash added to the folder matters on Windows, where
  // "Q:" alone means the current folder of that drive and not its root.
  char letter = 'Q';
  while (letter > 'E' && fs::exists(default_drive_folder(letter) + "/")) --letter;
  return letter;
}

// Each case starts from the plain installation, applies one change, runs the converter and looks
// for its lines in the report. Order is not checked and further lines are allowed, so a case lists
// what it is about and nothing else. The counts in the summary lines are what catch a finding made
// too often.
TEST(ReportTest, EachKindOfFinding) {
  // Chosen once for the whole table, because the expected lines of a case are built from it
  // together with the path its area gets.
  const char absent = absent_drive_letter();
  const std::string off_host = std::string(1, absent) + ":\\CDROM";
  struct Case {
    // Names the case in the failure message through SCOPED_TRACE, since the cases share one loop.
    std::string what;
    std::function<void(Installation&)> change;  // applied after write_plain
    // A {rel} in a line is replaced by a host path before the search, since the temporary folder
    // is not known when the table is built.
    std::vector<std::string> lines;             // report lines expected, each whole
  } cases[] = {
      {"flags the access clause cannot carry",
       [](Installation& inst) {
         ra::FILES files = area_in(1);
         // Bit 0 of a byte is flag 1 of its letter: 0x89 has bits 0, 3 and 7 set, hence A1, A4 and
         // A8. Two of the six flags have no place in the clause, A1 and D8, yet the summary counts
         // areas and not flags, so it says 1.
         files.flags = {0x89, 0x20, 0x01, 0x80};  // A1 A4 A8 B6 C1 D8
         inst.write_areas({files});
       },
       {"area 1: access: 'A1=--XXXX-- P>=0'", "area 1: flags not carried over: A1 D8",
        "  areas with flags not carried over: 1"}},
      {"the heading: which run, with what program, when and where",
       [](Installation&) {},
       {"fbconvert conversion report", "program: fbconvert " FBCONVERT_VERSION,
        "a real run: the outputs are replaced together at its end", "RA: D:\\RA",
        "drive C: {c} (FBCONVERT_DRIVE_C)", "drive D: {d} (FBCONVERT_DRIVE_D)",
#ifndef _WIN32  // the current folder as wine names it
        "current folder: {work}",
#endif
        "Summary", "  The run writes 5 files: 5 new, 0 changed, 0 unchanged, 0 appended to."}},
#ifndef _WIN32  // there a drive without a variable is the drive itself
      {"a drive that no variable names",
       [](Installation& inst) { inst.write_areas({area("Files", "E:\\CDROM")}); },
       {"drive E: /mnt/e (the default: FBCONVERT_DRIVE_E is not set)"}},
#endif
      {"a level above 255",
       [](Installation& inst) {
         ra::FILES files = area_in(1);
         // 300 does not fit in a byte. The level written is 254, not 255, and the finding gives
         // both the old and the new number.
         files.security = 300;
         inst.write_areas({files});
       },
       {"area 1: access: 'A1=-------- P>=254'", "area 1: level 300 written as 254",
        "  levels written as 254: 1"}},
      {"groups without a heading",
       [](Installation& inst) {
         // The second record exists but its name is empty, which makes "2 groups, 1 named".
         inst.write_groups({group("Games"), ra::GROUP{}});
         // One area meets both reasons for a missing heading: group 2 has a record without a name,
         // group 7 has no record. Each gets its own message, and the summary counts the two slots.
         inst.write_areas({area_in(2, 7)});
       },
       {"FGROUPS.RA: 2 groups, 1 named",
        "group 2 has no name: FGROUP02.FAR gets no heading, for area 1",
        "group 7 has no record in FGROUPS.RA: FGROUP07.FAR gets no heading, for area 1",
        "  group slots without a heading: 2"}},
      {"a group without a heading for several areas, said once",
       [](Installation& inst) {
         // Areas 1, 2, 3 and 5 name group 7 and area 4 does not, so the one message must join the
         // run of numbers and leave the gap: "areas 1 to 3 and 5". The summary still counts 4
         // slots.
         inst.write_areas({area_in(7), area_in(7), area_in(7), area_in(1), area_in(7)});
         // Area 1 has its header file from write_plain. The others need one as well, since an area
         // without a header file is not converted and would leave the list of areas in the
         // message.
         for (int an : {2, 3, 4, 5}) inst.write_area_files(an, {}, &kText);
       },
       {"group 7 has no record in FGROUPS.RA: FGROUP07.FAR gets no heading, for areas 1 to 3 "
        "and 5",
        "  group slots without a heading: 4"}},
      {"named groups past the numbers an area can name",
       [](Installation& inst) {
         // 300 default records with just the first and the last named. The count of 2 shows that
         // names are looked for right to the end of the file.
         std::vector<ra::GROUP> groups(300);
         groups[0] = group("Games");
         groups[299] = group("Far");
         inst.write_groups(groups);
       },
       {"FGROUPS.RA: 300 groups, 2 named"}},
      {"an area in a group twice",
       [](Installation& inst) { inst.write_areas({area_in(1, 1)}); },
       {"area 1: group 1 given again: the area line goes into FGROUP01.FAR once more",
        "  groups given again: 1"}},
      {"header files past the end of files.ra",
       [](Installation& inst) { inst.write_area_files(3, {entry("THREE.ZIP", 3)}, &kText); },
       {"files.ra holds 1 record: area numbers 2 to 1000 are tried under the last record's "
        "name and path",
        "area 3: Files",
        "past the end of files.ra, converted under the name, path, level, flags and groups "
        "the last record left: area 3",
        "  areas past the end of files.ra: 1"}},
      {"an empty files.ra",
       [](Installation& inst) { inst.write_areas({}); },
       {"files.ra holds no records: area numbers 1 to 1000 are tried with an empty name and path",
        "area 1: empty name and path", "  areas with an empty name or path: 1"}},
      {"a files.ra record no Remote Access base holds",
       [](Installation& inst) {
         ra::FILES damaged = area("Damaged", "C:\\DAMAGED");
         // The report calls this the length byte of the password, and 200 is past the 15
         // characters of that field. The sound record in front makes the finding prove that it
         // counts records from 1 and names the second.
         damaged.l3 = 200;
         inst.write_areas({area_in(1), damaged});
       },
       {"files.ra record 2 is no Remote Access file area: the length byte of its password is "
        "200, past the 15 characters of the field; the area is converted as the record reads",
        "  files.ra records no Remote Access base holds: 1"}},
      {"an empty path",
       [](Installation& inst) { inst.write_areas({area("Files")}); },
       {"area 1: empty path", "  areas with an empty name or path: 1"}},
      {"an area record without a header file",
       [](Installation& inst) {
         // The second area gets a record but no header file, as write_plain made one for area 1
         // alone.
         inst.write_areas({area_in(1), area("Inbox", "C:\\IN")});
       },
       {"area 2: Inbox", "area 2: path: C:\\IN", "area 2: not converted: no header file",
        "  areas not converted, with a record but no header file: 1"}},
      {"header files the run never looks at",
       [](Installation& inst) {
         // Numbers 0 and 1001 lie outside the 1 to 1000 that are tried, and "07" is not how area 7
         // is spelled. The name fdbx.hdr holds no number and is not reported, so four names give
         // three findings.
         for (const char* name : {"fdb0.hdr", "FDB1001.HDR", "fdb07.hdr", "fdbx.hdr"})
           write_file(inst.ra_dir() + "/filebase/hdr/" + name, "");
         // A file of another kind in the header folder must not be reported either, or the count
         // would be 4.
         write_file(inst.ra_dir() + "/filebase/hdr/notes.txt", "");
         inst.write_area_files(1000, {}, &kText);  // fdb1000.hdr, the last one it opens
       },
       {"header file never looked at: D:\\RA\\filebase\\hdr\\FDB1001.HDR",
        "header file never looked at: D:\\RA\\filebase\\hdr\\fdb0.hdr",
        "header file never looked at: D:\\RA\\filebase\\hdr\\fdb07.hdr",
        "  header files never looked at: 3"}},
#ifndef _WIN32  // a Windows folder cannot hold two names that differ only in case
      {"a second spelling of a header file",
       [](Installation& inst) { write_file(inst.ra_dir() + "/filebase/hdr/FDB1.HDR", ""); },
       {"header file never looked at: D:\\RA\\filebase\\hdr\\FDB1.HDR",
        "  header files never looked at: 1"}},
#endif
      {"partial records",
       [](Installation& inst) {
         // Five bytes where the record takes 6331. Together with the three tails below, this makes
         // the 4 partial records of the summary.
         testing_support::write_file(inst.ra_dir() + "/config.ra", "short");
         inst.write_groups({group("Games")}, "ten bytes!");
         // This tail is treated unlike the others: its 100 bytes are read over the start of the
         // record before them, and what that leaves serves area numbers 2 to 1000. The tails of
         // FGROUPS.RA and the header file are not read.
         inst.write_areas({area_in(1)}, std::string(100, 'x'));
         // A whole record followed by the first 50 bytes of another. The whole one must still be
         // converted, the rest be reported by its length.
         inst.write_area_files(1, {entry("ONE.ZIP", 10)}, &kText,
                               encode(entry("P", 1)).substr(0, 50));
       },
       {"config.ra holds 5 of the 6331 bytes of its record",
        "FGROUPS.RA ends in a partial record of 10 bytes, not read",
        "files.ra holds 1 record and a partial record of 100 bytes, read over the start of the "
        "record before it: area numbers 2 to 1000 are tried under what that leaves",
        "area 1: D:\\RA\\filebase\\hdr\\fdb1.hdr ends in a partial record of 50 bytes, not read",
        "  partial records: 4"}},
      {"listings from an earlier run",
       [](Installation& inst) {
         // 13 has no area here, and 0 and 1001 are out of range, so these three are findings. The
         // name notes.dir has no number and is left alone.
         for (const char* name : {"13.dir", "1000.DIR", "1001.dir", "0.dir", "1.DIR", "notes.dir"})
           write_file(inst.out_dir() + "/" + name, "old");
         // Makes the run convert area 1000 although files.ra holds one record, so 1000.DIR is
         // replaced and is no leftover.
         inst.write_area_files(1000, {}, &kText);
       },
       // 1.DIR and 1000.DIR are the files that the listings of areas 1 and 1000 replace.
       {"listing not written by this run: c:\\tbbs\\files\\0.dir",
        "listing not written by this run: c:\\tbbs\\files\\1001.dir",
        "listing not written by this run: c:\\tbbs\\files\\13.dir",
        "  listings not written by this run: 3"}},
      {"the list of an unnamed group from an earlier run",
       [](Installation& inst) {
         // FGROUPS.RA has one group, so group 5 has no name and its list is appended to instead of
         // made anew. That is why lines of an earlier run would stay in it and why the report
         // mentions the file.
         write_file(inst.out_dir() + "/FGROUP05.FAR",
                    "C:\\TBBS\\FILES\\9.DIR 'A1=-------- P>=0' Old\r\n");
         // Two areas add to the list of group 5, but the file is named and counted once. Group 6
         // is without a name as well, but has no file from before, so it adds nothing to the
         // count.
         inst.write_areas({area_in(5), area_in(5), area_in(6)});
         inst.write_area_files(2, {}, &kText);
         inst.write_area_files(3, {}, &kText);
       },
       {"group list from before the run, appended to: c:\\tbbs\\files\\FGROUP05.FAR",
        "  group lists from before the run: 1"}},
      {"entries by what became of them",
       [](Installation& inst) {
         ra::FILESHDR nameless = entry("GHOST.ZIP", 5);
         // A name length of 0 makes the entry nameless although the letters of GHOST.ZIP are still
         // in the field. The report can then only point to it by position, as record 10.
         nameless.l1 = 0;
         // The ten entries split into 1 listed, 3 indexed only, 2 comment lines and 4 not carried
         // over. Size 0 with a deleted or unlisted bit makes a comment line, while size 0 without
         // such a bit is indexed only. Where two bits are set one reason is given: 0x0A counts as
         // unlisted, and 0x28 as notavailable, not offline.
         inst.write_area_files(
             1,
             {entry("ONE.ZIP", 10), entry("NOTE", 0, 0x01), entry("TWO.ZIP", 0, 0x0A),
              entry("GONE.ZIP", 5, 0x02), entry("GONE2.ZIP", 5, 0x28), entry("TAPE.ZIP", 5, 0x20),
              entry("LOCK.ZIP", 5, 0x10), entry("ZERO.ZIP", 0), entry("NEG.ZIP", -1), nameless},
             &kText);
       },
       {"area 1: not carried over: GONE.ZIP (unlisted)",
        "area 1: not carried over: GONE2.ZIP (notavailable)",
        "area 1: not carried over: TAPE.ZIP (offline)", "area 1: indexed only: LOCK.ZIP (locked)",
        "area 1: indexed only: ZERO.ZIP (size 0 or less)",
        "area 1: indexed only: NEG.ZIP (size 0 or less)",
        "area 1: not carried over: record 10 (nameless)",
        "area 1: entries read: 10; listed: 1; indexed only: 3 (locked 1, size 0 or less 2); "
        "comment lines: 2 (deleted 1, unlisted 1); not carried over: 4 (unlisted 1, "
        "notavailable 1, offline 1, nameless 1)",
        "  entries read: 10", "    listed: 1", "    indexed only: 3 (locked 1, size 0 or less 2)",
        "    comment lines: 2 (deleted 1, unlisted 1)",
        "    not carried over: 4 (unlisted 1, notavailable 1, offline 1, nameless 1)"}},
      {"descriptions longer than the 512 bytes read",
       [](Installation& inst) {
         // 512 bytes and a NUL, 513 bytes, and 512 bytes at the end of the file.
         const std::string txt =
             std::string(512, 'a') + '\0' + std::string(513, 'b') + '\0' + std::string(512, 'c');
         // The offsets follow from the text: a's at 0 to 511 and a NUL at 512, b's from 513 to
         // 1025 and a NUL at 1026, c's from 1027. LONG.ZIP and NOTE point at the same 513 b's and
         // both count, so a comment entry is cut like a listed one. END.ZIP has 512 bytes ended by
         // the file itself and is not cut.
         inst.write_area_files(1,
                               {entry("FITS.ZIP", 1, 0, 0), entry("LONG.ZIP", 1, 0, 513),
                                entry("NOTE", 0, 0x02, 513), entry("END.ZIP", 1, 0, 1027)},
                               &txt);
       },
       {"area 1: description cut at 512 bytes: LONG.ZIP",
        "area 1: description cut at 512 bytes: NOTE", "  descriptions cut at 512 bytes: 2"}},
      {"descriptions that do not fit 20 lines or hold words longer than a line",
       [](Installation& inst) {
         // Two such words and the space between them take 45 columns, one more than a line holds.
         // The loop stops at 22 words of 23 bytes, 506 in all, which stays below the 512 bytes
         // read, so the limit of 20 lines is the one that cuts.
         std::string lines;  // words of 22 letters, one to a line: 22 lines
         while (lines.size() < 500) lines += std::string(22, 'w') + ' ';
         // 100 letters fall into pieces of 44, 44 and 12.
         const std::string one = std::string(100, 'x');  // a word cut twice, counted once
         // Both words, of 50 and 45 letters, are longer than 44 columns, which gives the "(2)"
         // after TWO.ZIP. With the one word of ONE.ZIP the summary comes to 3.
         const std::string two = std::string(50, 'y') + ' ' + std::string(45, 'z');
         const std::string txt = lines + '\0' + one + '\0' + two + '\0';
         // Finds a description's offset from its text, so the offsets follow when a text is
         // altered. For `one` this is 507, after 506 bytes and a NUL. It needs each text to occur
         // first at its own start.
         const auto at = [&](const std::string& d) { return static_cast<int32_t>(txt.find(d)); };
         inst.write_area_files(1,
                               {entry("LINES.ZIP", 1, 0, 0), entry("ONE.ZIP", 1, 0, at(one)),
                                entry("TWO.ZIP", 1, 0, at(two))},
                               &txt);
       },
       {"area 1: description cut at 20 lines: LINES.ZIP", "area 1: word cut at 44 columns: ONE.ZIP",
        "area 1: words cut at 44 columns: TWO.ZIP (2)", "  descriptions cut at 20 lines: 1",
        "  words cut at 44 columns: 3"}},
      {"names in code page 437, as UTF-8",
       [](Installation& inst) {
         // In code page 437, 0x82 is an e with an acute accent, 0xB3 a vertical line and 0x8E an A
         // with a diaeresis. These come out as UTF-8, while the control character 0x07 has to
         // appear as the four characters \x07.
         ra::FILES files = area("Caf\x82 \xB3 Games\x07", "C:\\F\x8EL");
         files.group = 1;
         inst.write_areas({files});
         // The long word is there to provoke a finding, because an entry's name shows up in the
         // report only when there is something to say about it.
         inst.write_area_files(1, {entry("\x82T\xC9.ZIP", 1)}, &kLongWord);
       },
       {"area 1: Caf\xC3\xA9 \xE2\x94\x82 Games\\x07", "area 1: path: C:\\F\xC3\x84L",
        "area 1: word cut at 44 columns: \xC3\xA9T\xE2\x95\x94.ZIP"}},
      {"an area whose folder is missing, and one whose files are checked",
       [](Installation& inst) {
         // The path ends in a backslash. The report quotes it as the record has it, but gives the
         // host folder without a slash at its end.
         inst.write_areas({area_in(1), area("Elsewhere", "C:\\NOWHERE\\")});
         // The entries offered to callers are missing with the folder: not the offline one.
         inst.write_area_files(
             2, {entry("TWO.ZIP", 2), entry("LOCK2.ZIP", 5, 0x10), entry("AWAY2.ZIP", 5, 0x20)},
             &kText);
         // The names in the folder are matched ignoring case; a folder in it is no file.
         for (const char* name : {"one.zip", "GONE.ZIP", "EXTRA.TXT", "Zz"})
           write_file(inst.root() + "/c/FILES/" + name, "");
         // An entry called SUB exists as well. As the name belongs to a folder, the entry counts
         // as missing, and the folder is not listed as an extra file.
         fs::create_directories(inst.root() + "/c/FILES/SUB");
         // LOST.ZIP, SUB and LOCK.ZIP are missing, which with the 2 of area 2 makes 5. Offline
         // entries work the other way round: AWAY.ZIP is absent but not missing, and GONE.ZIP is
         // present but not extra, because an entry names it.
         inst.write_area_files(
             1,
             {entry("ONE.ZIP", 10), entry("LOST.ZIP", 10), entry("SUB", 10),
              entry("LOCK.ZIP", 5, 0x10), entry("GONE.ZIP", 5, 0x20), entry("AWAY.ZIP", 5, 0x20)},
             &kText);
       },
       {"area 1: missing from its folder: LOST.ZIP", "area 1: missing from its folder: SUB",
        "area 1: missing from its folder: LOCK.ZIP",
        "area 1: in the folder, not in the file base: EXTRA.TXT",
        "area 1: in the folder, not in the file base: Zz",
        "area 2: folder missing: C:\\NOWHERE\\ ({c/NOWHERE}): the 2 files its entries offer are "
        "missing",
        "  files missing from their folder: 5", "  area folders missing: 1",
        "  files in a folder, not in the file base: 2"}},
      {"an area on a drive that is not on this host",
       [&](Installation& inst) {
         // Area 1 stays on drive C:, so that one area can be checked and the other cannot.
         inst.write_areas({area_in(1), area("CD-ROM", off_host)});
         inst.write_area_files(2, {entry("TWO.ZIP", 2)}, &kText);
         // Writing this file also makes the folder of area 1, so the files of area 1 are checked
         // and the summary counts area 2 alone as unchecked.
         write_file(inst.root() + "/c/FILES/ONE.ZIP", "");
       },
       {std::string("files not checked: drive ") + absent +
            ": is not on this host (FBCONVERT_DRIVE_" + absent + " is not set and " +
            default_drive_folder(absent) + " is not there), for area 2",
        "  areas whose files were not checked: 1"}},
      {"a folder of several areas, listed once under the first",
       [](Installation& inst) {
         // Areas 1, 2 and 4 name one folder although area 2 spells it in lower case with a
         // backslash at the end. Area 3 has a folder of its own and must stay out of the shared
         // group.
         inst.write_areas(
             {area_in(1), area("Again", "c:\\files\\"), area("Other", "C:\\ELSE"), area_in(1)});
         inst.write_area_files(2, {entry("TWO.ZIP", 2)}, &kText);
         inst.write_area_files(3, {entry("THREE.ZIP", 3)}, &kText);
         // GONE.ZIP is in no folder. It is reported for area 4, whose entry it is, though the
         // folder's extra files are reported under area 1.
         inst.write_area_files(4, {entry("FOUR.ZIP", 4), entry("GONE.ZIP", 4)}, &kText);
         for (const char* name : {"ONE.ZIP", "TWO.ZIP", "FOUR.ZIP", "EXTRA.TXT"})
           write_file(inst.root() + "/c/FILES/" + name, "");
         write_file(inst.root() + "/c/ELSE/THREE.ZIP", "");
       },
       // Each area's entries are matched with the folder's files; a file in none of them
       // is named once, and no file is taken as missing or extra for another area's sake.
       {"area 1: folder shared with areas 2 and 4: the files that no entry of these areas names",
        "area 1: in the folder, not in the file base: EXTRA.TXT",
        "area 4: missing from its folder: GONE.ZIP", "  files missing from their folder: 1",
        "  files in a folder, not in the file base: 1"}},
      {"a folder of several areas, each of its files named by their entries",
       [](Installation& inst) {
         // Each file in the shared folder belongs to one of the two areas. The report then says so
         // in the line about sharing, in place of announcing a list of extra files.
         inst.write_areas({area_in(1), area_in(1)});
         inst.write_area_files(2, {entry("TWO.ZIP", 2)}, &kText);
         for (const char* name : {"ONE.ZIP", "TWO.ZIP"})
           write_file(inst.root() + "/c/FILES/" + name, "");
       },
       {"area 1: folder shared with area 2: each of its files is named by an entry of these "
        "areas"}},
      {"a name in an area folder that is not ASCII, as UTF-8 on every system",
       [](Installation& inst) {
         // The stream in the next step does not make missing folders, so this one has to exist
         // first.
         fs::create_directories(inst.root() + "/c/FILES");
         // A path built from a u8 literal is taken as UTF-8 on each system. A plain narrow string
         // would be read in the system's code page on Windows and could name another file.
         std::ofstream(fs::path(inst.root() + "/c/FILES") / fs::path(u8"caf\u00e9.txt"));
       },
       {"area 1: in the folder, not in the file base: caf\xC3\xA9.txt"}},
      // Its staged files and its lock are the run's own: only the older listing is a finding.
      {"an area whose folder is the output folder, where the run stages its outputs",
       [](Installation& inst) {
         // The same folder as the program's output folder, in another case. While the run lists
         // this folder, its own working files are in it.
         ra::FILES files = area("Files", "C:\\TBBS\\FILES");
         files.group = 1;
         inst.write_areas({files});
         // The run replaces this listing at its end, but it is there when the folder is compared
         // with the entries, so it is the one extra file expected.
         write_file(inst.out_dir() + "/1.dir", "an older listing\r\n");
       },
       {"area 1: in the folder, not in the file base: 1.dir",
        "  files in a folder, not in the file base: 1"}},
      {"no area folder on this host",
       [](Installation& inst) {
         // Neither folder exists. Instead of one missing folder per area the report gives a single
         // line that names the first area as the example, and counts both areas as unchecked.
         inst.write_areas({area_in(1), area("Elsewhere", "C:\\NOWHERE")});
         inst.write_area_files(2, {entry("TWO.ZIP", 2)}, &kText);
       },
       {"files not checked: no area folder is on this host (the first, area 1: C:\\FILES)",
        "  areas whose files were not checked: 2"}},
#ifndef _WIN32  // the system's words differ, and there is no named pipe
      {"an area folder that cannot be listed",
       [](Installation& inst) { write_file(inst.root() + "/c/FILES", ""); },
       {"area 1: files not checked: {c/FILES}: Not a directory",
        "  areas whose files were not checked: 1"}},
      {"names in an area folder that are no UTF-8 or hold control characters, escaped",
       [](Installation& inst) {
         // Some of these are not UTF-8: the lone bytes 0x82 and 0xC9, and ED A0 80, which encodes
         // a surrogate. Others are valid but break or steer a line: line feed, escape, delete,
         // U+0085 and U+2028. Each must come out as \x escapes, byte by byte, or one finding could
         // spread over several lines of the report.
         for (const char* name : {"\x82T\xC9.ZIP", "A\nB.ZIP", "C\x1B[1mD", "STAR\x7FX.ZIP",
                                  "\xED\xA0\x80", "NEXT\xC2\x85LINE", "LINE\xE2\x80\xA8SEP"})
           write_file(inst.root() + "/c/FILES/" + name, "");
       },
       {"area 1: in the folder, not in the file base: A\\x0AB.ZIP",
        "area 1: in the folder, not in the file base: C\\x1B[1mD",
        "area 1: in the folder, not in the file base: STAR\\x7FX.ZIP",
        "area 1: in the folder, not in the file base: NEXT\\xC2\\x85LINE",
        "area 1: in the folder, not in the file base: LINE\\xE2\\x80\\xA8SEP",
        "area 1: in the folder, not in the file base: \\x82T\\xC9.ZIP",
        "area 1: in the folder, not in the file base: \\xED\\xA0\\x80"}},
      {"a named pipe in an area folder, which is listed but never opened",
       [](Installation& inst) {
         fs::create_directories(inst.root() + "/c/FILES");
         // Opening a pipe that has no writer blocks, so a run that opened this one to look at it
         // would hang. The quotes keep a temporary path with spaces in one piece for the shell. A
         // failed ASSERT in a lambda leaves just the lambda, and the case goes on to its run.
         ASSERT_EQ(std::system(("mkfifo '" + inst.root() + "/c/FILES/ONE.ZIP'").c_str()), 0);
         // The first pipe matches the entry ONE.ZIP, this one matches none. It shows that names
         // are compared for pipes as for other files.
         ASSERT_EQ(std::system(("mkfifo '" + inst.root() + "/c/FILES/PIPE'").c_str()), 0);
       },
       {"area 1: in the folder, not in the file base: PIPE"}},
#endif
      {"what the run does to each output",
       [](Installation& inst) {
         // Group 1 has a name and group 2 has no record, so one area gives a list that is made
         // anew and one that is appended to.
         inst.write_areas({area_in(1, 2)});
         // Byte for byte the line the run writes for this area, which makes files.far the one
         // unchanged output.
         write_file(inst.out_dir() + "/files.far",
                    "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' Files\r\n");
         write_file(inst.work_dir() + "/filemenu.sdl", "an older menu\r\n");
         write_file(inst.out_dir() + "/FGROUP02.FAR",
                    "C:\\TBBS\\FILES\\9.DIR 'A1=-------- P>=0' Old\r\n");
#ifndef _WIN32
         // An output that is a device is written directly and left out of the totals. So 5 files
         // are counted here: two new, and one each changed, unchanged and appended to. On Windows
         // allfiles.txt is a new file and makes the sixth.
         fs::create_symlink("/dev/null", inst.work_dir() + "/allfiles.txt");
#endif
       },
       {"Outputs", "  filemenu.sdl: changed", "  c:\\tbbs\\files\\FGROUP01.FAR: new",
#ifndef _WIN32
        "  allfiles.txt: written directly, no file (a device or a pipe)",
        "  The run writes 5 files: 2 new, 1 changed, 1 unchanged, 1 appended to.",
#else
        "  The run writes 6 files: 3 new, 1 changed, 1 unchanged, 1 appended to.",
#endif
        "  c:\\tbbs\\files\\1.dir: new",
        "  c:\\tbbs\\files\\FGROUP02.FAR: appended to (1 line added)", "  unchanged: 1 file"}},
      {"a listing that replaces one of an earlier run, by entry",
       [](Installation& inst) {
         // Descriptions of several lines: continuation lines are no entries.
         std::string words;
         while (words.size() < 200) words += "several words ";
         // Three descriptions, each ended by a NUL. `words` is 15 times 14 letters, 210 in all,
         // long enough for several lines. The third repeats it with "more" at its end, so that its
         // last line alone differs.
         const std::string txt = words + '\0' + "Other words" + '\0' + words + "more" + '\0';
         const auto at = [&](size_t n) { return static_cast<int32_t>(n); };
         // One past the NUL that follows the first text: 210 + 1 = 211.
         const int32_t other = at(words.size() + 1);
         // "Other words" and its NUL take 12 bytes, so the third text starts at 223.
         const int32_t more = at(other + 12);  // the same but for its last continuation line
         ra::FILESHDR uploaded = entry("UPL.ZIP", 9);
         inst.write_area_files(1,
                               {entry("ONE.ZIP", 10), entry("OLD.ZIP", 5), entry("SAME.ZIP", 7),
                                entry("DESC.ZIP", 4), entry("TAIL.ZIP", 4), uploaded},
                               &txt);
         // The first run leaves the listing that the run under test replaces and compares with.
         ASSERT_EQ(convert(inst, {}).status, 0);
         uploaded.uploader = "Gu\nst";  // a line break the LF rule writes as CR LF
         // Against the first set, ONE.ZIP differs in size, DESC.ZIP and TAIL.ZIP point at other
         // texts, and UPL.ZIP has another uploader: 4 changed. OLD.ZIP is gone and NEW.ZIP has
         // come. SAME.ZIP must not be mentioned. TAIL.ZIP shows that continuation lines are part
         // of the comparison.
         inst.write_area_files(
             1,
             {entry("one.zip", 11), entry("SAME.ZIP", 7), entry("NEW.ZIP", 3),
              entry("DESC.ZIP", 4, 0, other), entry("TAIL.ZIP", 4, 0, more), uploaded},
             &txt);
       },
       // Names match ignoring case; an entry whose size or date differs is changed so, one
       // whose other bytes differ in its text.
       {"area 1: changed (size or date) one.zip", "area 1: added NEW.ZIP",
        "area 1: changed (text) DESC.ZIP", "area 1: changed (text) TAIL.ZIP",
        "area 1: changed (text) UPL.ZIP", "area 1: removed OLD.ZIP",
        "  entries added to a listing: 1", "  entries removed from a listing: 1",
        "  entries changed in a listing: 4", "  c:\\tbbs\\files\\1.dir: changed"}},
      {"a listing whose comment lines and order of entries change, its entries the same",
       [](Installation& inst) {
         // Comment entries (hidden, of size 0): one kept, one changed, one dropped, one
         // new; a description of two lines makes a comment line and a line of its own.
         const std::string txt = std::string("Kept note") + '\0' + "Old note" + '\0' +
                                 "Dropped note" + '\0' + "New note" + '\0' + "Two\r\nlines" + '\0';
         const uint8_t hidden = 0x02;
         // The last argument is an offset into the text above. The five descriptions start at 0,
         // 10, 19, 32 and 41, and an edit to one of them moves those behind it.
         const ra::FILESHDR kept = entry("KEPT", 0, hidden, 0);
         const ra::FILESHDR two = entry("TWO", 0, hidden, 41);
         inst.write_area_files(1,
                               {kept, entry("ONE.ZIP", 10), entry("NOTE", 0, hidden, 10),
                                entry("TWO.ZIP", 2), entry("GONE", 0, hidden, 19), two},
                               &txt);
         ASSERT_EQ(convert(inst, {}).status, 0);
         // NOTE now points at 32 instead of 10. A comment line has no identity but its text, so
         // this counts as "Old note" removed and "New note" added, and with "Dropped note" gone
         // there are 2 removed. ONE.ZIP and TWO.ZIP change places without changing, which is
         // reported as another order and not as changed entries.
         inst.write_area_files(
             1,
             {kept, entry("TWO.ZIP", 2), entry("NOTE", 0, hidden, 32), entry("ONE.ZIP", 10), two},
             &txt);
       },
       {"area 1: comment line added: New note", "area 1: comment line removed: Old note",
        "area 1: comment line removed: Dropped note",
        "area 1: entries listed in another order than in the listing replaced",
        "  comment lines added to a listing: 1", "  comment lines removed from a listing: 2",
        "  listings whose entries are in another order: 1", "  c:\\tbbs\\files\\1.dir: changed"}},
      {"an earlier listing saved with LF line ends, its entries otherwise the same",
       [](Installation& inst) {
         inst.write_area_files(
             1, {entry("ONE.ZIP", 10), entry("TWO.ZIP", 2), entry("THREE.ZIP", 3)}, &kText);
         ASSERT_EQ(convert(inst, {}).status, 0);
         std::string listing = read_file(inst.out_dir() + "/1.dir");
         // Erases the CR of each pair and leaves the LF. Each turn removes the pair it found, so
         // the search ends when none is left.
         for (size_t at; (at = listing.find("\r\n")) != std::string::npos;) listing.erase(at, 1);
         write_file(inst.out_dir() + "/1.dir", listing);
         // ONE.ZIP differs both in size and in its line ends and is counted once, as a real
         // change. The two other entries differ in line ends alone and make up the separate count
         // of 2.
         inst.write_area_files(
             1, {entry("ONE.ZIP", 11), entry("TWO.ZIP", 2), entry("THREE.ZIP", 3)}, &kText);
       },
       // Counted once for the area, not named entry by entry; a real change still is.
       {"area 1: changed (size or date) ONE.ZIP",
        "area 1: entries whose line ends alone changed: 2", "  entries changed in a listing: 1",
        "  entries whose line ends alone changed: 2"}},
      {"a files.far and a group list that replace those of an earlier run, by area",
       [](Installation& inst) {
         inst.write_areas({area_in(1), area_in(1)});
         inst.write_area_files(2, {}, &kText);
         ASSERT_EQ(convert(inst, {}).status, 0);
         // An area keeps its number when its name changes, so area 1 must come out as one changed
         // line, not as one removed and one added.
         ra::FILES renamed = area_in(1);
         renamed.name = "Renamed";
         inst.write_areas({renamed, area_in(1), area_in(1)});
         // Without its header file area 2 is no longer converted, so its line leaves both files
         // although its record is still there.
         fs::remove(inst.ra_dir() + "/filebase/hdr/fdb2.hdr");
         // The third area brings the added line. One line added, one removed and one changed, in
         // files.far and in FGROUP01.FAR alike, give the 2 in each summary line.
         inst.write_area_files(3, {}, &kText);
       },
       // The areas are in group 1, named: its list is made anew too.
       {"area 1: line changed in files.far", "area 3: line added to files.far",
        "area 2: line removed from files.far", "area 1: line changed in FGROUP01.FAR",
        "area 3: line added to FGROUP01.FAR", "area 2: line removed from FGROUP01.FAR",
        "  area lines added to files.far or a group list: 2",
        "  area lines removed from files.far or a group list: 2",
        "  area lines changed in files.far or a group list: 2"}},
      {"an output the sysop added a line to since the last run",
       [](Installation& inst) {
         ASSERT_EQ(convert(inst, {}).status, 0);
         const std::string allfiles = inst.work_dir() + "/allfiles.txt";
         // The second run converts the same data, so without this line its five outputs would be
         // unchanged. The report must compare with what is in the file now, not with what the last
         // run wrote.
         write_file(allfiles, read_file(allfiles) + "A line of the sysop's own\r\n");
       },
       {"  allfiles.txt: changed", "  unchanged: 4 files"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, since cases leave files and earlier outputs behind that would
    // show up as findings in the next one.
    TempDir tmp;
    Installation inst(tmp.path());
    write_plain(inst);
    c.change(inst);
    ProgramResult r = convert(inst, {"--report", tmp / "report.txt"});
    // On failure the end of the console output is shown, where the error stands. The min keeps the
    // start within a string shorter than 200 characters, as substr throws beyond the end.
    EXPECT_EQ(r.status, 0) << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
    // The line feed in front lets the first line be found like the others, as a text between two
    // line feeds.
    const std::string report = "\n" + read_text_file(tmp / "report.txt");
    // Taken by copy, because the placeholder is replaced in it.
    for (std::string line : c.lines) {
      // {rel} stands for the host path of `rel` in the installation.
      if (const size_t open = line.find('{'); open != std::string::npos) {
        const size_t close = line.find('}', open);
        // In "drive C: {c} (FBCONVERT_DRIVE_C)" the braces are at 9 and 11, so 3 characters give
        // way to the path of c under the root. One placeholder per line is handled.
        line.replace(open, close + 1 - open,
                     testing_support::join(inst.root(), line.substr(open + 1, close - open - 1)));
      }
      // With a line feed on both sides a line must match from end to end, so "files missing from
      // their folder: 1" is not found in a line that ends in 15.
      EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos) << line << "\nin:" << report;
    }
  }
}

TEST(ReportTest, AFailedRunEndsItsReportWithTheMessage) {
  TempDir tmp;
  Installation inst(tmp.path());
  write_plain(inst);
  // FGROUPS.RA stays, so its line still appears under "Run" before the program stops at the file
  // that is gone.
  fs::remove(inst.ra_dir() + "/files.ra");
  ProgramResult r = convert(inst, {"--report", tmp / "report.txt"});
  EXPECT_EQ(r.status, 1);
  // The whole report is compared here, so a section or finding too many fails as well. The stop
  // message comes in the summary, the sections reached so far keep their headings, and there is no
  // "Outputs" section.
  EXPECT_EQ(without_run_values(read_text_file(tmp / "report.txt")),
            "fbconvert conversion report\n"
            "program: fbconvert {version}\n"
            "started: {time}\n"
            "a real run: the outputs are replaced together at its end\n"
            "RA: D:\\RA\n"
            "drive C: {folder} (FBCONVERT_DRIVE_C)\n"
            "drive D: {folder} (FBCONVERT_DRIVE_D)\n"
            "current folder: {folder}\n"
            "\n"
            "Summary\n"
            "  The run stopped: Error opening FILES.RA for reading\n"
            "  " +
                testing_support::join(inst.ra_dir(), "files.ra") + ": " +
                testing_support::system_words(testing_support::Failure::kNoFile) +
                "\n"
                "\n"
                "Run\n"
                "FGROUPS.RA: 1 group, 1 named\n"
                "\n"
                "Areas\n");
}

// The report's last step, putting it in place, fails the run with its reason: here a
// folder made in its place while the run is held part-way at a full console pipe.
TEST(ReportTest, AReportThatCannotBePutInPlaceFailsTheRun) {
  TempDir tmp;
  Installation inst(tmp.path());
  write_plain(inst);
  inst.write_areas({testing_support::long_named_area()});
  const std::string report = tmp / "report.txt";
  // Started without waiting for its end, unlike convert(). The output is left in the pipe until it
  // is read, which is what lets the test stop the program in the middle.
  testing_support::RunningProgram program(FBCONVERT_BIN, {"--report", report}, inst.environment(),
                                          inst.work_dir());
  // By the time this text arrives the run is past its start, where a report that cannot be made is
  // refused. A folder made now can only be met when the report is put in place.
  ASSERT_TRUE(program.read_until("Converting RA file area # 10 "));
  fs::create_directory(report);
  const ProgramResult r = program.finish();
  EXPECT_EQ(r.status, 1);
  // The console output before the message is long, so its end alone is compared.
  EXPECT_TRUE(r.out.ends_with("Error writing file " + report + "\n"))
      << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 200));
  // The outputs were already being replaced when this failed, so the message says that the commit
  // was undone, not that nothing was changed.
  EXPECT_EQ(r.err, "fbconvert: " + report + ": " +
                       testing_support::system_words(testing_support::Failure::kFolderWrite) +
                       "\nfbconvert: the commit was undone: every output holds what it held "
                       "before\n");
}

// A board as a sysop has one: 200 areas in 10 named groups, every third area in group
// 11 too, which FGROUPS.RA has no record for; 8 areas retired (a record, no file base);
// 20 areas on a CD-ROM drive `cdrom` that is not on this host; the others in folders of
// drive C:. Each entry's file is in its folder in lower case, but for some deleted, and
// some folders hold a file no entry names; area 7's folder is missing. The board
// `changed` is the same after a sysop's day: area 5 has gained NEWTOOL.ZIP, lost
// F005002.ZIP, and F005003.ZIP has another description.
class Board {
 public:
  static constexpr int kAreas = 200;
  static bool retired(int an) { return an >= 41 && an <= 48; }
  static bool on_cdrom(int an) { return an > 180; }
  // Between 18 and 33 entries, varied by area but the same in each run. Area 5 has 18 + 35 % 16 =
  // 21, so its entries 2 and 3, which the changed board alters, exist.
  static int entries(int an) { return 18 + (an * 7) % 16; }
  // Entries 13 and 26, where an area has that many. Such an entry is not expected in its folder.
  static bool offline(int i) { return i % 13 == 0; }
  // Spreads the missing files thinly over the board. In area 20 it hits entry 4, as 60 + 4 = 64.
  // Area 5 would need entry 49 and so loses no file.
  static bool deleted(int an, int i) { return (an * 3 + i) % 64 == 0; }
  // Three digits each are enough for 200 areas and 33 entries, and keep the name at seven letters
  // before its ending, within the 8.3 form.
  static std::string name(int an, int i) {
    char text[16];
    std::snprintf(text, sizeof text, "F%03d%03d.ZIP", an, i);
    return text;
  }
  static std::string path(int an, char cdrom) {
    char text[32];
    if (on_cdrom(an)) {
      std::snprintf(text, sizeof text, "%c:\\CDROM\\DISK%02d", cdrom, an - 180);
    } else {
      std::snprintf(text, sizeof text, "C:\\FILES\\AREA%03d", an);
    }
    return text;
  }

  // Builds the text from which the FBMKBASE_BIN program makes the file base. It depends on its two
  // arguments alone, so the second board differs from the first just where `changed` is asked for.
  static std::string manifest(char cdrom, bool changed) {
    static const char* const kGroups[] = {
        "Games",       "Utilities", "Communications", "Graphics",   "Music",
        "Programming", "Business",  "Education",      "Text files", "Windows"};
    std::string m;
    for (int g = 1; g <= 10; ++g) m += "group " + std::to_string(g) + " " + kGroups[g - 1] + "\n";
    for (int an = 1; an <= kAreas; ++an) {
      m += "\narea " + std::to_string(an) + " Files of area " + std::to_string(an) + "\n";
      m += "  path " + path(an, cdrom) + "\n  level " + std::to_string(an % 5 * 10) + "\n";
      // The areas go round the ten named groups, and each third one is in group 11 too. No "group
      // 11" line is written above, so that group has no name.
      m += "  groups " + std::to_string(1 + (an - 1) % 10) + (an % 3 == 0 ? " 11\n" : "\n");
      if (retired(an)) {
        m += "  filebase no\n";
        // A retired area has its record but no file base, so no entries may follow it.
        continue;
      }
      for (int i = 1; i <= entries(an); ++i) {
        // Leaves out F005002.ZIP. The numbers of the later entries do not move, so their names and
        // data stay the same and they are not taken for changed.
        if (changed && an == 5 && i == 2) continue;
        char date[16];
        // Months run from 1 to 12 and days from 1 to 28, so each date exists whatever the month.
        std::snprintf(date, sizeof date, "1994-%02d-%02d", 1 + i % 12, 1 + an % 28);
        m += "file " + name(an, i) + "\n  size " + std::to_string(1000 + 37 * i + an) +
             "\n  date " + date + "\n  uploader Sysop\n";
        if (offline(i)) m += "  attrib offline\n";
        if (i % 17 == 0) m += "  attrib locked\n";
        if (changed && an == 5 && i == 3) {
          m += "  desc A description the sysop has written again since the last run.\n";
        } else {
          m += "  desc File " + std::to_string(i) + " of area " + std::to_string(an) +
               ": a program with its documentation, long enough to take a continuation "
               "line or two in the listing.\n";
        }
      }
      if (changed && an == 5) m += "file NEWTOOL.ZIP\n  size 4242\n  date 1995-06-01\n";
    }
    return m;
  }

  // Writes the folders of drive C: below `c`, as the board `changed` has them.
  static void write_folders(const std::string& c, bool changed) {
    for (int an = 1; an <= kAreas; ++an) {
      // Retired areas have no entries to match, the CD-ROM drive is not on this host, and area 7
      // is the one whose folder must be reported as missing.
      if (retired(an) || on_cdrom(an) || an == 7) continue;
      // "C:\FILES\AREA" is 13 characters long, so the rest is the three-digit number: area 12
      // gives FILES/AREA012.
      const fs::path folder = fs::path(c) / "FILES" / ("AREA" + path(an, 'C').substr(13));
      fs::create_directories(folder);
      for (int i = 1; i <= entries(an); ++i) {
        std::string lower = name(an, i);
        // tolower is defined for values of unsigned char and EOF, so the character is converted
        // first. Lower case on disk against capitals in the base tests that names match ignoring
        // case.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Files are added and none is removed, so f005002.zip stays in the folder after its entry
        // has left the changed board.
        if (!deleted(an, i)) std::ofstream(folder / lower).put('x');
      }
      if (an % 7 == 1) std::ofstream(folder / "readme.txt").put('x');
      if (changed && an == 5) std::ofstream(folder / "newtool.zip").put('x');
    }
  }
};

// The report of the board's second run, after the sysop's day, reads as a sysop reads it:
// a heading and a summary first, the message of the group without a record once, every
// line of the areas naming its area, and of the 4,800 entries only those that changed.
TEST(ReportTest, ABoardOf200AreasRunTwice) {
  TempDir tmp;
  Installation inst(tmp.path());
  const char cdrom = absent_drive_letter();
  std::string report;
  // Both turns use the same folders, so the second run finds the outputs of the first. `report` is
  // overwritten and holds the second report afterwards.
  for (const bool changed : {false, true}) {
    write_file(tmp / "manifest.txt", Board::manifest(cdrom, changed));
    const ProgramResult built = testing_support::run_program(
        FBMKBASE_BIN, {tmp / "manifest.txt", inst.ra_dir()}, {}, tmp.path());
    ASSERT_EQ(built.status, 0) << built.err;
    Board::write_folders(inst.root() + "/c", changed);
    const ProgramResult r = convert(inst, {"-q", "--report", tmp / "report.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    report = read_text_file(tmp / "report.txt");
  }
  std::vector<std::string> lines;
  for (size_t at = 0; at < report.size();) {
    // find returns npos for a last line without a line feed, and the min turns that into the end
    // of the text.
    const size_t end = std::min(report.find('\n', at), report.size());
    lines.push_back(report.substr(at, end - at));
    at = end + 1;
  }
  // Gives the index of a line, or the number of lines when it is not there. A line expected before
  // "Summary" therefore fails the comparison when it is missing.
  const auto line_of = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  // Stops here on a report too short to have the lines indexed next.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[0], "fbconvert conversion report");
  EXPECT_EQ(lines[3], "a real run: the outputs are replaced together at its end");
  EXPECT_LT(line_of(std::string("drive ") + cdrom + ": " + default_drive_folder(cdrom) +
                    " (the default: FBCONVERT_DRIVE_" + cdrom + " is not set)"),
            line_of("Summary"));
  // 192 listings (200 areas less 8 retired), 11 group lists and the three files files.far,
  // filemenu.sdl and allfiles.txt make 206. The one appended to is FGROUP11.FAR, the list of the
  // group without a name.
  EXPECT_EQ(lines[line_of("Summary") + 1],
            "  The run writes 206 files: 0 new, 2 changed, 203 unchanged, 1 appended to.");
  EXPECT_LT(line_of("Summary"), line_of("Run"));
  EXPECT_LT(line_of("Run"), line_of("Areas"));
  EXPECT_LT(line_of("Areas"), line_of("Outputs"));

  int offered7 = 0;
  // Area 7 has 18 + 49 % 16 = 19 entries and entry 13 is offline, which leaves 18. Locked entries
  // are offered too and stay in the count.
  for (int i = 1; i <= Board::entries(7); ++i) offered7 += !Board::offline(i);
  const std::string wanted[] = {
      "group 11 has no record in FGROUPS.RA: FGROUP11.FAR gets no heading, for areas 3, 6, 9",
      "area 7: folder missing: C:\\FILES\\AREA007 (" +
          testing_support::join(inst.root(), "c/FILES/AREA007") + "): the " +
          std::to_string(offered7) + " files its entries offer are missing",
      std::string("files not checked: drive ") + cdrom + ": is not on this host (FBCONVERT_DRIVE_" +
          cdrom + " is not set and " + default_drive_folder(cdrom) +
          " is not there), for areas 181 to 200",
      "area 20: missing from its folder: F020004.ZIP",
      "area 1: in the folder, not in the file base: readme.txt",
      "area 41: not converted: no header file",
  };
  // These are beginnings of lines, because some go on with long lists of areas that the test does
  // not repeat.
  for (const std::string& w : wanted) {
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.starts_with(w); });
    EXPECT_NE(found, lines.end()) << w;
  }
  std::vector<std::string> headless, changes, unnamed;
  // regex_match takes the whole line, so lines such as "area 1: line changed in files.far" do not
  // match. Just the findings about single entries are collected.
  const std::regex change("area \\d+: (added|removed|changed \\().*");
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.starts_with("group 11 ")) headless.push_back(l);
    if (std::regex_match(l, change)) changes.push_back(l);
    // Every line of the areas names its area; no count is 0.
    const bool in_areas =
        i > static_cast<size_t>(line_of("Areas")) && i < static_cast<size_t>(line_of("Outputs"));
    if ((in_areas && !l.empty() && !l.starts_with("area ")) || l.ends_with(": 0")) {
      unnamed.push_back(l);
    }
  }
  EXPECT_EQ(headless.size(), 1u);
  // An equal vector means no other entry of the board is reported, and fixes the order: changed
  // and added entries first, removed ones after them.
  EXPECT_EQ(changes,
            (std::vector<std::string>{"area 5: changed (text) F005003.ZIP",
                                      "area 5: added NEWTOOL.ZIP", "area 5: removed F005002.ZIP"}));
  EXPECT_EQ(unnamed, std::vector<std::string>{});
}

// Works on the sample manifest instead of the small installation used above. Its own convert()
// hides the one of the namespace inside these tests.
class SampleReportTest : public ::testing::Test {
 protected:
  // Builds the sample installation afresh in `tmp`.
  static void build_sample(const TempDir& tmp) {
    // The program's output folder and work folder are made empty, so a test can tell from the
    // files in them whether a run wrote anything.
    for (const char* dir : {"c/tbbs/files", "d", "work"}) fs::create_directories(tmp / dir);
    ProgramResult built =
        testing_support::run_program(FBMKBASE_BIN, {SAMPLE_MANIFEST, tmp / "d/RA"}, {}, tmp.path());
    // ASSERT needs a function that returns nothing, and it leaves this helper but not the test
    // that called it.
    ASSERT_EQ(built.status, 0) << built.err;
  }
  static ProgramResult convert(const TempDir& tmp, const std::vector<std::string>& args) {
    // RA is given as a DOS path on drive D:, which the third variable places at `d`, so the
    // program finds the base built at d/RA.
    return testing_support::run_program(
        FBCONVERT_BIN, args,
        {{"RA", "D:\\RA"}, {"FBCONVERT_DRIVE_C", tmp / "c"}, {"FBCONVERT_DRIVE_D", tmp / "d"}},
        tmp / "work");
  }
};

// The outputs and the console are the same with and without a report, which holds what
// the golden file says, in a file or after the console on standard output.
TEST_F(SampleReportTest, ReportChangesNothingElseAndMatchesTheGoldenFile) {
  // Three separate copies, since a run in one folder would find the outputs of the run before it
  // and report them.
  TempDir plain, to_file, to_stdout;
  for (const TempDir* tmp : {&plain, &to_file, &to_stdout}) build_sample(*tmp);
  const ProgramResult without = convert(plain, {});
  // The report goes beside `c` and `work`, not into them, so it does not disturb the comparison of
  // their files below.
  const ProgramResult with_file = convert(to_file, {"--report", to_file / "report.txt"});
  const ProgramResult with_stdout = convert(to_stdout, {"--report", "-"});
  ASSERT_EQ(without.status, 0);
  EXPECT_EQ(with_file.status, 0);
  EXPECT_EQ(with_stdout.status, 0);

  const std::string golden = read_file(REPORT_GOLDEN);
  // Checked first, so that an unread golden file is not mistaken for a difference in the report.
  ASSERT_FALSE(golden.empty());
  const std::string report = read_text_file(to_file / "report.txt");
  EXPECT_EQ(without_run_values(report), golden);
  // The local time the run started, with its offset from UTC.
  EXPECT_TRUE(std::regex_search(
      report, std::regex("\nstarted: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}\n")))
      << report;
  // Compared as a plain condition, so a failure does not print two whole consoles.
  EXPECT_TRUE(with_file.out == without.out);
  // Must hold before the next step, because substr throws when the output is shorter than the
  // console it cuts off.
  ASSERT_TRUE(with_stdout.out.starts_with(without.out));
  EXPECT_EQ(without_run_values(with_stdout.out.substr(without.out.size())), golden);
  for (const TempDir* tmp : {&to_file, &to_stdout}) {
    EXPECT_EQ(files_under(tmp->path() + "/c"), files_under(plain / "c"));
    EXPECT_EQ(files_under(tmp->path() + "/work"), files_under(plain / "work"));
  }
}

// A check writes the same report as a real run, its outputs those a real run would
// write, and still changes no file.
TEST_F(SampleReportTest, CheckWritesTheSameReport) {
  TempDir tmp;
  build_sample(tmp);
  const ProgramResult r = convert(tmp, {"--check", "-q", "--report", tmp / "report.txt"});
  EXPECT_EQ(r.status, 0);
  // Its heading and its outputs say it is a check.
  std::string golden = read_file(REPORT_GOLDEN);
  // Turns the golden report of a real run into that of a check by three replacements, so one
  // golden file serves both. The first pair spells out its type, as bare braces give a range-for
  // nothing to deduce it from.
  for (const auto& [run, check] :
       {std::pair<std::string, std::string>{
            "\na real run: the outputs are replaced together at its end\n",
            "\na check: no file is changed\n"},
        {"\n  The run writes ", "\n  A real run would write "},
        {"\nOutputs\n", "\nOutputs a real run would write\n"}}) {
    // Fails when the golden file no longer has a text that is to be replaced. Without this,
    // replace would be given npos as its position and throw.
    ASSERT_NE(golden.find(run), std::string::npos) << run;
    golden.replace(golden.find(run), run.size(), check);
  }
  EXPECT_EQ(without_run_values(read_text_file(tmp / "report.txt")), golden);
  // The folder c/tbbs/files exists from the start, and files_under still has to be empty: files
  // count here, not folders.
  EXPECT_TRUE(files_under(tmp / "c").empty());
  EXPECT_TRUE(files_under(tmp / "work").empty());
}

// A report that cannot be made ends the run before it converts anything.
TEST_F(SampleReportTest, ReportThatCannotBeMadeStopsTheRunFirst) {
  TempDir tmp;
  build_sample(tmp);
  // The folder in this path does not exist, so the report fails at once, before an area is read.
  const std::string path = tmp / "no such folder/report.txt";
  ProgramResult r = convert(tmp, {"--report", path});
  EXPECT_EQ(r.status, 1);
  // Without -q the banner comes first, and then the error directly. No line about an area in
  // between shows that no conversion had begun.
  EXPECT_EQ(r.out, std::string(run::kBanner) +
                       "Written for sysops moving their file base from Remote Access to TBBS.\n\n\n"
                       "Error writing file " +
                       path + "\n");
  EXPECT_EQ(r.err, "fbconvert: " + path + ": " +
                       testing_support::system_words(testing_support::Failure::kNoFolder) + "\n" +
                       kNothingChanged);
  EXPECT_TRUE(files_under(tmp / "c").empty());
  EXPECT_TRUE(files_under(tmp / "work").empty());
}

// A report that cannot be written ends the run as an output that cannot be written does:
// no output changes.
TEST_F(SampleReportTest, ReportOnAFullDiskFailsTheRun) {
  // Writing to /dev/full fails with "No space left on device", which stands in for a full disk.
  // Hosts without the device skip the test.
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  TempDir tmp;
  build_sample(tmp);
  // The link gives the device a name inside the temporary folder, so the messages are checked with
  // an ordinary report path.
  fs::create_symlink("/dev/full", tmp / "full.txt");
  ProgramResult r = convert(tmp, {"-q", "--report", tmp / "full.txt"});
  EXPECT_EQ(r.status, 1);
  // With -q the error is the whole console output, so it can be compared in full.
  EXPECT_EQ(r.out, "Error writing file " + tmp / "full.txt" + "\n");
  EXPECT_EQ(r.err,
            "fbconvert: " + tmp / "full.txt" + ": No space left on device\n" + kNothingChanged);
  EXPECT_TRUE(files_under(tmp / "c").empty());
  EXPECT_TRUE(files_under(tmp / "work").empty());
}

}  // namespace
