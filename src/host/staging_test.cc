#include "host/staging.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/io_error.h"
#include "host/system.h"
#include "host/text_output.h"
#include "testing/seam.h"
#include "testing/system_words.h"
#include "testing/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing_support::exists;
using testing_support::Failure;
using testing_support::read_file;
using testing_support::snapshot;
using testing_support::system_words;
using testing_support::TempDir;
using testing_support::write_file;

// Opens `path` staged and writes `text` to it; fails the test when it cannot.
void stage(Staging& staging, const std::string& path, bool append, std::string_view text) {
  const Staging::Opened opened = staging.open(path, path, append);
  ASSERT_EQ(opened.outcome, Staging::Outcome::kStaged) << opened.error.text();
  ASSERT_FALSE(sys::write_all(opened.fd, text.data(), text.size()));
  sys::close(opened.fd);
}

// Checks that each of the `staged` files went to the disk before the first rename, in
// `calls`, and, for a commit that went through (`committed`), the entries of each of the
// `folders` after the last.
void expect_synced_around_renames(const std::vector<testing_support::SeamCall>& calls,
                                  size_t staged, bool committed,
                                  const std::set<std::string>& folders = {}) {
  const auto is = [](seam::Call call) {
    return [call](const testing_support::SeamCall& c) { return c.call == call; };
  };
  std::set<std::string> synced;
  for (const testing_support::SeamCall& c : calls) {
    if (c.call == seam::Call::kPutInPlace) break;
    if (c.call == seam::Call::kSyncFiles) synced.insert(c.path);
  }
  EXPECT_EQ(synced.size(), staged) << "renamed before written to the disk";
  if (!committed) return;
  const auto last_renamed =
      std::find_if(calls.rbegin(), calls.rend(), is(seam::Call::kPutInPlace)).base();
  std::set<std::string> synced_folders;
  for (auto c = last_renamed; c != calls.end(); ++c) {
    if (c->call == seam::Call::kSyncFolder) synced_folders.insert(c->path);
  }
  EXPECT_FALSE(synced_folders.empty())
      << "the folder's entries not written to the disk after the renames";
  for (const std::string& folder : folders) {
    EXPECT_EQ(synced_folders.count(folder), 1u) << folder << " not written to the disk";
  }
}

// The permission bits of `path`; on Windows its attributes that a file keeps.
unsigned mode_of(const std::string& path) {
#ifdef _WIN32
  return GetFileAttributesA(path.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777u : 0u;
#endif
}

TEST(StagingTest, OutputsAppearOnlyAtTheCommitInTheOrderOpened) {
  TempDir tmp;
  write_file(tmp / "old.txt", "old content");
#ifdef _WIN32
  SetFileAttributesA((tmp / "old.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  const unsigned kept = FILE_ATTRIBUTE_HIDDEN;
#else
  ::chmod((tmp / "old.txt").c_str(), 0640);
  const unsigned kept = 0640u;
#endif
  write_file(tmp / "grows.txt", "first\n");
  write_file(tmp / ".grows.txt.fbconvert-tmp", "left by a killed run");
  const auto before = snapshot(tmp.path());
  Staging staging;
  stage(staging, tmp / "old.txt", false, "new content");
  stage(staging, tmp / "new.txt", false, "made");
  stage(staging, tmp / "grows.txt", true, "second\n");
  // Opened again in the same run, an output continues its staged file or starts it over.
  stage(staging, tmp / "grows.txt", true, "third\n");
  stage(staging, tmp / "new.txt", false, "made again");
  EXPECT_EQ(staging.size(), 3u);
  EXPECT_EQ(read_file(tmp / "old.txt"), "old content");
  EXPECT_FALSE(exists(tmp / "new.txt"));
  EXPECT_EQ(read_file(tmp / ".old.txt.fbconvert-tmp"), "new content");
#ifdef _WIN32  // a leading dot hides nothing there: the staged files are hidden
  EXPECT_EQ(mode_of(tmp / ".new.txt.fbconvert-tmp"), unsigned{FILE_ATTRIBUTE_HIDDEN});
#endif

  testing_support::clear_seam();
  staging.commit();
  expect_synced_around_renames(testing_support::seam_calls(), 3, true);
  EXPECT_EQ(read_file(tmp / "old.txt"), "new content");
  EXPECT_EQ(mode_of(tmp / "old.txt"), kept);
  EXPECT_EQ(read_file(tmp / "new.txt"), "made again");
#ifdef _WIN32
  EXPECT_EQ(mode_of(tmp / "new.txt"), 0u);  // in place, no longer hidden
#endif
  EXPECT_EQ(read_file(tmp / "grows.txt"), "first\nsecond\nthird\n");
  EXPECT_EQ(snapshot(tmp.path()).size(), 3u) << "a temporary is left";
  EXPECT_NE(snapshot(tmp.path()), before);
}

TEST(StagingTest, DiscardAndDestructionLeaveEveryFileAsItWas) {
  TempDir tmp;
  write_file(tmp / "a.txt", "a");
  write_file(tmp / "b.txt", "b");
  const auto before = snapshot(tmp.path());
  {
    Staging staging;
    stage(staging, tmp / "a.txt", false, "new a");
    stage(staging, tmp / "b.txt", true, "more b");
    stage(staging, tmp / "c.txt", false, "new c");
    staging.discard();
    EXPECT_EQ(staging.size(), 0u);
    EXPECT_EQ(snapshot(tmp.path()), before);
    stage(staging, tmp / "a.txt", false, "again");
  }
  EXPECT_EQ(snapshot(tmp.path()), before);
}

#ifndef _WIN32  // a link there needs a privilege to make, and is replaced as a file
// A link stays a link: the file it points to is replaced, and its folder holds the
// staged file, so that the rename stays within one file system.
TEST(StagingTest, ALinkedOutputReplacesTheFileLinkedTo) {
  TempDir tmp;
  write_file(tmp / "real/target.far", "old");
  fs::create_directories(tmp / "out");
  fs::create_symlink("../real/target.far", tmp / "out/files.far");
  fs::create_symlink(tmp / "real/absent.far", tmp / "out/dangling.far");
  Staging staging;
  stage(staging, tmp / "out/files.far", true, "+new");
  stage(staging, tmp / "out/dangling.far", false, "made");
  EXPECT_TRUE(exists(tmp / "real/.target.far.fbconvert-tmp"));
  staging.commit();
  EXPECT_TRUE(fs::is_symlink(tmp / "out/files.far"));
  EXPECT_EQ(read_file(tmp / "real/target.far"), "old+new");
  EXPECT_TRUE(fs::is_symlink(tmp / "out/dangling.far"));
  EXPECT_EQ(read_file(tmp / "real/absent.far"), "made");
}
#endif

TEST(StagingTest, OutputsThatCannotBeStaged) {
  TempDir tmp;
  fs::create_directories(tmp / "folder");
#ifndef _WIN32
  fs::create_symlink("loop", tmp / "loop");
#endif
  struct Case {
    std::string path;
    Staging::Outcome outcome;
    std::string reason;
  } cases[] = {
      {tmp / "folder", Staging::Outcome::kFailed, system_words(Failure::kFolderWrite)},
      {tmp / "missing/x.txt", Staging::Outcome::kFailed, system_words(Failure::kNoFolder)},
#ifdef _WIN32
      {tmp / "NUL", Staging::Outcome::kDirect, ""},  // the device, in any folder
#else
      {tmp / "loop", Staging::Outcome::kFailed, SystemError::c_library(ELOOP).text()},
      {"/dev/null", Staging::Outcome::kDirect, ""},
#endif
  };
  Staging staging;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Staging::Opened opened = staging.open(c.path, c.path, false);
    EXPECT_EQ(opened.outcome, c.outcome);
    EXPECT_EQ(opened.error ? opened.error.text() : std::string(), c.reason);
  }
  EXPECT_EQ(staging.size(), 0u);
  // Nothing was made: the folder holds what it held.
#ifdef _WIN32
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
#else
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
#endif
}

#ifndef _WIN32  // there a whole path is held to 260 characters before a name is
// An output whose name takes nearly all a name may hold is staged under a shorter name,
// and the commit puts it in place all the same.
TEST(StagingTest, ALongNameIsStagedUnderAShorterOne) {
  TempDir tmp;
  const std::string long_name = tmp / (std::string(240, 'n') + ".dir");
  write_file(long_name, "old");
  Staging staging;
  stage(staging, long_name, false, "new");
  staging.commit();
  EXPECT_EQ(read_file(long_name), "new");
  EXPECT_EQ(snapshot(tmp.path()).size(), 1u);
}
#endif

// A rename refused at the commit names its output, and the outputs renamed before it are
// put back: every output keeps its old content, and no staged file or second name is
// left, whether the old outputs kept their second names as hard links or, where the
// system made none, as copies. The staged files were written to the disk before the first
// rename.
TEST(StagingTest, ARefusedRenameIsUndone) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "hard links" : "no hard links");
    TempDir tmp;
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) write_file(tmp / name, "old");
#ifndef _WIN32
    ::chmod((tmp / "1.txt").c_str(), 0604);
#endif
    Staging staging;
    // 0.txt is a new output: it goes again.
    for (const char* name : {"0.txt", "1.txt", "2.txt", "3.txt"}) {
      stage(staging, tmp / name, false, "new");
    }
    fs::remove(tmp / "2.txt");
    fs::create_directories(tmp / "2.txt/taken");
    testing_support::clear_seam();
    if (!links) testing_support::fail_call(seam::Call::kLinkAside, "*");
    try {
      staging.commit();
      ADD_FAILURE() << "the commit went through";
    } catch (const IoError& error) {
      EXPECT_EQ(error.kind, IoError::Kind::kWrite);
      EXPECT_EQ(error.host_path, tmp / "2.txt");
      EXPECT_EQ(error.dos_name, tmp / "2.txt");
    }
    expect_synced_around_renames(testing_support::seam_calls(), 4, false);
    testing_support::clear_seam();
    EXPECT_FALSE(exists(tmp / "0.txt"));
    EXPECT_EQ(read_file(tmp / "1.txt"), "old");
    EXPECT_EQ(read_file(tmp / "3.txt"), "old");
#ifndef _WIN32
    EXPECT_EQ(mode_of(tmp / "1.txt"), 0604u);
#endif
    EXPECT_EQ(snapshot(tmp.path()).size(), 2u) << "a staged file or a second name is left";
    EXPECT_EQ(staging.size(), 0u);
  }
}

// The second names the existing outputs keep during the commit go once it is done or
// undone; one that cannot be removed then (its folder remounted read-only: the test seam
// refuses each removal) is named, with its output, instead of staying without a word.
TEST(StagingTest, ASecondNameThatCannotBeRemovedIsNamed) {
  for (const bool undone : {false, true}) {
    SCOPED_TRACE(undone ? "undone" : "done");
    TempDir tmp;
    write_file(tmp / "1.txt", "old");
    write_file(tmp / "2.txt", "old");
    Staging staging;
    stage(staging, tmp / "1.txt", false, "new");
    stage(staging, tmp / "2.txt", false, "new");
    testing_support::clear_seam();
    testing_support::fail_call(seam::Call::kRemoveStaged, "*");
    if (undone) testing_support::fail_call(seam::Call::kPutInPlace, "1.txt");
    try {
      staging.commit();
      EXPECT_FALSE(undone);
    } catch (const IoError& error) {
      EXPECT_TRUE(undone);
      EXPECT_TRUE(error.not_put_back.empty());
    }
    testing_support::clear_seam();
    const std::string reason = testing_support::seam_failure(seam::Call::kRemoveStaged).text();
    std::vector<std::string> named;
    for (const Staging::NotRemoved& left : staging.not_removed()) {
      EXPECT_EQ(left.reason, reason);
      // Undone, the staged files are named too, as ever.
      if (!left.second_name_of.empty()) named.push_back(left.path + " of " + left.second_name_of);
    }
    std::sort(named.begin(), named.end());  // the undo goes from the last
    EXPECT_EQ(named, (std::vector<std::string>{
                         tmp / ".1.txt.fbconvert-old" + " of " + tmp / "1.txt",
                         tmp / ".2.txt.fbconvert-old" + " of " + tmp / "2.txt",
                     }));
    EXPECT_EQ(read_file(tmp / "1.txt"), undone ? "old" : "new");
    EXPECT_EQ(read_file(tmp / ".1.txt.fbconvert-old"), "old");
  }
}

// Where an old output can be given neither a second name nor a copy (a full disk), the
// commit stops before its first rename, with the copy's reason, and changes nothing.
// An output put back after a refused rename keeps its modification time, from the copy
// that was its way back as from its second link.
TEST(StagingTest, AnOutputPutBackKeepsItsTime) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "hard links" : "no hard links");
    TempDir tmp;
    write_file(tmp / "1.txt", "old");
    write_file(tmp / "2.txt", "old");
    const auto written = fs::last_write_time(tmp / "1.txt") - std::chrono::hours(24 * 400);
    fs::last_write_time(tmp / "1.txt", written);
    Staging staging;
    stage(staging, tmp / "1.txt", false, "new");
    stage(staging, tmp / "2.txt", false, "new");
    testing_support::clear_seam();
    if (!links) testing_support::fail_call(seam::Call::kLinkAside, "*");
    testing_support::fail_call(seam::Call::kPutInPlace, "2.txt");
    EXPECT_THROW(staging.commit(), IoError);
    testing_support::clear_seam();
    EXPECT_EQ(read_file(tmp / "1.txt"), "old");
    EXPECT_EQ(fs::last_write_time(tmp / "1.txt"), written);
  }
}

// Where the undo after a refused rename cannot put an output back, the failure names it
// with why, and where what it held is: under a name the next run's removal of what killed
// runs left keeps; every other output is put back.
TEST(StagingTest, AnOutputTheUndoCannotPutBackIsNamed) {
  struct Case {
    const char* name;
    bool existed;      // 1.txt was there before the run
    bool refused;      // the undo's call on 1.txt is refused
    bool second_gone;  // another process removes 1.txt's second name before the undo
  } cases[] = {
      {"its old file not put back", true, true, false},
      {"its second name gone", true, false, true},
      {"a new output not removed", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    if (c.existed) write_file(tmp / "1.txt", "old");
    write_file(tmp / "2.txt", "old");
    write_file(tmp / "3.txt", "old");
    Staging staging;
    for (const char* name : {"1.txt", "3.txt", "2.txt"}) stage(staging, tmp / name, false, "new");
    testing_support::clear_seam();
    testing_support::fail_call(seam::Call::kPutInPlace, "2.txt");
    if (c.refused) testing_support::fail_call(seam::Call::kPutBack, "1.txt");
    const std::string second = tmp / ".1.txt.fbconvert-old";
    const std::string kept_as = tmp / "1.txt.fbconvert-old";
    if (c.second_gone) {
      testing_support::at_point(seam::Point::kBeforeUndo, [&] { fs::remove(second); });
    }
    try {
      staging.commit();
      ADD_FAILURE() << "the commit went through";
    } catch (const IoError& error) {
      EXPECT_TRUE(error.undone);
      ASSERT_EQ(error.not_put_back.size(), 1u);
      const IoError::NotPutBack& kept = error.not_put_back[0];
      EXPECT_EQ(kept.host_path, tmp / "1.txt");
      EXPECT_EQ(kept.existed, c.existed);
      EXPECT_EQ(kept.old, !c.existed ? "" : c.second_gone ? second : kept_as);
      EXPECT_EQ(kept.old_gone, c.second_gone);
      if (c.refused) {
        EXPECT_EQ(kept.reason, testing_support::seam_failure(seam::Call::kPutBack).text());
      }
    }
    testing_support::clear_seam();
    // 1.txt holds what the run wrote, what it held at its second name (unless gone); 3.txt,
    // renamed too, is put back.
    EXPECT_EQ(read_file(tmp / "1.txt"), "new");
    EXPECT_EQ(read_file(tmp / "3.txt"), "old");
    EXPECT_EQ(read_file(tmp / "2.txt"), "old");
    Staging::remove_stale(tmp.path());  // as the next run does first
    EXPECT_EQ(exists(kept_as), c.existed && !c.second_gone);
    if (exists(kept_as)) {
      EXPECT_EQ(read_file(kept_as), "old");
    }
    EXPECT_EQ(snapshot(tmp.path()).size(), c.existed && !c.second_gone ? 4u : 3u);
  }
}

TEST(StagingTest, AnOutputWithNoWayBackStopsTheCommitBeforeAnyRename) {
  TempDir tmp;
  for (const char* name : {"1.txt", "2.txt"}) write_file(tmp / name, "old");
  const auto before = snapshot(tmp.path());
  Staging staging;
  for (const char* name : {"0.txt", "1.txt", "2.txt"}) stage(staging, tmp / name, false, "new");
  testing_support::clear_seam();
  testing_support::fail_call(seam::Call::kLinkAside, "*");
  testing_support::fail_call(seam::Call::kCopyAside, "2.txt");
  try {
    staging.commit();
    ADD_FAILURE() << "the commit went through";
  } catch (const IoError& error) {
    EXPECT_EQ(error.host_path, tmp / "2.txt");
    EXPECT_EQ(error.reason, testing_support::seam_failure(seam::Call::kCopyAside).text());
  }
  EXPECT_EQ(testing_support::seam_calls(seam::Call::kPutInPlace), 0u);
  testing_support::clear_seam();
  EXPECT_EQ(snapshot(tmp.path()), before);
  EXPECT_EQ(staging.size(), 0u);
}

TEST(StagingTest, AFileThatCannotGoToTheDiskStopsTheCommitBeforeAnyRename) {
  TempDir tmp;
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) write_file(tmp / name, "old");
  const auto before = snapshot(tmp.path());
  testing_support::clear_seam();
  // Both fail, on the threads that write them: the first opened is the one named.
  testing_support::fail_call(seam::Call::kSyncFiles, ".2.txt.fbconvert-tmp");
  testing_support::fail_call(seam::Call::kSyncFiles, ".3.txt.fbconvert-tmp");
  Staging staging;
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) stage(staging, tmp / name, false, "new");
  try {
    staging.commit();
    ADD_FAILURE() << "the commit went through";
  } catch (const IoError& error) {
    EXPECT_EQ(error.kind, IoError::Kind::kWrite);
    EXPECT_EQ(error.dos_name, tmp / "2.txt");
    EXPECT_EQ(error.reason, testing_support::seam_failure(seam::Call::kSyncFiles).text());
  }
  EXPECT_EQ(testing_support::seam_calls(seam::Call::kPutInPlace), 0u);
  EXPECT_EQ(snapshot(tmp.path()), before);
  testing_support::clear_seam();
}

// A staged file that another program replaces with a file of its own, or removes, after
// the run wrote it, before the files go to the disk, once the old outputs have their way
// back or while the outputs before it are put in place, is never renamed over its output:
// the commit stops before any rename, or before its own (and puts back the outputs
// renamed), names the staged file, and leaves the other program's file where it put it.
TEST(StagingTest, AStagedFileAnotherProgramReplacedOrRemovedIsNotPutInPlace) {
  struct Case {
    const char* name;
    seam::Point point;
    bool replaced;    // else removed
    bool made_again;  // removed, and a new file made under its name
  } cases[] = {
      {"replaced before the sync", seam::Point::kBeforeSync, true, false},
      {"replaced before the first rename", seam::Point::kBeforeFirstRename, true, false},
      {"removed before the sync", seam::Point::kBeforeSync, false, false},
      {"removed before the first rename", seam::Point::kBeforeFirstRename, false, false},
      {"replaced once the first output is in place", seam::Point::kAfterFirstRename, true, false},
      {"removed once the first output is in place", seam::Point::kAfterFirstRename, false, false},
#ifndef _WIN32  // wine numbers a file by its Linux inode; Windows' own file ids are not reused
      // The file system may give the new file the number the removed one had.
      {"removed and made again", seam::Point::kBeforeFirstRename, true, true},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool renamed = c.point == seam::Point::kAfterFirstRename;  // 1.txt, and put back
    TempDir tmp;
    for (const char* name : {"1.txt", "2.txt"}) write_file(tmp / name, "old");
    const std::string staged = tmp / ".2.txt.fbconvert-tmp";
    Staging staging;
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) stage(staging, tmp / name, false, "new");
    testing_support::clear_seam();
    // Replaced as a program moves its own file over another (which keeps the inode of
    // neither free for the other to reuse).
    testing_support::at_point(c.point, [&] {
      if (!c.replaced || c.made_again) fs::remove(staged);
      if (c.made_again) write_file(staged, "another program's");
      if (!c.replaced || c.made_again) return;
      write_file(tmp / "another", "another program's");
      fs::rename(tmp / "another", staged);
    });
    try {
      staging.commit();
      ADD_FAILURE() << "the commit went through";
    } catch (const IoError& error) {
      EXPECT_EQ(error.kind, IoError::Kind::kWrite);
      EXPECT_EQ(error.dos_name, tmp / "2.txt");
      // The staged file, not the output, which is there still.
      EXPECT_EQ(error.host_path, staged);
      EXPECT_EQ(error.reason,
                c.replaced ? "replaced by another program" : system_words(Failure::kNoFile));
      EXPECT_EQ(error.undone, renamed);
    }
    EXPECT_EQ(testing_support::seam_calls(seam::Call::kPutInPlace), renamed ? 1u : 0u);
    testing_support::clear_seam();
    std::map<std::string, std::string> expected = {{tmp / "1.txt", "old"}, {tmp / "2.txt", "old"}};
    if (c.replaced) expected[staged] = "another program's";
    EXPECT_EQ(snapshot(tmp.path()), expected);
    EXPECT_EQ(staging.size(), 0u);
  }
}

#ifdef __linux__
// Refuses the system call `call` with EPERM in this process from now on, as a container's
// system call filter does (Docker's refused name_to_handle_at so until 2023); returns
// false where no filter can be set (under qemu-user, which sets none for its guest), and
// for another processor's calls (qemu's own, for the machine it runs on) the filter does
// nothing.
bool refuse_system_call(int call) {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#elif defined(__s390x__)
  constexpr unsigned kArch = AUDIT_ARCH_S390X;
#else
  return false;
#endif
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// Where the system refuses to give a file's handle (a container's filter), the files the
// run makes are known as elsewhere, by number and time of making: the outputs are staged
// and put in place, and a discard removes what it staged.
TEST(StagingTest, FilesAreStagedWhereTheSystemGivesNoHandles) {
  TempDir tmp;
  write_file(tmp / "1.txt", "old");
  EXPECT_EXIT(
      {
        if (!refuse_system_call(SYS_name_to_handle_at)) std::_Exit(0);
        Staging staging;
        for (const char* name : {"1.txt", "2.txt"}) {
          const Staging::Opened opened = staging.open(tmp / name, name, false);
          if (opened.outcome != Staging::Outcome::kStaged) {
            std::fprintf(stderr, "%s: %s\n", name, opened.error.text().c_str());
            std::_Exit(1);
          }
          sys::write_all(opened.fd, "new", 3);
          sys::close(opened.fd);
        }
        Staging discarded;
        const Staging::Opened opened = discarded.open(tmp / "3.txt", "3.txt", false);
        if (opened.outcome == Staging::Outcome::kStaged) sys::close(opened.fd);
        discarded.discard();
        try {
          staging.commit();
        } catch (const IoError& error) {
          std::fprintf(stderr, "%s\n", error.reason.c_str());
          std::_Exit(1);
        }
        std::_Exit(
            read_file(tmp / "1.txt") == "new" && read_file(tmp / "2.txt") == "new" &&
                    std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()) == 2
                ? 0
                : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

#ifndef _WIN32  // wine numbers a file by its Linux inode; Windows' own file ids are not reused
// A staged file that another program removes and makes again at once, so that the file
// system gives the new file the removed one's number and, within one tick of its clock,
// the same time of making, is still not the run's own: the commit puts nothing in place,
// a discard leaves it, and the output is not opened again into it.
TEST(StagingTest, AStagedFileMadeAgainAtOnceIsNotTheRunsOwn) {
  enum class Then { kCommit, kDiscard, kOpenAgain };
  const struct Case {
    const char* name;
    Then then;
  } cases[] = {
      {"committed", Then::kCommit},
      {"discarded", Then::kDiscard},
      {"opened again", Then::kOpenAgain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const std::string staged = tmp / ".1.txt.fbconvert-tmp";
    // Tried until the file system gives the new file the number and time the run's had;
    // one that never does (numbers not reused, a time finer than a removal and a making
    // again) has no such file to tell apart.
    std::unique_ptr<Staging> staging;
    bool alike = false;
    for (int tries = 0; tries < 50 && !alike; ++tries) {
      fs::remove(staged);
      staging = std::make_unique<Staging>();
      const Staging::Opened opened = staging->open(tmp / "1.txt", "1.txt", false);
      ASSERT_EQ(opened.outcome, Staging::Outcome::kStaged) << opened.error.text();
      sys::close(opened.fd);
      sys::FileId made, again;
      uint64_t links = 0;
      ASSERT_FALSE(sys::identify(staged.c_str(), made, links));
      sys::remove(staged.c_str());
      int fd = -1;
      ASSERT_FALSE(sys::create_new(staged.c_str(), fd));
      ASSERT_FALSE(sys::write_all(fd, "another program's", 17));
      sys::close(fd);
      alike = !sys::identify(staged.c_str(), again, links) && again == made;
    }
    if (!alike) GTEST_SKIP() << "this file system gives a file made again another number or time";
    switch (c.then) {
      case Then::kCommit:
        try {
          staging->commit();
          ADD_FAILURE() << "the commit went through";
        } catch (const IoError& error) {
          EXPECT_EQ(error.host_path, staged);
          EXPECT_EQ(error.reason, "replaced by another program");
        }
        break;
      case Then::kDiscard:
        staging->discard();
        EXPECT_TRUE(staging->not_removed().empty());
        break;
      case Then::kOpenAgain: {
        EXPECT_FALSE(staging->staged_files_are_own());
        const Staging::Opened opened = staging->open(tmp / "1.txt", "1.txt", true);
        EXPECT_EQ(opened.outcome, Staging::Outcome::kFailed);
        EXPECT_EQ(opened.error, sys::name_taken());
        staging->discard();
        break;
      }
    }
    staging.reset();
    EXPECT_EQ(snapshot(tmp.path()),
              (std::map<std::string, std::string>{{staged, "another program's"}}));
  }
}
#endif

// A staged file written again (a group list appended to by a later area) that another
// program replaced or removed since is not written into: the open fails and names the
// staged file, not the output, and the other program's file stays.
TEST(StagingTest, AStagedFileAnotherProgramReplacedOrRemovedIsNotWrittenAgain) {
  const struct Case {
    const char* name;
    bool replaced;  // else removed
    bool at_open;   // as the run opens it again, once it looked at what is there
    bool append;    // else written anew
  } cases[] = {
      {"replaced", true, false, true},
      {"removed", false, false, true},
      {"replaced as it is opened to be added to", true, true, true},
      {"replaced as it is opened to be written anew", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool replaced = c.replaced;
    TempDir tmp;
    write_file(tmp / "1.txt", "old\n");
    const std::string staged = tmp / ".1.txt.fbconvert-tmp";
    Staging staging;
    stage(staging, tmp / "1.txt", true, "first\n");
    // Replaced as a program moves its own file over another.
    const auto act = [&] {
      if (replaced) write_file(tmp / "another", "another program's");
      if (replaced) fs::rename(tmp / "another", staged);
      if (!replaced) fs::remove(staged);
    };
    testing_support::clear_seam();
    if (c.at_open) {
      testing_support::at_point(seam::Point::kBeforeReopen, act);
    } else {
      act();
    }
    const Staging::Opened opened = staging.open(tmp / "1.txt", tmp / "1.txt", c.append);
    testing_support::clear_seam();
    if (opened.fd >= 0) sys::close(opened.fd);
    EXPECT_EQ(opened.outcome, Staging::Outcome::kFailed);
    EXPECT_EQ(opened.failed_path, staged);
    EXPECT_EQ(opened.reason.empty() ? opened.error.text() : opened.reason,
              replaced ? "replaced by another program" : system_words(Failure::kNoFile));
    staging.discard();
    std::map<std::string, std::string> expected = {{tmp / "1.txt", "old\n"}};
    if (replaced) expected[staged] = "another program's";
    EXPECT_EQ(snapshot(tmp.path()), expected);
  }
}

// The staged files of several folders go to the disk together, and after the renames
// the entries of every folder do.
TEST(StagingTest, EachFolderGoesToTheDiskAfterTheRenames) {
  TempDir tmp;
  for (const char* name : {"a/1.txt", "b/2.txt", "b/3.txt"}) write_file(tmp / name, "old");
  Staging staging;
  for (const char* name : {"a/1.txt", "b/2.txt", "b/3.txt"}) {
    stage(staging, tmp / name, false, "new");
  }
  testing_support::clear_seam();
  staging.commit();
  expect_synced_around_renames(testing_support::seam_calls(), 3, true, {tmp / "a", tmp / "b"});
  testing_support::clear_seam();
  for (const char* name : {"a/1.txt", "b/2.txt", "b/3.txt"}) {
    EXPECT_EQ(read_file(tmp / name), "new") << name;
  }
}

// A file removed goes with the commit, as one of its changes: it stays until the first
// rename, a discard or a failed commit leaves it or puts it back, and a check removes
// nothing but tells it among the fates.
TEST(StagingTest, AFileRemovedGoesOnlyWithTheCommit) {
  struct Case {
    const char* name;
    Staging::Mode mode;
    const char* refused;  // the file whose rename the commit is refused, or null
    bool discarded;
    bool removed;
    bool gone_before = false;  // another program removes the file before the commit
  } cases[] = {
      {"committed", Staging::Mode::kWriteAndCompare, nullptr, false, true},
      {"discarded", Staging::Mode::kWrite, nullptr, true, false},
      {"refused after the removal", Staging::Mode::kWrite, "z.txt", false, false},
      {"the removal refused", Staging::Mode::kWrite, "gone.txt", false, false},
      {"checked", Staging::Mode::kCheck, nullptr, false, false},
      {"removed by another program first", Staging::Mode::kWrite, nullptr, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    write_file(tmp / "a.txt", "old a");
    write_file(tmp / "gone.txt", "stale");
    write_file(tmp / "z.txt", "old z");
    const auto before = snapshot(tmp.path());
    Staging staging;
    staging.set_mode(c.mode);
    if (c.mode == Staging::Mode::kCheck) {
      ASSERT_EQ(staging.open(tmp / "a.txt", "a.txt", false).outcome, Staging::Outcome::kStaged);
    } else {
      stage(staging, tmp / "a.txt", false, "new a");
    }
    bool noted = false;
    ASSERT_FALSE(staging.remove(tmp / "gone.txt", "gone.txt", noted));
    EXPECT_TRUE(noted);
    if (c.mode != Staging::Mode::kCheck) stage(staging, tmp / "z.txt", false, "new z");
    EXPECT_EQ(read_file(tmp / "gone.txt"), "stale");
    if (c.mode != Staging::Mode::kWrite) {
      const std::vector<Staging::Fate> fates = staging.fates();
      ASSERT_GE(fates.size(), 2u);
      EXPECT_EQ(fates[1].dos_name, "gone.txt");
      EXPECT_EQ(fates[1].fate, OutputFate::kRemoved);
    }
    if (c.gone_before) fs::remove(tmp / "gone.txt");
    testing_support::clear_seam();
    if (c.refused != nullptr) testing_support::fail_call(seam::Call::kPutInPlace, c.refused);
    if (c.discarded) {
      staging.discard();
    } else if (c.mode == Staging::Mode::kCheck) {
      staging.check_replaceable();
    } else {
      try {
        staging.commit();
        EXPECT_EQ(c.refused, nullptr) << "the commit went through";
      } catch (const IoError& error) {
        ASSERT_NE(c.refused, nullptr) << error.message << error.reason;
        EXPECT_EQ(error.host_path, tmp / c.refused);
      }
    }
    testing_support::clear_seam();
    if (c.removed) {
      EXPECT_FALSE(exists(tmp / "gone.txt"));
      EXPECT_EQ(read_file(tmp / "a.txt"), "new a");
      EXPECT_EQ(snapshot(tmp.path()).size(), 2u) << "a second name is left";
    } else {
      EXPECT_EQ(snapshot(tmp.path()), before);
    }
  }
}

#ifndef _WIN32  // the descriptor limit of a process
// A staged file that cannot be made, or, a private one (the report's), made but not held,
// with no descriptor left for it or its hold, is removed again: the failure leaves no
// file behind, and the same open tried again once descriptors are free stages the output
// once, as if it had never failed.
TEST(StagingTest, AStagedFileWithoutADescriptorLeavesNothingAndMayBeTriedAgain) {
  struct Case {
    const char* name;
    bool is_private;
    int left;  // descriptors left free for the failed open
  };
  for (const Case& c : {Case{"shared, none left", false, 0}, Case{"private, none left", true, 0},
                        Case{"private, none for its hold", true, 1}}) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    write_file(tmp / "report.txt", "old");
    const auto before = snapshot(tmp.path());
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit lowered = limit;
    lowered.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    ASSERT_GE(taken.size(), 2u);
    for (int i = 0; i < c.left; ++i) {
      ::close(taken.back());
      taken.pop_back();
    }
    Staging::Opened opened;
    Staging::Opened again;
    std::vector<Staging::Fate> fates;
    {
      Staging staging;
      staging.set_mode(Staging::Mode::kWriteAndCompare);
      if (c.is_private) staging.set_private(false);
      opened = staging.open(tmp / "report.txt", "report.txt", false);
      for (int fd : taken) ::close(fd);
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
      EXPECT_EQ(snapshot(tmp.path()), before) << "the failed open left a file";
      again = staging.open(tmp / "report.txt", "report.txt", false);
      ASSERT_EQ(again.outcome, Staging::Outcome::kStaged) << again.error.text();
      ASSERT_FALSE(sys::write_all(again.fd, "new", 3));
      sys::close(again.fd);
      fates = staging.fates();
      staging.commit();
    }
    EXPECT_EQ(opened.outcome, Staging::Outcome::kFailed);
    EXPECT_EQ(opened.error, SystemError::c_library(EMFILE)) << opened.error.text();
    EXPECT_TRUE(sys::is_out_of_descriptors(opened.error));
    ASSERT_EQ(fates.size(), 1u) << "the output is counted once";
    EXPECT_EQ(fates[0].dos_name, "report.txt");
    EXPECT_EQ(read_file(tmp / "report.txt"), "new");
    EXPECT_EQ(snapshot(tmp.path()).size(), 1u) << "a staged file is left";
  }
}
#endif

// Only a file or a link is removed, and never an output, which is replaced; a folder
// stays without a failure, a missing file or an output fails.
TEST(StagingTest, WhatCannotBeRemoved) {
  TempDir tmp;
  fs::create_directories(tmp / "folder");
  write_file(tmp / "out.txt", "old");
  Staging staging;
  stage(staging, tmp / "out.txt", false, "new");
  bool noted = true;
  EXPECT_FALSE(staging.remove(tmp / "folder", "folder", noted));
  EXPECT_FALSE(noted);
  EXPECT_TRUE(staging.remove(tmp / "out.txt", "out.txt", noted));
  EXPECT_FALSE(noted);
  EXPECT_TRUE(staging.remove(tmp / "missing.txt", "missing.txt", noted));
  EXPECT_FALSE(noted);
  staging.commit();
  EXPECT_EQ(read_file(tmp / "out.txt"), "new");
  EXPECT_TRUE(fs::is_directory(tmp / "folder"));
}

}  // namespace
}  // namespace host
