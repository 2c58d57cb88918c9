#include "host/file_syncer.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/io_error.h"
#include "host/seam.h"
#include "host/system.h"
#include "testing/seam.h"
#include "testing/temp_dir.h"

namespace host {
namespace {

using testing_support::TempDir;

// Files of a syncer test: each open for writing, with its path and what became of it.
struct Files {
  TempDir tmp;
  std::deque<std::string> paths;  // stable: the syncer holds their addresses
  std::deque<FileSyncer::Result> results;
  std::vector<int> fds;

  void make(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      paths.push_back(tmp / (std::to_string(paths.size()) + ".dir"));
      results.emplace_back();
      int fd = -1;
      ASSERT_FALSE(sys::create_new(paths.back().c_str(), fd));
      ASSERT_FALSE(sys::write_all(fd, "entries", 7));
      fds.push_back(fd);
    }
  }
};

// Each file taken is written to the disk and closed, its result naming the open it
// came from, or the failure; wait() returns once every one is done.
TEST(FileSyncerTest, WritesAndClosesWhatItTakesAndSaysHowItWent) {
  testing_support::clear_seam();
  testing_support::fail_call(seam::Call::kSyncFiles, "2.dir");
  Files files;
  files.make(4);
  {
    FileSyncer syncer;
    for (size_t i = 0; i < files.fds.size(); ++i) {
      ASSERT_TRUE(syncer.take(files.fds[i], &files.paths[i], &files.results[i], i + 1));
    }
    syncer.wait();
    for (size_t i = 0; i < files.fds.size(); ++i) {
      SCOPED_TRACE(files.paths[i]);
      if (i == 2) {
        EXPECT_EQ(files.results[i].error, testing_support::seam_failure(seam::Call::kSyncFiles));
        EXPECT_EQ(files.results[i].synced, 0u);
      } else {
        EXPECT_FALSE(files.results[i].error) << files.results[i].error.text();
        EXPECT_EQ(files.results[i].synced, i + 1);
      }
    }
  }
  EXPECT_EQ(testing_support::seam_calls(seam::Call::kSyncFiles), 4u);
  testing_support::clear_seam();
}

// What it lets go is closed when let_go() returns, written or not, so that an open that
// found no descriptor left may be made again; it says whether it held any.
TEST(FileSyncerTest, LetsGoOfEveryDescriptorItHolds) {
  Files files;
  files.make(FileSyncer::kMostHeld);
  FileSyncer syncer;
  EXPECT_FALSE(syncer.let_go());
  size_t taken = 0;
  for (size_t i = 0; i < files.fds.size(); ++i) {
    if (!syncer.take(files.fds[i], &files.paths[i], &files.results[i], 1)) break;
    ++taken;
  }
  ASSERT_GT(taken, 0u);
  EXPECT_TRUE(syncer.let_go());
#ifndef _WIN32
  size_t open = 0;
  for (size_t i = 0; i < taken; ++i) open += ::fcntl(files.fds[i], F_GETFD) != -1;
  EXPECT_EQ(open, 0u) << "descriptors still held after let_go()";
#endif
  EXPECT_FALSE(syncer.let_go()) << "it holds nothing more";
  for (size_t i = taken; i < files.fds.size(); ++i) sys::close(files.fds[i]);
}

#ifndef _WIN32
// A process with few descriptors keeps every one for the run's own files: nothing is
// taken, and the caller closes its file itself.
TEST(FileSyncerTest, TakesNothingWhereTheProcessHasFewDescriptors) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit lowered = limit;
  lowered.rlim_cur = FileSyncer::kFewestDescriptors - 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  Files files;
  files.make(1);
  bool taken = true;
  {
    FileSyncer syncer;
    taken = syncer.take(files.fds[0], &files.paths[0], &files.results[0], 1);
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_FALSE(taken);
  if (!taken) sys::close(files.fds[0]);
}
#endif

}  // namespace
}  // namespace host
