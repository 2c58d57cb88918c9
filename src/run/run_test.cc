// End-to-end runs of the built program on installations in temporary folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run/run.h"
#include "testing/installation.h"
#include "testing/program.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::exists;
using testing_support::Installation;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::TempDir;

const std::string kHead =
    std::string(run::kBanner) +
    "Written for sysops moving their file base from Remote Access to TBBS.\n\n\n";

class RunTest : public ::testing::Test {
 protected:
  ProgramResult run() { return run({}); }
  ProgramResult run(std::map<std::string, std::string> extra) {
    auto env = inst_.environment();
    for (auto& [k, v] : extra) env[k] = v;
    return testing_support::run_program(FBCONVERT_BIN, {}, env, inst_.work_dir());
  }
  std::string config_lines() const {
    return "CONFIG.RA found in path: D:\\RA\\config.ra\n"
           "Reading CONFIG.RA for location of FILES.RA / filebase\n";
  }
  TempDir tmp_;
  Installation inst_{tmp_.path()};
};

TEST_F(RunTest, MinimalInstallationConverts) {
  inst_.write_config();
  inst_.write_groups({});
  inst_.write_areas({});
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kHead + config_lines() +
                       "Opening TBBS FILES.FAR output file.\n\n"
                       "Opening ALLFILES.TXT output file.\n\n"
                       "\nClosed all files, conversion complete.\n"
                       " File Areas checked: 0, Areas converted: 0, Total # Files: 0\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(exists(inst_.out_dir() + "/files.far"));
  EXPECT_TRUE(exists(inst_.work_dir() + "/allfiles.txt"));
}

TEST_F(RunTest, RaWithTrailingBackslashAndShortConfig) {
  testing_support::write_file(inst_.ra_dir() + "/CONFIG.RA", "short");
  inst_.write_groups({});
  inst_.write_areas({});
  ProgramResult r = run({{"RA", "D:\\RA\\"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("CONFIG.RA found in path: D:\\RA\\\\config.ra\n"), std::string::npos);
}

TEST_F(RunTest, MissingConfigIsFatalAndCreatesNothing) {
  inst_.write_groups({});
  inst_.write_areas({});
  ProgramResult r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kHead + "Error opening Remote Access file: CONFIG.RA  for reading\n");
  EXPECT_EQ(r.err, "fbconvert: " + tmp_ / "d/RA/config.ra" + ": No such file or directory\n");
  EXPECT_FALSE(exists(inst_.out_dir() + "/files.far"));
  EXPECT_FALSE(exists(inst_.work_dir() + "/allfiles.txt"));
  EXPECT_FALSE(exists(inst_.work_dir() + "/filemenu.sdl"));
}

TEST_F(RunTest, MissingFilesRaIsFatalBeforeTheOutputs) {
  inst_.write_config();
  inst_.write_groups({});
  ProgramResult r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with(kHead + config_lines()));
  EXPECT_TRUE(r.out.ends_with("Error opening FILES.RA for reading\n")) << r.out;
  EXPECT_EQ(r.err, "fbconvert: " + tmp_ / "d/RA/files.ra" + ": No such file or directory\n");
  EXPECT_FALSE(exists(inst_.out_dir() + "/files.far"));
  EXPECT_FALSE(exists(inst_.work_dir() + "/allfiles.txt"));
}

TEST_F(RunTest, MissingOutputFolderIsFatal) {
  inst_.write_config();
  inst_.write_groups({});
  inst_.write_areas({});
  std::filesystem::remove_all(inst_.out_dir());
  ProgramResult r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.ends_with("Opening TBBS FILES.FAR output file.\n\n"
                      "Error opening new file c:\\tbbs\\files\\files.far\n"))
      << r.out;
  EXPECT_EQ(r.err,
            "fbconvert: " + tmp_ / "c/tbbs/files/files.far" + ": No such file or directory\n");
  EXPECT_EQ(r.out.find("conversion complete"), std::string::npos);
}

TEST_F(RunTest, UnwritableCurrentFolderIsFatalForAllfiles) {
  inst_.write_config();
  inst_.write_groups({});
  inst_.write_areas({});
  // allfiles.txt as a folder cannot be created as a file.
  std::filesystem::create_directories(inst_.work_dir() + "/ALLFILES.TXT");
  ProgramResult r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.out.ends_with("Opening ALLFILES.TXT output file.\n\n"
                      "Error opening new file allfiles.txt\n"))
      << r.out;
  EXPECT_EQ(r.err, "fbconvert: ALLFILES.TXT: Is a directory\n");
}

}  // namespace
