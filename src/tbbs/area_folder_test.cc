#include "tbbs/area_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace tbbs {
namespace {

using testing_support::TempDir;
using testing_support::write_file;

std::vector<std::string> unnamed(AreaFolder& folder) {
  std::vector<std::string> names;
  folder.for_each_unnamed([&](std::string_view name) { names.emplace_back(name); });
  return names;
}

// Entries find their files as the run's lookups do: the name as written, else the first
// in byte order that matches it ignoring case. Folders in the folder are not files.
TEST(AreaFolderTest, NamesFindTheirFilesIgnoringCase) {
  TempDir tmp;
  for (const char* name : {"DOOM.ZIP", "Readme.Txt", "keen.zip", "zork.zip"})
    write_file(tmp / ("games/" + std::string(name)), "x");
  std::filesystem::create_directories(tmp / "games/SUB");
  AreaFolder folder;
  std::string reason;
  ASSERT_EQ(folder.list(tmp / "games", reason), host::FolderListing::kListed);
  EXPECT_TRUE(folder.find("DOOM.ZIP"));
  EXPECT_TRUE(folder.find("README.TXT"));
  EXPECT_TRUE(folder.find("Keen.Zip"));
  EXPECT_TRUE(folder.find("doom.zip"));  // a second entry for the same file
  EXPECT_FALSE(folder.find("SUB"));
  EXPECT_FALSE(folder.find("QUAKE.ZIP"));
  EXPECT_FALSE(folder.find("DOOM.ZI"));
  EXPECT_EQ(unnamed(folder), std::vector<std::string>{"zork.zip"});

  // A second listing forgets the first.
  ASSERT_EQ(folder.list(tmp / "games/SUB", reason), host::FolderListing::kListed);
  EXPECT_FALSE(folder.find("DOOM.ZIP"));
  EXPECT_TRUE(unnamed(folder).empty());
}

#ifndef _WIN32  // a Windows folder cannot hold two names that differ only in case
TEST(AreaFolderTest, ANameFindsItsOwnSpellingFirst) {
  TempDir tmp;
  for (const char* name : {"A.ZIP", "a.zip", "b.ZIP", "B.zip"}) write_file(tmp / name, "x");
  AreaFolder folder;
  std::string reason;
  ASSERT_EQ(folder.list(tmp.path(), reason), host::FolderListing::kListed);
  EXPECT_TRUE(folder.find("a.zip"));
  EXPECT_TRUE(folder.find("b.zip"));  // the first of B.zip and b.ZIP in byte order
  EXPECT_EQ(unnamed(folder), (std::vector<std::string>{"A.ZIP", "b.ZIP"}));
}
#endif

TEST(AreaFolderTest, AFolderThatCannotBeListed) {
  TempDir tmp;
  write_file(tmp / "file", "x");
  AreaFolder folder;
  std::string reason;
  EXPECT_EQ(folder.list(tmp / "none", reason), host::FolderListing::kMissing);
  EXPECT_FALSE(reason.empty());
  EXPECT_FALSE(folder.find("file"));
  EXPECT_EQ(folder.list(tmp / "none/deeper", reason), host::FolderListing::kMissing);
  EXPECT_EQ(folder.list(tmp / "file", reason), host::FolderListing::kFailed);
  EXPECT_TRUE(unnamed(folder).empty());
}

}  // namespace
}  // namespace tbbs
