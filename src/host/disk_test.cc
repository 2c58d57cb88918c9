#include "host/disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/dos_path.h"
#include "host/seam.h"
#include "testing/installation.h"
#include "testing/seam.h"
#include "testing/system_words.h"
#include "testing/temp_dir.h"

namespace host {
namespace {

using testing_support::env_of;
using testing_support::exists;
using testing_support::Failure;
using testing_support::file_names;
using testing_support::read_file;
using testing_support::system_words;
using testing_support::TempDir;
using testing_support::write_file;

TEST(DiskTest, MapsDosPathsOntoHostPaths) {
  // Paths into folders that do not exist, so every component is taken as written.
  Disk disk(env_of({{"FBCONVERT_DRIVE_C", "/nonexistent/cdrive"},
                    {"FBCONVERT_DRIVE_E", "/nonexistent/edrive/"},
                    {"FBCONVERT_DRIVE_Z", "/nonexistent/zdrive"}}));
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
#ifdef _WIN32
      // The system finds the names: only mapped drives move, separators become backslashes.
      {"c:\\tbbs\\files\\files.far", "/nonexistent/cdrive\\tbbs\\files\\files.far"},
      {"C:\\RA\\\\config.ra", "/nonexistent/cdrive\\RA\\config.ra"},
      {"e:\\x", "/nonexistent/edrive\\x"},
      {"Z:\\x", "/nonexistent/zdrive\\x"},
      {"c:x", "/nonexistent/cdrive\\x"},
      {"d:\\RA\\FGROUPS.RA", "D:\\RA\\FGROUPS.RA"},  // unset: the drive itself
      {"D:/RA//x", "D:\\RA\\x"},
      {"d:x", "D:x"},                  // relative to the current folder of drive D:
      {"\\config.ra", "\\config.ra"},  // RA unset: the root of the current drive
      {"\\\\server\\share\\\\ra\\files.ra", "\\\\server\\share\\ra\\files.ra"},
      {"rel/x.txt", "rel\\x.txt"},
#else
      {"c:\\tbbs\\files\\files.far", "/nonexistent/cdrive/tbbs/files/files.far"},
      // The same folder again: it is resolved from the last path, and its own name anew.
      {"c:\\tbbs\\files\\7.dir", "/nonexistent/cdrive/tbbs/files/7.dir"},
      {"c:\\tbbs\\files\\..", "/nonexistent/cdrive/tbbs/files/.."},
      {"C:\\RA\\\\config.ra", "/nonexistent/cdrive/RA/config.ra"},  // RA=C:\RA\ .
      {"e:\\x", "/nonexistent/edrive/x"},                           // trailing slash on root
      {"Z:\\x", "/nonexistent/zdrive/x"},                           // the last letter
      {"d:\\RA\\FGROUPS.RA", "/mnt/d/RA/FGROUPS.RA"},               // unset: WSL default
      {"D:/RA/x", "/mnt/d/RA/x"},
      {"\\nonexistent\\config.ra", "/nonexistent/config.ra"},  // RA unset
      {"/nonexistent//a", "/nonexistent/a"},
      {"nonexistent-rel\\x.txt", "nonexistent-rel/x.txt"},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(disk.resolve(c.dos), c.host) << c.dos;
}

TEST(DiskTest, MatchesNamesIgnoringCaseOnOpenAndCreate) {
  TempDir tmp;
  write_file(tmp / "raz/FileBase/HDR/FDB7.HDR", "hdr");  // every letter folds, Z too
  write_file(tmp / "raz/FileBase/HDR/fdb7.hdr.bak", "");
  write_file(tmp / "files/7.DIR", "old listing");
#ifndef _WIN32  // a Windows folder cannot hold names that differ only in case
  write_file(tmp / "both/Name", "Name");
  write_file(tmp / "both/NAME", "NAME");
  write_file(tmp / "both/name", "name");
#endif
  Disk disk(env_of({{"FBCONVERT_DRIVE_C", tmp.path()}}));

  InputFile in;
  ASSERT_TRUE(disk.open_input("c:\\RAZ\\filebase\\hdr\\fdb7.hdr", in).ok);
  char buf[8] = {};
  EXPECT_EQ(in.read(buf, sizeof buf), 3u);
#ifndef _WIN32
  // An exact match wins; otherwise the first case-insensitive match in byte order.
  EXPECT_EQ(disk.resolve("c:\\both\\name"), tmp / "both/name");
  EXPECT_EQ(disk.resolve("c:\\both\\nAmE"), tmp / "both/NAME");
#endif

  TextOutput out;
  ASSERT_TRUE(disk.open_output("c:\\FILES\\7.dir", TextOutput::Mode::kCreate, out).ok);
  out.put("new\n");
  out.close();

  // No match: created with the name as written, and found by later lookups from its
  // first open on, while it is still staged.
  ASSERT_TRUE(disk.open_output("c:\\files\\FGROUP01.FAR", TextOutput::Mode::kAppend, out).ok);
  out.close();
#ifndef _WIN32
  EXPECT_EQ(disk.resolve("c:\\files\\fgroup01.far"), tmp / "files/FGROUP01.FAR");
  // Both are staged: nothing is in place before the commit.
  EXPECT_EQ(
      file_names(tmp / "files"),
      (std::vector<std::string>{".7.DIR.fbconvert-tmp", ".FGROUP01.FAR.fbconvert-tmp", "7.DIR"}));
  EXPECT_EQ(read_file(tmp / "files/7.DIR"), "old listing");
#endif
  ASSERT_TRUE(disk.open_output("c:\\files\\fgroup01.far", TextOutput::Mode::kAppend, out).ok);
  out.put("line\n");
  out.close();
  disk.commit(nullptr);
  EXPECT_EQ(read_file(tmp / "files/7.DIR"), "new\r\n");
  EXPECT_EQ(read_file(tmp / "files/FGROUP01.FAR"), "line\r\n");
  EXPECT_EQ(file_names(tmp / "files"), (std::vector<std::string>{"7.DIR", "FGROUP01.FAR"}));
}

TEST(DiskTest, ReadsEachDirectoryListingOnce) {
  TempDir tmp;
  for (int i = 1; i <= 50; ++i) write_file(tmp / ("HDR/FDB" + std::to_string(i) + ".HDR"), "");
  Disk disk(env_of({{"FBCONVERT_DRIVE_C", tmp.path()}}));
  InputFile in;
  testing_support::clear_seam();
  for (int i = 1; i <= 100; ++i) disk.open_input("c:\\hdr\\fdb" + std::to_string(i) + ".hdr", in);
  const size_t listed = testing_support::seam_calls(seam::Call::kListFolder);
#ifdef _WIN32
  EXPECT_EQ(listed, 0u);  // the system finds the names itself
#else
  EXPECT_EQ(listed, 2u);  // the drive root and HDR
#endif
}

// The folders of paths resolved lately are kept with their listings: a path in one of
// them resolves as a new Disk resolves it, whichever folders came between, and a file
// made in one is found there afterwards.
TEST(DiskTest, ResolvesPathsInKeptFoldersAsAFreshDiskDoes) {
  TempDir tmp;
  const std::vector<std::string> folders = {"HDR", "txt", "Files", "a", "B", "c"};  // > kept
  for (const std::string& folder : folders) {
    write_file(tmp / (folder + "/FDB1.HDR"), "");
    write_file(tmp / (folder + "/fdb2.hdr"), "");
#ifndef _WIN32
    write_file(tmp / (folder + "/FDB2.HDR"), "");  // the exact name wins over this one
#endif
  }
  const EnvLookup env = env_of({{"FBCONVERT_DRIVE_C", tmp.path()}});
  Disk disk(env);
  TextOutput out;
  for (int round = 0; round < 3; ++round) {
    for (size_t f = 0; f < folders.size(); ++f) {
      // Folder names in another case each round, and the names in either case.
      const std::string folder = round == 1 ? dos_path::folded(folders[f]) : folders[f];
      for (const char* name : {"fdb1.hdr", "FDB1.HDR", "fdb2.hdr", "Fdb2.Hdr", "FDB3.HDR"}) {
        const std::string dos = "c:\\" + folder + "\\" + name;
        EXPECT_EQ(disk.resolve(dos), Disk(env).resolve(dos)) << dos;
      }
      if (round == 0 && f == 2) {
        ASSERT_TRUE(disk.open_output("c:\\files\\NEW.DIR", TextOutput::Mode::kCreate, out).ok);
        out.close();
      }
    }
  }
#ifndef _WIN32
  EXPECT_EQ(disk.resolve("c:\\FILES\\new.dir"), tmp / "Files/NEW.DIR");
#endif
}

// A result opened into again says what a fresh one says, whatever it held before.
TEST(DiskTest, AReusedOpenResultSaysWhatAFreshOneSays) {
  TempDir tmp;
  write_file(tmp / "hdr/fdb1.hdr", "x");
  write_file(tmp / "hdr/fdb3.hdr/inside", "");  // a folder in the file's place
  Disk disk(env_of({{"FBCONVERT_DRIVE_C", tmp.path()}}));
  Disk fresh(env_of({{"FBCONVERT_DRIVE_C", tmp.path()}}));
  InputFile in;
  OpenResult reused;
  for (const char* dos : {"c:\\hdr\\fdb2.hdr", "c:\\hdr\\fdb1.hdr", "c:\\none\\fdb2.hdr",
                          "c:\\hdr\\fdb1.hdr", "c:\\hdr\\fdb2.hdr", "c:\\hdr\\fdb3.hdr"}) {
    disk.open_input(dos, in, reused);
    const OpenResult once = fresh.open_input(dos, in);
    EXPECT_EQ(reused.ok, once.ok) << dos;
    EXPECT_EQ(reused.missing, once.missing) << dos;
    EXPECT_EQ(reused.folder, once.folder) << dos;
    EXPECT_EQ(reused.host_path, once.host_path) << dos;
    EXPECT_EQ(reused.reason, once.reason) << dos;
  }
}

TEST(DiskTest, ReportsFailedOpensWithHostPathAndReason) {
  TempDir tmp;
  Disk disk(env_of({{"FBCONVERT_DRIVE_C", tmp.path()}}));
  InputFile in;
  OpenResult missing = disk.open_input("c:\\RA\\files.ra", in);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.host_path, tmp / "RA/files.ra");
  EXPECT_EQ(missing.reason, system_words(Failure::kNoFolder));

  // A name missing from a folder that exists fails the same way, and a name that is
  // there is found in the same folder's listing.
  std::filesystem::create_directories(tmp / "ra");
  std::ofstream(tmp / "ra/fdb1.hdr").put('x');
  Disk listed(env_of({{"FBCONVERT_DRIVE_C", tmp.path()}}));
  OpenResult absent = listed.open_input("c:\\RA\\fdb2.hdr", in);
  EXPECT_FALSE(absent.ok);
#ifdef _WIN32
  EXPECT_EQ(absent.host_path, tmp / "RA/fdb2.hdr");  // named as written: the system matches
#else
  EXPECT_EQ(absent.host_path, tmp / "ra/fdb2.hdr");
#endif
  EXPECT_EQ(absent.reason, system_words(Failure::kNoFile));
  EXPECT_TRUE(listed.open_input("c:\\RA\\FDB1.HDR", in).ok);

  TextOutput out;  // directories are never created
  OpenResult no_dir =
      disk.open_output("c:\\tbbs\\files\\files.far", TextOutput::Mode::kCreate, out);
  EXPECT_FALSE(no_dir.ok);
  EXPECT_FALSE(exists(tmp / "tbbs"));
}

}  // namespace
}  // namespace host
