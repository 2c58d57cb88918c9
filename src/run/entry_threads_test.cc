// The entries of the areas converted by several threads end every run as a run on one
// thread ends it: the same files, console, messages and status, with a failure of area N
// raised before anything of a later area, though later areas are being converted while
// area N is written. Each case runs on one thread and in stretches of a few entries, on
// two copies of one installation, and the two must agree byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "testing/installation.h"
#include "testing/program.h"
#include "testing/seam.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::area;
using testing_support::entry;
using testing_support::group;
using testing_support::Installation;
using testing_support::ProgramResult;
using testing_support::TempDir;

// Area `n` with `count` entries, listed, unlisted and of size 0, their descriptions of
// many lengths, some with line breaks.
void write_area(Installation& inst, int n, int count) {
  std::string txt;
  std::vector<ra::FILESHDR> headers;
  std::vector<std::string> names(static_cast<size_t>(count));  // the records point into them
  for (int i = 0; i < count; ++i) {
    std::string& name = names[static_cast<size_t>(i)];
    name = "F" + std::to_string(n) + "_" + std::to_string(i) + ".ZIP";
    headers.push_back(entry(name, i % 7 == 6 ? 0 : 100 + i, i % 11 == 10 ? 0x10 : 0,
                            static_cast<int32_t>(txt.size())));
    txt += "Entry " + std::to_string(i) + " of area " + std::to_string(n) + ":";
    for (int w = 0; w < i % 23; ++w) txt += " word" + std::to_string(w) + (w % 5 ? "" : "\r\n");
    txt += '\0';
  }
  inst.write_area_files(n, headers, &txt);
}

// A base of `areas` areas of `entries` entries each, in two groups.
void write_base(Installation& inst, int areas, int entries) {
  inst.write_config();
  inst.write_groups({group("Games"), group("Tools")});
  std::vector<ra::FILES> records;
  std::vector<std::string> texts;  // the names and paths the records point into
  texts.reserve(2 * static_cast<size_t>(areas));
  for (int n = 1; n <= areas; ++n) {
    texts.push_back("Area " + std::to_string(n));
    texts.push_back("C:\\FILES\\A" + std::to_string(n));
    ra::FILES a = area(texts[texts.size() - 2], texts.back());
    a.group = static_cast<uint16_t>(1 + n % 2);
    records.push_back(a);
  }
  inst.write_areas(records);
  for (int n = 1; n <= areas; ++n) write_area(inst, n, entries);
}

// What a run left: its status, console and messages with the installation's folder named
// ROOT, and every file it wrote.
struct Ending {
  int status;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
};

std::string with_root_named(std::string text, const std::string& root) {
  for (size_t at; (at = text.find(root)) != std::string::npos;)
    text.replace(at, root.size(), "ROOT");
  return text;
}

// Runs the program on the installation `make` writes, its entries converted as `units`
// says, with the test build's failure `fail`, and, unless `descriptors` is 0, with at most
// that many descriptors open.
Ending run_with(const std::function<void(Installation&, TempDir&)>& make, const std::string& units,
                const std::string& fail, int descriptors = 0) {
  TempDir tmp;
  Installation inst(tmp.path());
  make(inst, tmp);
  std::map<std::string, std::string> env = inst.environment();
  env[testing_support::kUnitsVariable] = units;
  if (!fail.empty()) env[testing_support::kFailVariable] = fail;
  const ProgramResult r =
      descriptors == 0 ? testing_support::run_program(FBCONVERT_BIN, {}, env, inst.work_dir())
                       : testing_support::run_tool(
                             "/bin/sh",
                             {"-c", "ulimit -n " + std::to_string(descriptors) + " && exec " +
                                        testing_support::shell_command(FBCONVERT_BIN)},
                             env, inst.work_dir());
  Ending e{r.status, with_root_named(r.out, tmp.path()), with_root_named(r.err, tmp.path()), {}};
  for (const auto& [path, bytes] : testing_support::snapshot(tmp.path())) {
    e.files[with_root_named(path, tmp.path())] = bytes;
  }
  return e;
}

struct Case {
  const char* name;
  std::function<void(Installation&, TempDir&)> make;
  std::string expect_out_end;  // how the console ends, on either way
  std::string fail;            // FBCONVERT_TEST_FAIL for the threaded run
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Replaces the input `rel` with a folder, which opens but cannot be read.
void folder_in_place(TempDir& tmp, const std::string& rel) {
  fs::remove(tmp / rel);
  fs::create_directories(tmp / rel);
}

const std::string kHdr2 = "d/RA/filebase/hdr/fdb2.hdr";
const std::string kTxt2 = "d/RA/filebase/txt/fdb2.txt";
const std::string kTxt3 = "d/RA/filebase/txt/fdb3.txt";

std::vector<Case> cases() {
  const auto base = [](Installation& inst, TempDir&) { write_base(inst, 6, 40); };
  return {
      {"Whole", base, "Total # Files: 192\n\n", ""},
      // A header file that cannot be read, met by a thread while later areas are converted.
      {"HeaderUnreadable",
       [=](Installation& inst, TempDir& tmp) {
         base(inst, tmp);
         folder_in_place(tmp, kHdr2);
       },
       "Error reading file D:\\RA\\filebase\\hdr\\fdb2.hdr\n", ""},
      // A description file that cannot be read, met at the first description.
      {"DescriptionsUnreadable",
       [=](Installation& inst, TempDir& tmp) {
         base(inst, tmp);
         folder_in_place(tmp, kTxt2);
       },
       "Error reading file D:\\RA\\filebase\\txt\\fdb2.txt\n", ""},
      // Area 3's description file missing, which the run finds as it opens area 3, while
      // area 2 is still converted: area 2's console lines come first, and its failure wins.
      {"LaterAreaMissingItsDescriptions",
       [=](Installation& inst, TempDir& tmp) {
         base(inst, tmp);
         fs::remove(tmp / kTxt3);
       },
       "Opened HDR fine, but I can't open RA filebase .TXT #3 file and read it\n", ""},
      {"UnreadableHeaderBeforeAMissingDescriptionFile",
       [=](Installation& inst, TempDir& tmp) {
         base(inst, tmp);
         folder_in_place(tmp, kHdr2);
         fs::remove(tmp / kTxt3);
       },
       "Error reading file D:\\RA\\filebase\\hdr\\fdb2.hdr\n", ""},
      // A header file ending in part of a record, and one that is empty.
      {"PartialAndEmptyHeaders",
       [=](Installation& inst, TempDir& tmp) {
         base(inst, tmp);
         testing_support::write_file(tmp / kHdr2, testing_support::read_file(tmp / kHdr2) + "xyz");
         testing_support::write_file(tmp / "d/RA/filebase/hdr/fdb4.hdr", "");
       },
       "Total # Files: 160\n\n", ""},
      // Many areas of an entry or two: many areas at once on the threads.
      {"ManyTinyAreas", [](Installation& inst, TempDir&) { write_base(inst, 1000, 2); },
       "Total # Files: 2000\n\n", ""},
      // No thread to be had: the run converts the entries itself.
      {"NoThread", base, "Total # Files: 192\n\n", "thread:*"},
#ifndef _WIN32
      // A header file that is a pipe, and a listing that is a device: converted on the run's
      // own thread, in their turn.
      {"HeaderAPipe",
       [=](Installation& inst, TempDir& tmp) {
         base(inst, tmp);
         fs::remove(tmp / kHdr2);
         ASSERT_EQ(std::system(("mkfifo '" + tmp / kHdr2 + "'").c_str()), 0);
       },
       "Error reading file D:\\RA\\filebase\\hdr\\fdb2.hdr\n", ""},
      {"ListingADevice",
       [=](Installation& inst, TempDir& tmp) {
         base(inst, tmp);
         fs::create_symlink("/dev/null", tmp / "c/tbbs/files/3.dir");
       },
       "Total # Files: 192\n\n", ""},
#endif
  };
}

class EntryThreadsTest : public ::testing::TestWithParam<Case> {};

TEST_P(EntryThreadsTest, EndsAsARunOnOneThreadEnds) {
  const Case& c = GetParam();
  const Ending serial = run_with(c.make, "serial", "");
  EXPECT_TRUE(serial.out.ends_with(c.expect_out_end)) << serial.out.substr(serial.out.size() - 300);
  for (const char* units : {"1", "7", "4096"}) {
    SCOPED_TRACE(std::string("stretches of ") + units);
    const Ending threaded = run_with(c.make, units, c.fail);
    EXPECT_EQ(threaded.status, serial.status);
    EXPECT_EQ(threaded.out, serial.out);
    EXPECT_EQ(threaded.err, serial.err);
    EXPECT_TRUE(threaded.files == serial.files) << "the files differ";
  }
}

// An interrupt while the threads convert the stretches after the one the run's thread
// takes: the handler, on the run's thread, removes every staged file, and the run ends as
// an interrupted run on one thread does. Only POSIX raises the signal at a point.
TEST(EntryThreadsInterruptTest, AnInterruptWhileTheThreadsConvertChangesNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "the test build raises its interrupt on POSIX only";
#else
  TempDir tmp;
  Installation inst(tmp.path());
  write_base(inst, 6, 40);
  const auto before = testing_support::snapshot(tmp.path());
  std::map<std::string, std::string> env = inst.environment();
  env[testing_support::kUnitsVariable] = "1";
  env[testing_support::kInterruptVariable] = "entries";
  const ProgramResult r = testing_support::run_program(FBCONVERT_BIN, {}, env, inst.work_dir());
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err, "fbconvert: interrupted: no file was changed\n");
  EXPECT_TRUE(testing_support::snapshot(tmp.path()) == before) << "a file of the run was left";
#endif
}

// The threads hold the files of several areas at once, the run's own thread those of one:
// at a descriptor limit that lets a run on one thread through, an open that finds none
// left waits for the areas before it to be written, and the run ends as on one thread;
// below it, the run fails at the same file with the same words, and changes nothing.
TEST(EntryThreadsLimitTest, AtADescriptorLimitTheThreadsEndAsOneThreadEnds) {
#if defined(_WIN32)
  GTEST_SKIP() << "the descriptor limit of a process is set on POSIX only";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the checker of a sanitized build opens a pipe for its own checks, which "
                  "a run at its descriptor limit cannot give it";
#else
  const auto base = [](Installation& inst, TempDir&) { write_base(inst, 12, 40); };
  // The lowest limit a run on one thread passes at: what the test's own process and an
  // emulator take comes on top of what the run takes.
  int lowest = 4;
  for (; lowest < 256; ++lowest) {
    if (run_with(base, "serial", "", lowest).status == 0) break;
  }
  ASSERT_LT(lowest, 256) << "no run on one thread passed";
  for (int descriptors = lowest; descriptors >= lowest - 6 && descriptors >= 4; --descriptors) {
    SCOPED_TRACE(std::to_string(descriptors) + " descriptors");
    const Ending serial = run_with(base, "serial", "", descriptors);
    if (descriptors < lowest) {
      EXPECT_EQ(serial.status, 1);
      EXPECT_NE(serial.err.find("Too many open files"), std::string::npos) << serial.err;
    }
    for (const char* units : {"1", "7", "4096"}) {
      SCOPED_TRACE(std::string("stretches of ") + units);
      const Ending threaded = run_with(base, units, "", descriptors);
      EXPECT_EQ(threaded.status, serial.status);
      EXPECT_EQ(threaded.out, serial.out);
      EXPECT_EQ(threaded.err, serial.err);
      EXPECT_TRUE(threaded.files == serial.files) << "the files differ";
    }
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Threads, EntryThreadsTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
