/*
 * Checks the path functions, and some of the sys calls beneath them, against real files, folders
 * and links made in a TempDir of each test's own. Expected paths are built on real(), because the
 * functions return resolved paths. The tests that need symbolic links, a named pipe or the removal
 * of the current folder are built only where the system is not Windows.
 */
#include "host/paths.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <filesystem>
#include <map>

#include "host/system.h"
#include "testing/temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::write_file;

// The real form of a folder made by the test (the temporary folder may be a link).
std::string real(const std::string& path) { return fs::canonical(path).string(); }

// The file that exists is answered by real_path() at once. The absent one takes the second way,
// where only its folder is resolved and the name is added back; with the folder absent as well,
// the result is empty.
TEST(PathsTest, AFollowedPathIsWhereCreatingTheFileWouldPutIt) {
  TempDir tmp;
  write_file(tmp / "real/target.far", "x");
  const std::string real_dir = real(tmp / "real");
  struct Case {
    std::string path;
    std::string followed;
  } cases[] = {
      {tmp / "real/target.far", testing_support::join(real_dir, "target.far")},
      {tmp / "real/absent.far", testing_support::join(real_dir, "absent.far")},
      {tmp / "none/absent.far", ""},  // no folder to make it in
  };
  for (const Case& c : cases) EXPECT_EQ(followed_path(c.path), c.followed) << c.path;
}

#ifndef _WIN32  // the system's links need a privilege to make there, and are not followed
TEST(PathsTest, LinksAreFollowedAsTheSystemFollowsThem) {
  TempDir tmp;
  write_file(tmp / "real/target.far", "x");
  fs::create_directories(tmp / "out/deeper");
  const std::string real_dir = real(tmp / "real");
  fs::create_symlink("../real/target.far", tmp / "out/relative.far");
  // From out/deeper this leads to out/relative.far, whose own ../real/target.far counts from out.
  // Read from out/deeper, that second step would lead to out/real, which does not exist.
  fs::create_symlink("../relative.far", tmp / "out/deeper/chain.far");
  fs::create_symlink(tmp / "real/absent.far", tmp / "out/dangling.far");
  fs::create_symlink("../none/absent.far", tmp / "out/nowhere.far");
  // The link names itself, so real_path() fails and follow_links() stops on the link;
  // followed_path() still gives the resolved folder and loop.far.
  fs::create_symlink("loop.far", tmp / "out/loop.far");
  struct Case {
    std::string path;
    std::string followed;
  } cases[] = {
      {tmp / "out/relative.far", real_dir + "/target.far"},
      {tmp / "out/deeper/chain.far", real_dir + "/target.far"},  // read from its own folder
      {tmp / "out/dangling.far", real_dir + "/absent.far"},      // absolute, to no file yet
      {tmp / "out/nowhere.far", ""},
      {tmp / "out/loop.far", real(tmp / "out") + "/loop.far"},  // where the system stops
  };
  for (const Case& c : cases) EXPECT_EQ(followed_path(c.path), c.followed) << c.path;

  std::string loop = tmp / "out/loop.far";
  sys::Kind kind;
  unsigned mode;
  EXPECT_EQ(sys::follow_links(loop, kind, mode), SystemError::c_library(ELOOP));
}

TEST(PathsTest, AFolderListsEachEntryWithItsKind) {
  TempDir tmp;
  write_file(tmp / "d/file", "x");
  fs::create_directories(tmp / "d/sub");
  fs::create_directory_symlink("sub", tmp / "d/to_sub");
  // Nothing is at the target, so this entry stays a link even when kinds are followed.
  fs::create_symlink("absent", tmp / "d/dangling");
  using K = sys::Kind;
  const std::map<std::string, K> own = {
      {"file", K::kFile}, {"sub", K::kFolder}, {"to_sub", K::kLink}, {"dangling", K::kLink}};
  const std::map<std::string, K> followed = {
      {"file", K::kFile}, {"sub", K::kFolder}, {"to_sub", K::kFolder}, {"dangling", K::kLink}};
  for (auto [kinds, want] :
       {std::pair{sys::EntryKinds::kOwn, own}, std::pair{sys::EntryKinds::kFollowed, followed}}) {
    std::map<std::string, K> got;
    SystemError error;
    EXPECT_EQ(
        sys::list_folder((tmp / "d").c_str(), kinds,
                         [&](std::string_view name, K kind) { got.emplace(name, kind); }, error),
        FolderListing::kListed);
    EXPECT_EQ(got, want);
  }
  SystemError error;
  // Fails the test when called: neither of the listings below may report an entry.
  const auto nothing = [](std::string_view, K) { ADD_FAILURE(); };
  EXPECT_EQ(sys::list_folder((tmp / "none").c_str(), sys::EntryKinds::kNone, nothing, error),
            FolderListing::kMissing);
  EXPECT_EQ(sys::list_folder((tmp / "d/file").c_str(), sys::EntryKinds::kNone, nothing, error),
            FolderListing::kFailed);
  EXPECT_EQ(error, SystemError::c_library(ENOTDIR));
}

// A file or folder that is gone has no real path, even where a descriptor still holds it,
// and a named pipe is named without waiting for a writer.
TEST(PathsTest, OnlyWhatIsThereHasARealPath) {
  TempDir tmp;
  fs::create_directories(tmp / "gone");
  // Opening a pipe to read normally waits for a writer, so a real_path() that did so would hang
  // the test here.
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(real_path(tmp / "pipe"), real(tmp.path()) + "/pipe");
  EXPECT_EQ(real_path(tmp / "absent"), "");

  const fs::path here = fs::current_path();
  fs::current_path(tmp / "gone");
  fs::remove(tmp / "gone");
  const std::string removed_here = real_path("");
  // The current folder belongs to the whole process, so it is put back before the check; otherwise
  // later tests would start in a removed folder.
  fs::current_path(here);
  EXPECT_EQ(removed_here, "");

  write_file(tmp / "open.txt", "x");
  int fd = -1;
  ASSERT_FALSE(sys::open((tmp / "open.txt").c_str(), sys::Open::kRead, fd));
  EXPECT_EQ(file_path_of(fd), real(tmp.path()) + "/open.txt");
  // Removing the name leaves the file alive behind fd, so the old path would now name nothing.
  fs::remove(tmp / "open.txt");
  EXPECT_EQ(file_path_of(fd), "");
  sys::close(fd);
}
#endif

TEST(PathsTest, AnotherNameOfAFileIsFoundByItsIdentity) {
  TempDir tmp;
  write_file(tmp / "report.txt", "x");
  write_file(tmp / "run/top.txt", "y");
  fs::create_directories(tmp / "run/sub/deeper");
  // Both names share one identity, which is what the search compares; the names and their folders
  // differ.
  fs::create_hard_link(tmp / "report.txt", tmp / "run/sub/deeper/other.txt");
  const std::string run = real(tmp / "run");
  EXPECT_EQ(other_name_in(tmp / "report.txt", run, true),
            testing_support::join(run, "sub/deeper/other.txt"));
  EXPECT_EQ(other_name_in(tmp / "report.txt", run, false), "");  // only below it
  // The file itself lies in run, so the search returns its own name without needing a second one.
  EXPECT_EQ(other_name_in(tmp / "run/top.txt", run, false), testing_support::join(run, "top.txt"));
  EXPECT_EQ(other_name_in(tmp / "absent.txt", run, true), "");
  EXPECT_TRUE(same_file(tmp / "report.txt", tmp / "run/sub/deeper/other.txt"));
  EXPECT_EQ(link_count(tmp / "report.txt"), 2u);
  EXPECT_EQ(link_count(tmp / "absent.txt"), 0u);
}

}  // namespace
}  // namespace host
