#include "host/folder_lock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <filesystem>

#include "testing/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using Outcome = FolderLocks::Result::Outcome;

#ifndef _WIN32  // links need a privilege there; a held lock file cannot be removed there
// The same folder under another name is the folder already locked, not another run's: a
// link to it, and where the test may mount, a bind mount of it.
TEST(FolderLockTest, AFolderIsLockedOnceUnderAnyName) {
  TempDir tmp;
  fs::create_directories(tmp / "out");
  fs::create_directories(tmp / "mounted");
  fs::create_directory_symlink("out", tmp / "linked");
  const bool mounted =
      ::mount((tmp / "out").c_str(), (tmp / "mounted").c_str(), nullptr, MS_BIND, nullptr) == 0;
  {
    FolderLocks locks;
    EXPECT_EQ(locks.lock(tmp / "out").outcome, Outcome::kHeld);
    EXPECT_EQ(locks.lock(tmp / "linked").outcome, Outcome::kHeld);
    if (mounted) {
      EXPECT_EQ(locks.lock(tmp / "mounted").outcome, Outcome::kHeld);
    }
    EXPECT_EQ(FolderLocks::test(tmp / "linked").outcome, Outcome::kBusy);  // held, once
  }
  if (mounted) ::umount((tmp / "mounted").c_str());
  if (!mounted) GTEST_SKIP() << "no bind mount here: only the link was tried";
}

// A lock file removed while its lock is held: the lock is taken again by its name, unless
// another holds the new file by then.
TEST(FolderLockTest, ALockFileRemovedWhileHeldIsTakenAgain) {
  TempDir tmp;
  fs::create_directories(tmp / "out");
  const std::string lock_file = tmp / "out/.fbconvert.lock";
  FolderLocks first;
  ASSERT_EQ(first.lock(tmp / "out").outcome, Outcome::kHeld);
  EXPECT_EQ(first.recheck().outcome, Outcome::kHeld);  // nothing happened
  fs::remove(lock_file);
  EXPECT_EQ(first.recheck().outcome, Outcome::kHeld);
  EXPECT_TRUE(fs::exists(lock_file));
  EXPECT_EQ(FolderLocks::test(tmp / "out").outcome, Outcome::kBusy);  // the new file's lock

  fs::remove(lock_file);
  FolderLocks second;  // a run started meanwhile, which made and locked a new file
  ASSERT_EQ(second.lock(tmp / "out").outcome, Outcome::kHeld);
  const FolderLocks::Result lost = first.recheck();
  EXPECT_EQ(lost.outcome, Outcome::kBusy);
  EXPECT_EQ(lost.lock_path, lock_file);
}
#endif

}  // namespace
}  // namespace host
