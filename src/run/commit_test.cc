// A run on a board converted before either completes or changes nothing: end to end
// through the built program, on installations whose outputs hold a previous conversion.
// Whatever stops a run (a fatal error, a full disk, no area found, an interrupt, a check
// run) leaves every file byte for byte as it was and no temporary behind.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/io_error.h"
#include "testing/installation.h"
#include "testing/program.h"
#include "testing/seam.h"
#include "testing/system_words.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::area;
using testing_support::entry;
using testing_support::Failure;
using testing_support::group;
using testing_support::Installation;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::snapshot;
using testing_support::summary;
using testing_support::system_words;
using testing_support::TempDir;
using testing_support::write_file;

constexpr std::string_view kTempSuffix = ".fbconvert-tmp";

// The outputs of the installation below, relative to its root.
const std::vector<std::string> kOutputs = {"work/filemenu.sdl",        "work/allfiles.txt",
                                           "c/tbbs/files/files.far",   "c/tbbs/files/1.dir",
                                           "c/tbbs/files/2.dir",       "c/tbbs/files/FGROUP01.FAR",
                                           "c/tbbs/files/FGROUP05.FAR"};

// Names every file below `root` that a run left as a temporary.
std::vector<std::string> temporaries(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // A folder of such a name is no run's: the run refuses to write over it.
    if (e.is_regular_file() && e.path().filename().string().ends_with(kTempSuffix)) {
      found.push_back(e.path().string());
    }
  }
  return found;
}

// Checks that the files below `root` are what `before` holds, with no temporary left but
// those a killed run had left before.
void expect_unchanged(const std::string& root, const std::map<std::string, std::string>& before) {
  EXPECT_TRUE(snapshot(root) == before) << "a file changed";
  std::vector<std::string> left;
  for (const std::string& path : temporaries(root)) {
    if (!before.contains(path)) left.push_back(path);
  }
  EXPECT_EQ(left, std::vector<std::string>{});
}

// Returns every entry below `root` (files, folders and links, hidden ones too), by path,
// with what a check must not change of it: its identity (on POSIX device and inode), kind,
// permission bits, size, and its times of modification and (on POSIX) status change. The
// access time is left out: a check reads the files it compares.
std::map<std::string, std::string> identities(const std::string& root) {
  std::map<std::string, std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string path = e.path().string();
#ifdef _WIN32
    std::error_code ec;
    const auto written = fs::last_write_time(e.path(), ec).time_since_epoch().count();
    found[path] = std::to_string(e.is_directory()) + " " +
                  std::to_string(e.is_directory() ? 0 : e.file_size()) + " " +
                  std::to_string(written) + " " +
                  std::to_string(static_cast<unsigned>(e.status().permissions()));
#else
    struct stat st {};
    ::lstat(path.c_str(), &st);
    found[path] = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + " " +
                  std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                  std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                  " " + std::to_string(st.st_ctim.tv_sec) + "." +
                  std::to_string(st.st_ctim.tv_nsec);
#endif
  }
  return found;
}

// Holds the lock of the folder `folder` as a run does, while it exists.
class HeldLock {
 public:
  explicit HeldLock(const std::string& folder) {
    const std::string path = folder + "/.fbconvert.lock";
#ifdef _WIN32
    handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
#else
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
#endif
  }
  ~HeldLock() {
#ifdef _WIN32
    CloseHandle(handle_);
#else
    ::close(fd_);
#endif
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
#ifdef _WIN32
  HANDLE handle_;
#else
  int fd_;
#endif
};

#ifndef _WIN32
// Lets every user read and write every file and folder below `root`, and enter `root`,
// so that a run started as another user meets only what a row sets.
void open_to_all(const std::string& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
  }
  ::chmod(root.c_str(), 0755);
}

// Returns whether this process may mount a file over another (root, and a system that
// lets it).
bool can_bind_mount() {
  if (::geteuid() != 0) return false;
  TempDir tmp;
  write_file(tmp / "a", "a");
  write_file(tmp / "b", "b");
  const std::string mount = "mount --bind '" + tmp / "a" + "' '" + tmp / "b" + "' 2>/dev/null";
  if (std::system(mount.c_str()) != 0) return false;
  return std::system(("umount '" + tmp / "b" + "'").c_str()) == 0;
}

// Mounts a file of its own over the output 2.dir of `i`; returns whether the system let it.
bool mount_over_listing(const Installation& i) {
  write_file(i.root() + "/mounted", "mounted over 2.dir\r\n");
  const std::string mount =
      "mount --bind '" + i.root() + "/mounted' '" + i.out_dir() + "/2.dir' 2>/dev/null";
  return std::system(mount.c_str()) == 0;
}

// Takes away what mount_over_listing mounted.
void unmount_listing(const Installation& i) {
  const std::string umount = "umount '" + i.out_dir() + "/2.dir'";
  EXPECT_EQ(std::system(umount.c_str()), 0);
}
#endif

// A board converted once already: group 1 named, area 1 in groups 1 and 5 (5 unnamed, so
// its list is appended to), area 2 in none. Area 1's listing outgrows the output buffer.
// Every output holds old bytes of its own, and a listing of an area no longer converted
// stays from the earlier run.
class CommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inst_.write_config();
    inst_.write_groups({group("Games")});
    ra::FILES one = area("One");
    one.group = 1;
    one.altgroup = {5, 0, 0};
    inst_.write_areas({one, area("Two")});
    inst_.write_area_files(1, std::vector<ra::FILESHDR>(4000, entry("MANY.ZIP", 10)), &txt_);
    inst_.write_area_files(2, {entry("TWO.ZIP", 20)}, &txt_);
    for (const std::string& out : kOutputs) write_file(tmp_ / out, "old " + out + "\r\n");
    write_file(tmp_ / "c/tbbs/files/9.dir", "old listing of area 9\r\n");
  }
  ProgramResult run(const std::vector<std::string>& args = {}) {
    return testing_support::run_program(FBCONVERT_BIN, args, inst_.environment(), inst_.work_dir());
  }
  // Returns whether a running conversion stages area 100's listing within 20 seconds.
  bool staged_area_100() const {
    const std::string staged = inst_.out_dir() + "/.100.dir" + std::string(kTempSuffix);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!testing_support::exists(staged) && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return testing_support::exists(staged);
  }
  // Writes the same installation into `to`, for a case that changes a copy of its own.
  void copy_into(const TempDir& to) const {
    for (const auto& [path, bytes] : snapshot(tmp_.path())) {
      write_file(to.path() + path.substr(tmp_.path().size()), bytes);
    }
  }
  const std::string txt_ = std::string("A description long enough to take a line") + '\0';
  TempDir tmp_;
  Installation inst_{tmp_.path()};
};

TEST_F(CommitTest, ACompleteRunReplacesEveryOutput) {
  ProgramResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with(summary(1000, 2, 4001))) << r.err;
  EXPECT_EQ(read_file(tmp_ / "c/tbbs/files/FGROUP05.FAR"),
            "old c/tbbs/files/FGROUP05.FAR\r\nC:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' One\r\n");
  EXPECT_TRUE(read_file(tmp_ / "c/tbbs/files/FGROUP01.FAR").starts_with("~ File Group: Games"));
  EXPECT_EQ(read_file(tmp_ / "c/tbbs/files/9.dir"), "old listing of area 9\r\n");
  EXPECT_EQ(temporaries(tmp_.path()), std::vector<std::string>{});
}

// Each fatal condition, at its point of the run, with its usual message.
TEST_F(CommitTest, EveryFatalConditionLeavesThePreviousConversion) {
  const bool has_dev_full = fs::is_character_file("/dev/full");
  struct Case {
    std::string name;
    std::function<void(const TempDir&)> damage;
    std::string console_end;
    std::string reason;
    bool file_size_limit = false;  // run with a small limit on the size of a file written
  } cases[] = {
      {"no CONFIG.RA", [](const TempDir& t) { fs::remove(t / "d/RA/config.ra"); },
       "Error opening Remote Access file: CONFIG.RA  for reading\n",
       system_words(Failure::kNoFile)},
      {"no FGROUPS.RA", [](const TempDir& t) { fs::remove(t / "d/RA/FGROUPS.RA"); },
       "Error opening FGROUPS.RA for reading\n", system_words(Failure::kNoFile)},
      {"no FILES.RA", [](const TempDir& t) { fs::remove(t / "d/RA/files.ra"); },
       "Error opening FILES.RA for reading\n", system_words(Failure::kNoFile)},
      {"no fdb2.txt", [](const TempDir& t) { fs::remove(t / "d/RA/filebase/txt/fdb2.txt"); },
       "Opened HDR fine, but I can't open RA filebase .TXT #2 file and read it\n",
       system_words(Failure::kNoFile)},
      {"no output folder",
       [](const TempDir& t) { fs::rename(t / "c/tbbs/files", t / "c/tbbs/moved"); },
       "Error opening new file c:\\tbbs\\files\\FGROUP01.FAR\n", system_words(Failure::kNoFolder)},
      {"a folder as a listing",
       [](const TempDir& t) {
         fs::remove(t / "c/tbbs/files/2.dir");
         fs::create_directories(t / "c/tbbs/files/2.dir");
       },
       "Error opening new file c:\\tbbs\\files\\2.dir\n", system_words(Failure::kFolderWrite)},
      {"a folder as a group list appended to",
       [](const TempDir& t) {
         fs::remove(t / "c/tbbs/files/FGROUP05.FAR");
         fs::create_directories(t / "c/tbbs/files/FGROUP05.FAR");
       },
       "Error opening file c:\\tbbs\\files\\FGROUP05.FAR\n", system_words(Failure::kFolderWrite)},
#ifndef _WIN32  // Windows has no limit on the size of a file a process writes
      // A full disk for a staged output: a limit on the size of a file written makes a
      // write fail as a full disk does, with its own reason.
      {"staged listing on a full disk", [](const TempDir&) {},
       "Error writing file c:\\tbbs\\files\\1.dir\n", "File too large", true},
      // The copy of a list appended to fails after its staged file was made.
      {"group list appended to, too large to copy",
       [](const TempDir& t) {
         write_file(t / "c/tbbs/files/FGROUP05.FAR", std::string(256 * 1024, 'x'));
       },
       "Error opening file c:\\tbbs\\files\\FGROUP05.FAR\n", "File too large", true},
#endif
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // A full disk for each kind of output written directly: a link to /dev/full.
  const std::pair<const char*, const char*> full[] = {
      {"work/filemenu.sdl", "filemenu.sdl"},
      {"c/tbbs/files/FGROUP01.FAR", "c:\\tbbs\\files\\FGROUP01.FAR"},
      {"c/tbbs/files/FGROUP05.FAR", "c:\\tbbs\\files\\FGROUP05.FAR"},
      {"c/tbbs/files/files.far", "c:\\tbbs\\files\\files.far"},
      {"c/tbbs/files/1.dir", "c:\\tbbs\\files\\1.dir"},
      {"c/tbbs/files/2.dir", "c:\\tbbs\\files\\2.dir"},
      {"work/allfiles.txt", "allfiles.txt"}};
  for (const auto& [output, dos_name] : full) {
    if (!has_dev_full) break;
    const std::string out = output;
    all.push_back({"/dev/full as " + out,
                   [out](const TempDir& t) {
                     fs::remove(t / out);
                     fs::create_symlink("/dev/full", t / out);
                   },
                   "Error writing file " + std::string(dos_name) + "\n",
                   system_words(Failure::kDiskFull)});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    Installation inst(tmp.path());
    copy_into(tmp);
    c.damage(tmp);
    const auto before = snapshot(tmp.path());
    ProgramResult r;
    if (c.file_size_limit) {
      // 256 blocks of 512 bytes: more than the console and every other output take.
      r = testing_support::run_tool("/bin/sh",
                                    {"-c", "trap '' XFSZ; ulimit -f 256; exec " +
                                               testing_support::shell_command(FBCONVERT_BIN)},
                                    inst.environment(), inst.work_dir());
    } else {
      r = testing_support::run_program(FBCONVERT_BIN, {}, inst.environment(), inst.work_dir());
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with(c.console_end))
        << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 300));
    EXPECT_TRUE(r.err.starts_with("fbconvert: ") && r.err.ends_with(": " + c.reason + "\n"))
        << r.err;
    expect_unchanged(tmp.path(), before);
  }
}

TEST_F(CommitTest, ARunThatConvertsNoAreaChangesNothing) {
  fs::rename(inst_.ra_dir() + "/filebase", inst_.ra_dir() + "/filebase.moved");
  const auto before = snapshot(tmp_.path());
  ProgramResult r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with(summary(1000, 0, 0) +
                              "No file area was converted, so no file was changed.\n"))
      << r.out;
  EXPECT_EQ(r.err, "fbconvert: " + tmp_ / "d/RA/filebase/hdr" +
                       ": no area header file fdb1.hdr to fdb1000.hdr\n");
  expect_unchanged(tmp_.path(), before);
}

// A check run prints what a real run would, and its status, and what a real run would
// write; it creates, truncates, renames and removes no file: every entry below the
// installation keeps its identity, size and times (the report, written elsewhere, aside).
TEST_F(CommitTest, ACheckRunChangesNothing) {
  const auto before = snapshot(tmp_.path());
  const auto ids = identities(tmp_.path());
  TempDir elsewhere;
  ProgramResult check = run({"--check", "--report", elsewhere / "report.txt"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.err, "");
  expect_unchanged(tmp_.path(), before);
  EXPECT_EQ(identities(tmp_.path()), ids);
  ProgramResult quiet = run({"--check", "-q"});
  EXPECT_EQ(quiet.out, summary(1000, 2, 4001) +
                           "Check only: no file was changed.\n"
                           "A real run would write 7 files: 0 new, 6 changed, 0 unchanged, 1 "
                           "appended to.\n");
  EXPECT_EQ(identities(tmp_.path()), ids);
  ProgramResult real = run();
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(check.out, real.out + "Check only: no file was changed.\n" +
                           "A real run would write 7 files: 0 new, 6 changed, 0 unchanged, 1 "
                           "appended to.\n");
  // After the run the same outputs come out again; the unnamed group's list grows.
  const auto after_run = identities(tmp_.path());
  quiet = run({"--check", "-q"});
  EXPECT_TRUE(quiet.out.ends_with(
      "A real run would write 7 files: 0 new, 0 changed, 6 unchanged, 1 appended to.\n"))
      << quiet.out;
  EXPECT_EQ(identities(tmp_.path()), after_run);

  fs::remove(inst_.ra_dir() + "/filebase/txt/fdb2.txt");
  const auto converted = snapshot(tmp_.path());
  check = run({"--check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_TRUE(
      check.out.ends_with("Opened HDR fine, but I can't open RA filebase .TXT #2 file and read it\n"
                          "Check only: no file was changed.\n"))
      << check.out;
  EXPECT_EQ(check.err, "fbconvert: " + tmp_ / "d/RA/filebase/txt/fdb2.txt" + ": " +
                           system_words(Failure::kNoFile) + "\n");
  expect_unchanged(tmp_.path(), converted);
}

// A check meets every failure of a real run that can be foreseen without writing, with
// the same console, standard error and status, and changes nothing meanwhile: one row a
// situation, each run on a copy of the fixture's installation, the unwritable ones as a
// user who cannot write (the tests running as root drop to nobody).
TEST_F(CommitTest, ACheckMeetsTheFailuresARealRunMeets) {
  struct Row {
    std::string name;
    std::function<void(const Installation&)> arrange;
    bool unprivileged = false;
    std::function<void(const Installation&)> cleanup = {};
  };
  std::vector<Row> rows = {
      {"no output folder", [](const Installation& i) { fs::remove_all(i.out_dir()); }},
      {"a folder in an output's place",
       [](const Installation& i) {
         fs::remove(i.out_dir() + "/2.dir");
         fs::create_directories(i.out_dir() + "/2.dir/inside");
       }},
      {"a folder in a staged file's place",
       [](const Installation& i) {
         fs::create_directories(i.out_dir() + "/.2.dir" + std::string(kTempSuffix));
       }},
  };
#ifndef _WIN32
  const bool can_drop = ::geteuid() != 0 || fs::exists("/usr/bin/setpriv");
  if (can_drop) {
    rows.push_back({.name = "an output folder the user cannot write",
                    .arrange =
                        [](const Installation& i) {
                          open_to_all(i.root());
                          ::chmod(i.out_dir().c_str(), 0555);
                        },
                    .unprivileged = true});
    rows.push_back({.name = "an output the user cannot write",
                    .arrange =
                        [](const Installation& i) {
                          open_to_all(i.root());
                          ::chmod((i.out_dir() + "/2.dir").c_str(), 0444);
                        },
                    .unprivileged = true});
    rows.push_back({.name = "a list added to that the user cannot read",
                    .arrange =
                        [](const Installation& i) {
                          open_to_all(i.root());
                          ::chmod((i.out_dir() + "/FGROUP05.FAR").c_str(), 0222);
                        },
                    .unprivileged = true});
  }
  if (::geteuid() == 0 && can_drop) {
    rows.push_back({.name = "an output of another user in a sticky folder",
                    .arrange =
                        [](const Installation& i) {
                          open_to_all(i.root());
                          ::chmod(i.out_dir().c_str(), 01777);  // the outputs stay root's
                        },
                    .unprivileged = true});
  }
  if (can_bind_mount()) {
    rows.push_back({.name = "an output that is a mount point",
                    .arrange = [](const Installation& i) { ASSERT_TRUE(mount_over_listing(i)); },
                    .cleanup = unmount_listing});
  }
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgramResult results[2];
    for (int check = 0; check < 2; ++check) {
      TempDir tmp;
      Installation inst(tmp.path());
      copy_into(tmp);
      row.arrange(inst);
      const auto before = snapshot(tmp.path());
      const auto ids = identities(tmp.path());
      std::vector<std::string> args;
      if (check) args.push_back("--check");
      std::string launcher;
#ifndef _WIN32
      if (row.unprivileged && ::geteuid() == 0) {
        launcher = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
      }
#endif
      if (launcher.empty()) {
        results[check] =
            testing_support::run_program(FBCONVERT_BIN, args, inst.environment(), inst.work_dir());
      } else {
        std::string command = "exec " + launcher + testing_support::shell_command(FBCONVERT_BIN);
        for (const std::string& arg : args) command += " '" + arg + "'";
        results[check] = testing_support::run_tool("/bin/sh", {"-c", command}, inst.environment(),
                                                   inst.work_dir());
      }
      EXPECT_TRUE(snapshot(tmp.path()) == before) << "a file changed";
      if (check) {
        EXPECT_EQ(identities(tmp.path()), ids);
      }
      if (row.cleanup) row.cleanup(inst);
      // The copies' paths differ: standard error is compared with its root replaced.
      for (size_t at; (at = results[check].err.find(tmp.path())) != std::string::npos;) {
        results[check].err.replace(at, tmp.path().size(), "ROOT");
      }
    }
    const ProgramResult& real = results[0];
    const ProgramResult& check = results[1];
    EXPECT_EQ(real.status, 1);
    EXPECT_EQ(check.status, real.status);
    EXPECT_EQ(check.out, real.out + "Check only: no file was changed.\n")
        << check.out.substr(check.out.size() - std::min<size_t>(check.out.size(), 300));
    EXPECT_EQ(check.err, real.err);
    EXPECT_NE(real.err, "");
  }
}

// The run's guarantees against a hostile setting, one situation a row: each run starts
// on a copy of the fixture's installation, `arrange` changes it, and the run ends with
// `status`, standard output ending in `out_end` and standard error `err` (none when
// unset). A row that is refused or stopped leaves every file as it was; one that
// completes replaces the outputs (`completes`).
TEST_F(CommitTest, GuaranteesUnderAHostileSetting) {
  struct Row {
    std::string name;
    std::function<void(const Installation&)> arrange = {};
    std::vector<std::string> args = {};
    int status;
    std::string out_end = {};
    std::function<std::string(const Installation&)> err = {};
    bool completes = false;
    std::string redirect = {};  // shell redirections of the run's standard streams
    std::function<void(const Installation&)> then = {};  // further checks
    std::string locked = {};  // a folder below the installation whose lock a process holds
    std::map<std::string, std::string> env = {};  // added to the run's environment
    std::string shell = {};                       // shell commands before the run's
    std::string launcher = {};  // the program the run is started through (setpriv)
    std::function<void(const Installation&)> cleanup = {};
    std::string held = {};            // a file below the installation another program holds open
    std::string held_sharing = "rw";  // what that program shares it for: r, w, d (removal)
  };
  auto refused = [](std::string report, std::string why) {
    return [report, why](const Installation&) {
      return "fbconvert: report file '" + report + "' refused: " + why +
             "\nTry 'fbconvert --help' for more information.\n";
    };
  };
  const std::string out_folder = "it is in c:\\tbbs\\files, where the run writes its outputs";
  std::vector<Row> rows = {
      // A report path that names a file of the run, under any name, is refused before
      // anything is opened.
      {.name = "report over FILES.RA",
       .args = {"--report", "../d/RA/files.ra"},
       .status = 2,
       .err = refused("../d/RA/files.ra",
                      "it is in the Remote Access folder D:\\RA, which the run reads")},
      {.name = "report over config.ra by another spelling",
       .args = {"--report", "../d/RA/filebase/../config.ra"},
       .status = 2,
       .err = refused("../d/RA/filebase/../config.ra",
                      "it is in the Remote Access folder D:\\RA, which the run reads")},
      {.name = "report over an area header",
       .args = {"--report", "../d/RA/filebase/hdr/fdb1.hdr"},
       .status = 2,
       .err = refused("../d/RA/filebase/hdr/fdb1.hdr",
                      "it is in the Remote Access folder D:\\RA, which the run reads")},
      {.name = "report over files.far",
       .args = {"--check", "--report", "../c/tbbs/files/files.far"},
       .status = 2,
       .err = refused("../c/tbbs/files/files.far", out_folder)},
      {.name = "report over allfiles.txt in another case",
       .args = {"--report", "ALLFILES.TXT"},
       .status = 2,
       .err = refused("ALLFILES.TXT", "it is the output allfiles.txt of the current folder")},
      {.name = "report over filemenu.sdl",
       .args = {"--report", "filemenu.sdl"},
       .status = 2,
       .err = refused("filemenu.sdl", "it is the output filemenu.sdl of the current folder")},
#ifndef _WIN32  // links need a privilege on Windows
      {.name = "report into the output folder through a link",
       .arrange =
           [](const Installation& i) {
             fs::create_directory_symlink(i.out_dir(), i.work_dir() + "/out");
           },
       .args = {"--report", "out/new.txt"},
       .status = 2,
       .err = refused("out/new.txt", out_folder)},
      {.name = "report over another name of a listing",
       .arrange =
           [](const Installation& i) {
             fs::create_hard_link(i.out_dir() + "/1.dir", i.work_dir() + "/listing.txt");
           },
       .args = {"--report", "listing.txt"},
       .status = 2,
       .err =
           [](const Installation& i) {
             return "fbconvert: report file 'listing.txt' refused: it is another name of " +
                    i.out_dir() +
                    "/1.dir, a file of the run\n"
                    "Try 'fbconvert --help' for more information.\n";
           }},
      {.name = "report over the file standard output writes to",
       .arrange = [](const Installation& i) { write_file(i.work_dir() + "/log.txt", ""); },
       .args = {"--report", "log.txt"},
       .status = 2,
       .err = refused("log.txt", "standard output already writes to it"),
       .redirect = ">log.txt"},
#endif
      // A run, or a check, that finds a folder it writes into locked by another run
      // changes nothing; holding the locks, a run removes what killed runs left staged.
      {.name = "output folder locked by another run",
       .status = 1,
       .out_end = "Another conversion is running in c:\\tbbs\\files, so no file was changed.\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + testing_support::join(i.out_dir(), ".fbconvert.lock") +
                    ": in use by another fbconvert run\n";
           },
       .locked = "c/tbbs/files"},
      {.name = "check while the current folder is locked",
       .args = {"--check"},
       .status = 1,
       .out_end = "Another conversion is running in the current folder, so no file was changed.\n",
       .err =
           [](const Installation&) {
             return std::string("fbconvert: .fbconvert.lock: in use by another fbconvert run\n");
           },
       .locked = "work"},
      {.name = "temporaries a killed run left",
       .arrange =
           [](const Installation& i) {
             write_file(i.out_dir() + "/.1.dir.fbconvert-tmp", "half a listing");
             write_file(i.out_dir() + "/.77.dir.fbconvert-tmp", "an area no longer converted");
             write_file(i.work_dir() + "/.allfiles.txt.fbconvert-tmp", "half an index");
           },
       .args = {"--report", "report.txt"},
       .status = 0,
       .out_end = summary(1000, 2, 4001),
       .completes = true,
       .then =
           [](const Installation& i) {
             EXPECT_NE(read_file(i.work_dir() + "/report.txt")
                           .find("removed 3 staged files killed runs had left"),
                       std::string::npos);
           }},
#ifndef _WIN32  // the test hook interrupts with a POSIX signal
      // An interrupt before the first rename, the wait for the disk included, changes
      // nothing; one during the renames lets them and the run finish. A signal ignored
      // when the run started stays ignored.
      {.name = "interrupt during the wait for the disk",
       .status = 130,
       .err =
           [](const Installation&) {
             return std::string("fbconvert: interrupted: no file was changed\n");
           },
       .env = {{testing_support::kInterruptVariable, "sync"}}},
      {.name = "interrupt during the renames",
       .status = 0,
       .out_end = summary(1000, 2, 4001),
       .err =
           [](const Installation&) {
             return std::string(
                 "fbconvert: interrupted during the commit: the conversion was completed\n");
           },
       .completes = true,
       .env = {{testing_support::kInterruptVariable, "rename"}}},
      {.name = "interrupt ignored from the start",
       .status = 0,
       .out_end = summary(1000, 2, 4001),
       .completes = true,
       .env = {{testing_support::kInterruptVariable, "sync"}},
       .shell = "trap '' INT;"},
      // What stands in a staged file's way is named; an output that is a named pipe
      // without a reader is an error at once, not a wait.
      {.name = "stale temporary that is a folder",
       .arrange =
           [](const Installation& i) {
             fs::create_directories(i.out_dir() + "/.1.dir.fbconvert-tmp/inside");
           },
       .status = 1,
       .out_end = "Error opening new file c:\\tbbs\\files\\1.dir\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + i.out_dir() +
                    "/.1.dir.fbconvert-tmp: " + std::strerror(EEXIST) + "\n";
           }},
      {.name = "named pipe without a reader as an output",
       .arrange =
           [](const Installation& i) {
             fs::remove(i.out_dir() + "/files.far");
             ASSERT_EQ(::mkfifo((i.out_dir() + "/files.far").c_str(), 0666), 0);
           },
       .status = 1,
       .out_end = "Error opening new file c:\\tbbs\\files\\files.far\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + i.out_dir() + "/files.far: " + std::strerror(ENXIO) + "\n";
           }},
      // The console's text appended to a file of the run is refused, before a byte of it.
      {.name = "console appended to files.far",
       .status = 2,
       .err =
           [](const Installation& i) {
             return "fbconvert: standard output refused: " + i.out_dir() +
                    "/files.far: it is in c:\\tbbs\\files, where the run writes its outputs\n"
                    "Try 'fbconvert --help' for more information.\n";
           },
       .redirect = ">>../c/tbbs/files/files.far"},
      {.name = "console appended to FILES.RA",
       .status = 2,
       .err =
           [](const Installation& i) {
             return "fbconvert: standard output refused: " + i.ra_dir() +
                    "/files.ra: it is the input " + i.ra_dir() +
                    "/files.ra\nTry 'fbconvert --help' for more information.\n";
           },
       .redirect = ">>../d/RA/files.ra"},
      // A log kept beside the inputs is no file of the run.
      {.name = "console logged in the Remote Access folder",
       .status = 0,
       .completes = true,
       .redirect = ">../d/RA/convert.log",
       .then =
           [](const Installation& i) {
             EXPECT_TRUE(read_file(i.ra_dir() + "/convert.log").ends_with(summary(1000, 2, 4001)));
           }},
      // A closed standard stream is the null device: no output takes its number, and a
      // closed console is reported as a lost one, after the commit.
      {.name = "closed standard input and output",
       .status = 1,
       .err =
           [](const Installation&) {
             return std::string("fbconvert: standard output: Bad file descriptor\n");
           },
       .completes = true,
       .redirect = "<&- >&-",
       .then =
           [](const Installation& i) {
             EXPECT_EQ(read_file(i.out_dir() + "/files.far"),
                       "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' One\r\n"
                       "C:\\TBBS\\FILES\\2.DIR 'A1=-------- P>=0' Two\r\n");
           }},
      {.name = "closed standard error",
       .status = 0,
       .out_end = summary(1000, 2, 4001),
       .completes = true,
       .redirect = "2>&-"},
#endif
      // A rename refused at the commit puts back the outputs renamed before it.
      {.name = "rename of a listing refused at the commit",
       .status = 1,
       .out_end = "Error writing file c:\\tbbs\\files\\2.dir\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + testing_support::join(i.out_dir(), "2.dir") + ": " +
                    testing_support::seam_failure(host::seam::Call::kPutInPlace).text() + "\n";
           },
       .env = {{testing_support::kFailVariable, "rename:2.dir"}}},
      {.name = "report value that is an option",
       .args = {"--report", "--check"},
       .status = 2,
       .err =
           [](const Installation&) {
             return std::string(
                 "fbconvert: option '--report' needs a file name, or - for standard output\n"
                 "Try 'fbconvert --help' for more information.\n");
           }},
  };
#ifdef _WIN32
  // Read-only lock files are locked all the same, through a handle for reading without
  // sharing, and the run completes.
  rows.push_back({.name = "read-only lock files",
                  .arrange =
                      [](const Installation& i) {
                        for (const std::string& folder : {i.out_dir(), i.work_dir()}) {
                          write_file(folder + "/.fbconvert.lock", "");
                          fs::permissions(folder + "/.fbconvert.lock", fs::perms::owner_read |
                                                                           fs::perms::group_read |
                                                                           fs::perms::others_read);
                        }
                      },
                  .status = 0,
                  .out_end = summary(1000, 2, 4001),
                  .completes = true,
                  .cleanup =
                      [](const Installation& i) {
                        for (const std::string& folder : {i.out_dir(), i.work_dir()}) {
                          fs::permissions(folder + "/.fbconvert.lock", fs::perms::all);
                        }
                      }});
  // An output another program holds is waited for, then the run, or the check, stops
  // before the first rename: nothing changed. The system's replacing move is refused
  // while the file is open at all, so sharing it for removal changes nothing.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}}) {
    const std::string check = args.empty() ? "" : ", check";
    for (const std::string sharing : {"rw", "rwd"}) {
      rows.push_back(
          {.name = "output held by another program, sharing " + sharing + check,
           .args = args,
           .status = 1,
           .out_end = "Error writing file c:\\tbbs\\files\\2.dir\n" +
                      std::string(args.empty() ? "" : "Check only: no file was changed.\n"),
           .err =
               [](const Installation& i) {
                 return "fbconvert: " + testing_support::join(i.out_dir(), "2.dir") + ": " +
                        host::SystemError::system(ERROR_SHARING_VIOLATION).text() + "\n";
               },
           .held = "c/tbbs/files/2.dir",
           .held_sharing = sharing});
    }
  }
  // Staged files a killed run left, made read-only since (`attrib +r`), go all the same,
  // as the folder's rights let them on POSIX: the run completes, and the check says so.
  const std::vector<std::string> read_only_stale = {"c/tbbs/files/.1.dir.fbconvert-tmp",
                                                    "c/tbbs/files/.2.dir.fbconvert-old",
                                                    "work/.allfiles.txt.fbconvert-tmp"};
  const auto set_read_only = [read_only_stale](const Installation& i, bool read_only) {
    for (const std::string& name : read_only_stale) {
      const std::string path = testing_support::join(i.root(), name);
      if (read_only) write_file(path, "left by a killed run");
      SetFileAttributesA(path.c_str(), read_only ? FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN
                                                 : FILE_ATTRIBUTE_NORMAL);
    }
  };
  rows.push_back({.name = "read-only temporaries a killed run left",
                  .arrange = [=](const Installation& i) { set_read_only(i, true); },
                  .status = 0,
                  .out_end = summary(1000, 2, 4001),
                  .completes = true});
  rows.push_back({.name = "read-only temporaries a killed run left, check",
                  .arrange = [=](const Installation& i) { set_read_only(i, true); },
                  .args = {"--check", "-q"},
                  .status = 0,
                  .out_end = "Check only: no file was changed.\nA real run would write 7 "
                             "files: 0 new, 6 changed, 0 unchanged, 1 appended to.\n",
                  .cleanup = [=](const Installation& i) { set_read_only(i, false); }});
#else
  // An existing output that a write in place could change but the commit's rename could
  // not replace is refused where it is first opened, as an unwritable one is.
  if (::geteuid() == 0 && fs::exists("/usr/bin/setpriv")) {
    rows.push_back({.name = "output of another user in a sticky folder",
                    .arrange =
                        [](const Installation& i) {
                          open_to_all(i.root());
                          ::chmod(i.out_dir().c_str(), 01777);  // the outputs stay root's
                        },
                    .status = 1,
                    .out_end = "Error opening new file c:\\tbbs\\files\\FGROUP01.FAR\n",
                    .err =
                        [](const Installation& i) {
                          return "fbconvert: " + i.out_dir() +
                                 "/FGROUP01.FAR: " + std::strerror(EPERM) + "\n";
                        },
                    .launcher = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups"});
  }
  // A header folder the user may not read: its first header's open says why, where the
  // run would otherwise take every area for one without a header file. Run as another
  // user, so that the test itself can still read the folder to see nothing changed.
  if (::geteuid() == 0 && fs::exists("/usr/bin/setpriv")) {
    rows.push_back({.name = "header folder the user cannot read",
                    .arrange =
                        [](const Installation& i) {
                          for (const auto& e : fs::recursive_directory_iterator(i.root())) {
                            ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
                          }
                          ::chmod(i.root().c_str(), 0755);
                          ::chmod((i.ra_dir() + "/filebase/hdr").c_str(), 0);
                        },
                    .status = 1,
                    .out_end = "Error reading file D:\\RA\\filebase\\hdr\\fdb1.hdr\n",
                    .err =
                        [](const Installation& i) {
                          return "fbconvert: " + i.ra_dir() +
                                 "/filebase/hdr/fdb1.hdr: " + std::strerror(EACCES) + "\n";
                        },
                    .launcher = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups"});
  }
  // A lock file the user may not write (another user's, in a folder shared by a group) is
  // locked all the same, through a descriptor for reading: a run that holds it keeps the
  // folder, and without one the run completes.
  if (::geteuid() != 0 || fs::exists("/usr/bin/setpriv")) {
    const std::string as_another = ::geteuid() == 0 ? "/usr/bin/setpriv --reuid=65534 "
                                                      "--regid=65534 --clear-groups"
                                                    : "";
    const auto read_only_locks = [](const Installation& i) {
      for (const auto& e : fs::recursive_directory_iterator(i.root())) {
        ::chmod(e.path().c_str(), e.is_directory() ? 0777 : 0666);
      }
      ::chmod(i.root().c_str(), 0755);
      for (const std::string& folder : {i.out_dir(), i.work_dir()}) {
        write_file(folder + "/.fbconvert.lock", "");
        ::chmod((folder + "/.fbconvert.lock").c_str(), 0444);
      }
    };
    rows.push_back({.name = "lock files the user cannot write",
                    .arrange = read_only_locks,
                    .status = 0,
                    .out_end = summary(1000, 2, 4001),
                    .completes = true,
                    .launcher = as_another});
    if (::geteuid() == 0) {  // the test itself takes the lock the run may not write
      rows.push_back({.name = "lock file the user cannot write, held by another run",
                      .arrange = read_only_locks,
                      .status = 1,
                      .out_end = "Another conversion is running in c:\\tbbs\\files, so no file "
                                 "was changed.\n",
                      .err =
                          [](const Installation& i) {
                            return "fbconvert: " + i.out_dir() +
                                   "/.fbconvert.lock: in use by another fbconvert run\n";
                          },
                      .locked = "c/tbbs/files",
                      .launcher = as_another});
    }
  }
  // Anything but a file in a lock file's place stops the run, or the check, before a file
  // is removed or opened: a folder, a link to nothing, a named pipe (never waited on).
  const auto not_a_lock = [](const std::string& folder) {
    return "fbconvert: " + (folder.empty() ? std::string() : folder + "/") +
           ".fbconvert.lock: Not a regular file\n";
  };
  const std::string out_not_locked =
      "Error locking c:\\tbbs\\files against other runs, so no file was changed.\n";
  const std::string work_not_locked =
      "Error locking the current folder against other runs, so no file was changed.\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}}) {
    const std::string check = args.empty() ? "" : ", check";
    rows.push_back(
        {.name = "lock file that is a folder" + check,
         .arrange =
             [](const Installation& i) { fs::create_directory(i.out_dir() + "/.fbconvert.lock"); },
         .args = args,
         .status = 1,
         .out_end = out_not_locked,
         .err = [=](const Installation& i) { return not_a_lock(i.out_dir()); }});
    rows.push_back({.name = "lock file that is a link to nothing" + check,
                    .arrange =
                        [](const Installation& i) {
                          fs::remove(i.out_dir() + "/.fbconvert.lock");
                          fs::create_symlink("nowhere", i.out_dir() + "/.fbconvert.lock");
                        },
                    .args = args,
                    .status = 1,
                    .out_end = out_not_locked,
                    .err = [=](const Installation& i) { return not_a_lock(i.out_dir()); }});
    rows.push_back({.name = "lock file that is a named pipe" + check,
                    .arrange =
                        [](const Installation& i) {
                          fs::remove(i.work_dir() + "/.fbconvert.lock");
                          ASSERT_EQ(::mkfifo((i.work_dir() + "/.fbconvert.lock").c_str(), 0666), 0);
                        },
                    .args = args,
                    .status = 1,
                    .out_end = work_not_locked,
                    .err = [=](const Installation&) { return not_a_lock(""); }});
  }
  // Run as root, a replaced output keeps its owner and group.
  if (::geteuid() == 0) {
    rows.push_back({.name = "output of another owner, the run as root",
                    .arrange =
                        [](const Installation& i) {
                          ASSERT_EQ(::chown((i.out_dir() + "/2.dir").c_str(), 65534, 65534), 0);
                        },
                    .status = 0,
                    .out_end = summary(1000, 2, 4001),
                    .completes = true,
                    .then =
                        [](const Installation& i) {
                          struct stat st {};
                          ASSERT_EQ(::stat((i.out_dir() + "/2.dir").c_str(), &st), 0);
                          EXPECT_EQ(st.st_uid, 65534u);
                          EXPECT_EQ(st.st_gid, 65534u);
                        }});
  }
  // A file mounted over an output, where the system lets the tests mount.
  if (can_bind_mount()) {
    rows.push_back({.name = "output that is a mount point",
                    .arrange =
                        [](const Installation& i) {
                          if (!mount_over_listing(i)) GTEST_SKIP() << "the tests may not mount";
                        },
                    .status = 1,
                    .out_end = "Error opening new file c:\\tbbs\\files\\2.dir\n",
                    .err =
                        [](const Installation& i) {
                          return "fbconvert: " + i.out_dir() + "/2.dir: " + std::strerror(EBUSY) +
                                 "\n";
                        },
                    .cleanup = unmount_listing});
  }
#endif
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir tmp;
    Installation inst(tmp.path());
    copy_into(tmp);
    if (row.arrange) row.arrange(inst);
    const auto before = snapshot(tmp.path());
    std::optional<HeldLock> held;
    if (!row.locked.empty()) held.emplace(tmp / row.locked);
#ifdef _WIN32
    HANDLE held_file = INVALID_HANDLE_VALUE;
    if (!row.held.empty()) {
      DWORD sharing = 0;
      for (char c : row.held_sharing) {
        sharing |= c == 'r' ? FILE_SHARE_READ : c == 'w' ? FILE_SHARE_WRITE : FILE_SHARE_DELETE;
      }
      held_file = CreateFileA((tmp / row.held).c_str(), GENERIC_READ | GENERIC_WRITE, sharing,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held_file, INVALID_HANDLE_VALUE);
    }
#endif
    ProgramResult r;
    std::map<std::string, std::string> env = inst.environment();
    env.insert(row.env.begin(), row.env.end());
    if (row.redirect.empty() && row.shell.empty() && row.launcher.empty()) {
      r = testing_support::run_program(FBCONVERT_BIN, row.args, env, inst.work_dir());
    } else {
      std::string command =
          row.shell + "exec " + row.launcher + " " + testing_support::shell_command(FBCONVERT_BIN);
      for (const std::string& arg : row.args) command += " '" + arg + "'";
      r = testing_support::run_tool("/bin/sh", {"-c", command + " " + row.redirect}, env,
                                    inst.work_dir());
    }
    EXPECT_EQ(r.status, row.status);
    EXPECT_TRUE(r.out.ends_with(row.out_end))
        << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 300));
    EXPECT_EQ(r.err, row.err ? row.err(inst) : "");
#ifdef _WIN32
    if (held_file != INVALID_HANDLE_VALUE) CloseHandle(held_file);
#endif
    if (row.then) row.then(inst);
    if (row.completes) {
      EXPECT_TRUE(snapshot(tmp.path()) != before);
      EXPECT_EQ(temporaries(tmp.path()), std::vector<std::string>{});
    } else {
      expect_unchanged(tmp.path(), before);
    }
    if (row.cleanup) row.cleanup(inst);
  }
}

// An interrupt part-way through a long run removes the outputs staged so far, and the
// report's staged file: a report an earlier run left stays as it was.
TEST_F(CommitTest, AnInterruptedRunChangesNothing) {
  // Long area names make the console many times what a pipe holds: the run, whose
  // console is not read, waits part-way until the signal comes.
  inst_.write_areas({testing_support::long_named_area()});
  for (int n = 1; n <= 1000; ++n) inst_.write_area_files(n, {entry("A.ZIP", n)}, &txt_);
  // An earlier run's report, which an interrupted run's report must not cut short.
  const std::string report = testing_support::join(inst_.work_dir(), "report.txt");
  write_file(report, "the report of an earlier run\n");
  const auto before = snapshot(tmp_.path());
#ifdef _WIN32
  const int interrupts[] = {SIGINT, SIGBREAK};  // Ctrl-C and Ctrl-Break
#else
  const int interrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
#endif
  bool with_report = false;  // every other run writes the report
  for (int sig : interrupts) {
    SCOPED_TRACE(sig);
    with_report = !with_report;
    const std::vector<std::string> args =
        with_report ? std::vector<std::string>{"--report", report} : std::vector<std::string>{};
    testing_support::RunningProgram program(FBCONVERT_BIN, args, inst_.environment(),
                                            inst_.work_dir());
    ASSERT_TRUE(staged_area_100()) << "the run did not get to area 100";
    if (!program.send(sig)) {
      // wine gives a test no console to carry the events through.
      GTEST_SKIP() << "no console to send Ctrl-C or Ctrl-Break through";
    }
    ProgramResult r = program.finish();
    EXPECT_EQ(r.status, 128 + sig);
    EXPECT_EQ(r.err, "fbconvert: interrupted: no file was changed\n");
    EXPECT_EQ(r.out.find("conversion complete"), std::string::npos);
    expect_unchanged(tmp_.path(), before);
  }
}

// Two runs at once: while one run is part-way through (held at a full console pipe), a
// second run and a check both find the lock and change nothing; the first completes.
TEST_F(CommitTest, ASecondRunWaitsForNoneAndChangesNothing) {
  inst_.write_areas({testing_support::long_named_area()});
  for (int n = 1; n <= 1000; ++n) inst_.write_area_files(n, {entry("A.ZIP", n)}, &txt_);
  testing_support::RunningProgram first(FBCONVERT_BIN, {}, inst_.environment(), inst_.work_dir());
  ASSERT_TRUE(staged_area_100()) << "the first run did not get to area 100";
  const auto during = snapshot(tmp_.path());
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}}) {
    ProgramResult second = run(args);
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(second.out.ends_with(
        "Another conversion is running in c:\\tbbs\\files, so no file was changed.\n"))
        << second.out;
    EXPECT_EQ(second.err,
              "fbconvert: " + testing_support::join(inst_.out_dir(), ".fbconvert.lock") +
                  ": in use by another fbconvert run\n");
    // The first run's staged files grow as it goes on; the second leaves them be.
    const auto after = snapshot(tmp_.path());
    for (const auto& [path, bytes] : during) {
      auto now = after.find(path);
      ASSERT_TRUE(now != after.end()) << path << " was removed";
      if (!path.ends_with(kTempSuffix)) {
        EXPECT_EQ(now->second, bytes) << path << " changed";
      }
    }
  }
  ProgramResult r = first.finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with(summary(1000, 1000, 1000))) << r.err;
  EXPECT_EQ(temporaries(tmp_.path()), std::vector<std::string>{});
  EXPECT_EQ(run({"--check"}).status, 0);  // the lock went with the first run
}

#ifndef _WIN32  // links need a privilege on Windows; staging_test checks attributes kept
// An output that is a link replaces the file it points to, and the link stays; an
// existing output keeps its permission bits.
TEST_F(CommitTest, LinkedOutputsAndPermissionsAreKept) {
  const std::string far = inst_.out_dir() + "/files.far";
  fs::rename(far, tmp_ / "shared.far");
  fs::create_symlink("../../../shared.far", far);
  ::chmod((inst_.out_dir() + "/2.dir").c_str(), 0640);
  fs::remove(inst_.ra_dir() + "/filebase/txt/fdb2.txt");
  const auto before = snapshot(tmp_.path());
  EXPECT_EQ(run().status, 1);
  expect_unchanged(tmp_.path(), before);

  write_file(inst_.ra_dir() + "/filebase/txt/fdb2.txt", txt_);
  EXPECT_EQ(run().status, 0);
  EXPECT_TRUE(fs::is_symlink(far));
  EXPECT_EQ(read_file(tmp_ / "shared.far"),
            "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' One\r\n"
            "C:\\TBBS\\FILES\\2.DIR 'A1=-------- P>=0' Two\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((inst_.out_dir() + "/2.dir").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(temporaries(tmp_.path()), std::vector<std::string>{});
}
#endif

// An existing output that cannot be written ends the run where it is opened, as before
// staging. Run as an unprivileged user when the tests run as root, who may write it.
TEST_F(CommitTest, AReadOnlyOutputEndsTheRunAndChangesNothing) {
  const std::string dir = tmp_ / "c/tbbs/files/2.dir";
  // The host's setpriv, when set, starts the program as that user.
  std::vector<std::string> setpriv_args;
#ifdef _WIN32
  SetFileAttributesA(dir.c_str(), FILE_ATTRIBUTE_READONLY);
#else
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "root, and no setpriv to drop it";
    open_to_all(tmp_.path());
    setpriv_args = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    for (const std::string& word : testing_support::program_command(FBCONVERT_BIN)) {
      setpriv_args.push_back(word);
    }
  }
  ::chmod(dir.c_str(), 0444);
#endif
  const auto before = snapshot(tmp_.path());
  ProgramResult r =
      setpriv_args.empty()
          ? testing_support::run_program(FBCONVERT_BIN, {}, inst_.environment(), inst_.work_dir())
          : testing_support::run_tool("/usr/bin/setpriv", setpriv_args, inst_.environment(),
                                      inst_.work_dir());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Error opening new file c:\\tbbs\\files\\2.dir\n")) << r.out;
  EXPECT_EQ(r.err, "fbconvert: " + dir + ": " + system_words(Failure::kReadOnly) + "\n");
  expect_unchanged(tmp_.path(), before);
}

}  // namespace
