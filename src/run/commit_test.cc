// A run on a board converted before either completes or changes nothing: end to end
// through the built program, on installations whose outputs hold a previous conversion.
// Whatever stops a run (a fatal error, a full disk, no area found, an interrupt, a check
// run) leaves every file byte for byte as it was and no temporary behind.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/folder_lock.h"
#include "host/io_error.h"
#include "host/system.h"
#include "testing/another_user.h"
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
using testing_support::kNothingChanged;
using testing_support::ProgramResult;
using testing_support::read_file;
using testing_support::snapshot;
using testing_support::summary;
using testing_support::system_words;
using testing_support::TempDir;
using testing_support::write_file;

constexpr std::string_view kTempSuffix = ".fbconvert-tmp";
constexpr std::string_view kOldSuffix = ".fbconvert-old";  // an old output's second name

// The outputs of the installation below, relative to its root.
const std::vector<std::string> kOutputs = {"work/filemenu.sdl",        "work/allfiles.txt",
                                           "c/tbbs/files/files.far",   "c/tbbs/files/1.dir",
                                           "c/tbbs/files/2.dir",       "c/tbbs/files/FGROUP01.FAR",
                                           "c/tbbs/files/FGROUP05.FAR"};

// Names every file below `root` that a run left as a temporary: a staged file or an old
// output's second name.
std::vector<std::string> temporaries(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    // A folder of such a name is no run's: the run refuses to write over it.
    if (e.is_regular_file() && (name.ends_with(kTempSuffix) || name.ends_with(kOldSuffix))) {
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

// Checks that the files below `root` are what `before` holds but for the outputs `kept`
// (paths below `root`), which the commit's undo could not put back: each holds what the
// run wrote, and the second name of each that was there before holds what it held.
void expect_all_but_kept(const std::string& root, const std::map<std::string, std::string>& before,
                         const std::vector<std::string>& kept) {
  std::map<std::string, std::string> expected = before;
  std::map<std::string, std::string> after = snapshot(root);
  for (const std::string& rel : kept) {
    const fs::path path = fs::path(root) / rel;
    const auto found = std::find_if(after.begin(), after.end(),
                                    [&](const auto& file) { return fs::path(file.first) == path; });
    ASSERT_NE(found, after.end()) << rel;
    const std::string name = found->first;
    after.erase(found);
    if (const auto was = before.find(name); was != before.end()) {
      // Under its second name made visible: the next run's removal of what killed runs
      // left keeps it.
      const fs::path old =
          fs::path(name).parent_path() / (path.filename().string() + std::string(kOldSuffix));
      expected[old.string()] = was->second;
      expected.erase(name);
    }
  }
  EXPECT_TRUE(after == expected) << "a file other than those kept changed";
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
    EXPECT_EQ(locks_.lock(folder).outcome, host::FolderLocks::Result::Outcome::kHeld);
  }

 private:
  host::FolderLocks locks_;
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
  // What a run that reaches its end says of that listing.
  static constexpr const char* kStaleListingHint =
      "fbconvert: 1 file in c:\\tbbs\\files that this run no longer writes stays: --prune "
      "removes it\n";
  // The installation is made under the folder `base`; empty, the system's temporary one.
  explicit CommitTest(const std::string& base = {}) : tmp_(base) {}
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
    return testing_support::exists_within(inst_.out_dir() + "/.100.dir" + std::string(kTempSuffix),
                                          std::chrono::seconds(20));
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
  EXPECT_EQ(check.err, kStaleListingHint);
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
                           system_words(Failure::kNoFile) + "\n" + kNothingChanged);
  expect_unchanged(tmp_.path(), converted);
}

// The run's guarantees against a hostile setting, in suites of their own, one situation
// a case, each runnable alone by its name. A case starts on the fixture's installation,
// changes it, and the run ends with a status, standard output ending in a text and a
// standard error (none when unset). A case that is refused or stopped leaves every file
// as it was; one that completes replaces the outputs.

// What a case needs of the host; without it the case is skipped, saying why.
enum class Needs {
  kNothing,
  kAnotherUser,         // a run as a user who may not write what the test may
  kRootAndAnotherUser,  // the same, the test itself doing what only root may
  kRoot,                // the tests running as root
  kMount,               // a bind mount, where the tests may mount
};

// Returns why the host cannot give what `needs` asks for, or none.
std::optional<std::string> missing(Needs needs) {
  switch (needs) {
    case Needs::kNothing:
      return std::nullopt;
    case Needs::kAnotherUser:
      return testing_support::why_no_other_user();
#ifdef _WIN32
    case Needs::kRootAndAnotherUser:
    case Needs::kRoot:
    case Needs::kMount:
      return "Windows has no root, users to start a program as, or bind mounts";
#else
    case Needs::kRootAndAnotherUser:
      if (::geteuid() != 0) return "the case needs the tests to run as root";
      return testing_support::why_no_other_user();
    case Needs::kRoot:
      if (::geteuid() != 0) return "the case needs the tests to run as root";
      return std::nullopt;
    case Needs::kMount:
      if (!testing_support::can_bind_mount()) return "the tests may not mount here";
      return std::nullopt;
#endif
  }
  return std::nullopt;
}

// A run of the program on the fixture's installation, and how it must end.
struct Case {
  std::function<void(const Installation&)> arrange = {};
  std::vector<std::string> args = {};
  std::map<std::string, std::string> env = {};  // added to the run's environment
  std::string shell = {};                       // shell commands before the run's
  std::string redirect = {};                    // shell redirections of the run's standard streams
  bool another_user = false;  // started as a user who may not write what the test may
  int another_uid = testing_support::kAnotherUserId;  // that user's id
  std::string locked = {};          // a folder below the installation whose lock a process holds
  std::string held = {};            // a file below the installation another program holds open
  std::string held_sharing = "rw";  // what that program shares it for: r, w, d (removal)
  int held_ms = 0;  // how long it holds it from the run's start; 0: until the run ends
  int status = 0;
  std::string out_end = {};
  std::function<std::string(const Installation&)> err = {};
  std::string err_reason =
      {};  // instead of `err`: a fatal condition naming a file, with this reason
  bool completes = false;
  // Outputs (below the installation) the commit's undo could not put back; every other
  // file stays as it was.
  std::vector<std::string> kept = {};
  std::function<void(const Installation&)> then = {};  // further checks
  std::function<void(const Installation&)> cleanup = {};
};

// Returns a suite's case name as a test's name: its words run together, each
// capitalised; a comma becomes an underscore, anything else not a letter or digit goes.
std::string test_name(std::string_view words) {
  std::string name;
  bool capital = true;
  for (char c : words) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      capital = false;
    } else if (c != '\'') {  // an apostrophe joins a word's letters: "output's"
      if (c == ',') name += '_';
      capital = true;
    }
  }
  return name;
}

// The fixture of a suite whose cases are `Row`s: the installation is made where the
// program can read it when a row starts it as another user.
template <typename Row>
class GuaranteeTest : public CommitTest, public ::testing::WithParamInterface<Row> {
 protected:
  GuaranteeTest()
      : CommitTest(folder_for(needs_of(::testing::WithParamInterface<Row>::GetParam()))) {}

  static Needs needs_of(const Row& row) {
    if constexpr (requires { row.needs; }) {
      return row.needs;
    } else {
      return Needs::kNothing;
    }
  }

  // Skips the case, saying why, when the host lacks what it needs.
  void SetUp() override {
    if (auto why = missing(needs_of(this->GetParam()))) GTEST_SKIP() << *why;
    CommitTest::SetUp();
  }

  // Runs `c` and checks how it ended.
  void check(const Case& c) {
    if (c.arrange) c.arrange(inst_);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    struct Cleanup {  // undoes what the arrangement did outside the installation's files
      const Case& c;
      const Installation& inst;
      ~Cleanup() {
        if (c.cleanup) c.cleanup(inst);
      }
    } cleanup{c, inst_};
    const auto before = snapshot(tmp_.path());
    std::optional<HeldLock> held;
    if (!c.locked.empty()) held.emplace(tmp_ / c.locked);
#ifdef _WIN32
    HANDLE held_file = INVALID_HANDLE_VALUE;
    if (!c.held.empty()) {
      DWORD sharing = 0;
      for (char s : c.held_sharing) {
        sharing |= s == 'r' ? FILE_SHARE_READ : s == 'w' ? FILE_SHARE_WRITE : FILE_SHARE_DELETE;
      }
      held_file = CreateFileA((tmp_ / c.held).c_str(), GENERIC_READ | GENERIC_WRITE, sharing,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held_file, INVALID_HANDLE_VALUE);
    }
    std::thread letting_go;  // lets go of it while the run goes on
    if (c.held_ms > 0) {
      letting_go = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.held_ms));
        CloseHandle(std::exchange(held_file, INVALID_HANDLE_VALUE));
      });
    }
#endif
    ProgramResult r;
    std::map<std::string, std::string> env = inst_.environment();
    env.insert(c.env.begin(), c.env.end());
    if (c.redirect.empty() && c.shell.empty() && !c.another_user) {
      r = testing_support::run_program(FBCONVERT_BIN, c.args, env, inst_.work_dir());
    } else {
      std::string command = c.shell + "exec";
      for (const std::string& word :
           c.another_user ? testing_support::another_user_command(FBCONVERT_BIN, c.another_uid)
                          : testing_support::program_command(FBCONVERT_BIN)) {
        command += " '" + word + "'";
      }
      for (const std::string& arg : c.args) command += " '" + arg + "'";
      r = testing_support::run_tool("/bin/sh", {"-c", command + " " + c.redirect}, env,
                                    inst_.work_dir());
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.ends_with(c.out_end))
        << r.out.substr(r.out.size() - std::min<size_t>(r.out.size(), 300));
    // A run or check that reaches its end names the listing left from the earlier run.
    const bool reached_end = c.completes || r.out.find("conversion complete.") != std::string::npos;
    const std::string hint =
        reached_end && c.redirect.find("2>&-") == std::string::npos ? kStaleListingHint : "";
    if (c.err_reason.empty()) {
      EXPECT_EQ(r.err, hint + (c.err ? c.err(inst_) : ""));
    } else {
      // The line naming the file or folder, then the end of every fatal run.
      EXPECT_TRUE(r.err.starts_with("fbconvert: ") &&
                  r.err.ends_with(" " + c.err_reason + "\n" + kNothingChanged) &&
                  std::count(r.err.begin(), r.err.end(), '\n') ==
                      2 + std::count(c.err_reason.begin(), c.err_reason.end(), '\n'))
          << r.err;
    }
#ifdef _WIN32
    if (letting_go.joinable()) letting_go.join();
    if (held_file != INVALID_HANDLE_VALUE) CloseHandle(held_file);
#endif
    if (c.then) c.then(inst_);
    if (c.completes) {
      EXPECT_TRUE(snapshot(tmp_.path()) != before);
      EXPECT_EQ(temporaries(tmp_.path()), std::vector<std::string>{});
    } else if (!c.kept.empty()) {
      expect_all_but_kept(tmp_.path(), before, c.kept);
    } else {
      expect_unchanged(tmp_.path(), before);
    }
  }

 private:
  // The folder to make the installation in: one another user may enter, where a row
  // starts the program as one.
  static std::string folder_for(Needs needs) {
    const bool another = (needs == Needs::kAnotherUser || needs == Needs::kRootAndAnotherUser) &&
                         !testing_support::why_no_other_user();
    return another ? testing_support::folder_for_another_user() : std::string();
  }
};

// A case is shown by its name, in the list of tests too.
template <typename Row>
requires requires(const Row& row) { row.name; }
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Instantiates the suite `Suite` with the cases `rows`, each named by its `name`.
#define FBCONVERT_CASES(Suite, rows)                                 \
  INSTANTIATE_TEST_SUITE_P(Commit, Suite, ::testing::ValuesIn(rows), \
                           [](const auto& info) { return test_name(info.param.name); })

// Returns the standard error of a refused report.
std::function<std::string(const Installation&)> refused(std::string report, std::string why) {
  return [report, why](const Installation&) {
    return "fbconvert: report file '" + report + "' refused: " + why +
           "\nTry 'fbconvert --help' for more information.\n";
  };
}

// Returns a standard error that names no file of the installation.
std::function<std::string(const Installation&)> says(std::string text) {
  return [text](const Installation&) { return text; };
}

const std::string kReadsRa = "it is in the Remote Access folder D:\\RA, which the run reads";
const std::string kOutFolder = "it is in c:\\tbbs\\files, where the run writes its outputs";
const std::string kDosPath =
    "it is written as a DOS path, but the report takes a path of this system: give a host "
    "path, e.g. ";
const std::string kOutLocked =
    "Another conversion is running in c:\\tbbs\\files, so no file was changed.\n";

// A report path that names a file of the run, under any name, is refused before anything
// is opened, as is a report option without a file.
struct ReportRefusal {
  std::string name;
  std::vector<std::string> args;
  std::function<std::string(const Installation&)> err;
  std::function<void(const Installation&)> arrange = {};
  std::string redirect = {};  // of the run's standard streams
  std::string out = {};       // standard output, where standard error is refused
};

std::vector<ReportRefusal> report_refusals() {
  return {
      {"report over FILES.RA",
       {"--report", "../d/RA/files.ra"},
       refused("../d/RA/files.ra", kReadsRa)},
      {"report over config.ra by another spelling",
       {"--report", "../d/RA/filebase/../config.ra"},
       refused("../d/RA/filebase/../config.ra", kReadsRa)},
      {"report over an area header",
       {"--report", "../d/RA/filebase/hdr/fdb1.hdr"},
       refused("../d/RA/filebase/hdr/fdb1.hdr", kReadsRa)},
      {"report over files.far",
       {"--check", "--report", "../c/tbbs/files/files.far"},
       refused("../c/tbbs/files/files.far", kOutFolder)},
      {"report over allfiles.txt in another case",
       {"--report", "ALLFILES.TXT"},
       refused("ALLFILES.TXT", "it is the output allfiles.txt of the current folder")},
      {"report over filemenu.sdl",
       {"--report", "filemenu.sdl"},
       refused("filemenu.sdl", "it is the output filemenu.sdl of the current folder")},
#ifndef _WIN32  // links need a privilege on Windows
      {.name = "report into the output folder through a link",
       .args = {"--report", "out/new.txt"},
       .err = refused("out/new.txt", kOutFolder),
       .arrange =
           [](const Installation& i) {
             fs::create_directory_symlink(i.out_dir(), i.work_dir() + "/out");
           }},
      {.name = "report over another name of a listing",
       .args = {"--report", "listing.txt"},
       .err =
           [](const Installation& i) {
             return "fbconvert: report file 'listing.txt' refused: it is another name of " +
                    i.out_dir() +
                    "/1.dir, a file of the run\n"
                    "Try 'fbconvert --help' for more information.\n";
           },
       .arrange =
           [](const Installation& i) {
             fs::create_hard_link(i.out_dir() + "/1.dir", i.work_dir() + "/listing.txt");
           }},
      {.name = "report over the file standard output writes to",
       .args = {"--report", "log.txt"},
       .err = refused("log.txt", "standard output already writes to it"),
       .arrange = [](const Installation& i) { write_file(i.work_dir() + "/log.txt", ""); },
       .redirect = ">log.txt"},
      // A DOS path would be a name with backslashes in the current folder; where the
      // drive mapping gives it a path a report may take, that is the one to give.
      {.name = "report written as a DOS path",
       .args = {"--report", "c:\\tbbs\\report.txt"},
       .err =
           [](const Installation& i) {
             return "fbconvert: report file 'c:\\tbbs\\report.txt' refused: " + kDosPath +
                    i.root() + "/c/tbbs/report.txt\nTry 'fbconvert --help' for more information.\n";
           }},
      {"report written as a DOS path in the output folder",
       {"--report", "C:\\TBBS\\FILES\\report.txt"},
       refused("C:\\TBBS\\FILES\\report.txt", kDosPath + "~/report.txt")},
      {"report written with a backslash",
       {"--report", "reports\\run.txt"},
       refused("reports\\run.txt", kDosPath + "~/report.txt")},
      // Standard error is looked at before a refusal is written on it: the report's would
      // go into files.far.
      {.name = "report refused while standard error appends to files.far",
       .args = {"--report", "c:\\tbbs\\report.txt"},
       .err = says(""),
       .redirect = "2>>../c/tbbs/files/files.far",
       .out = "it is in c:\\tbbs\\files, where the run writes its outputs\n"
              "Try 'fbconvert --help' for more information.\n"},
#endif
      {"report value that is an option",
       {"--report", "--check"},
       says("fbconvert: option '--report' needs a file name, or - for standard output\n"
            "Try 'fbconvert --help' for more information.\n")},
  };
}

using ReportRefusalTest = GuaranteeTest<ReportRefusal>;
TEST_P(ReportRefusalTest, IsRefusedBeforeAFileIsOpened) {
  const ReportRefusal& row = GetParam();
  check({.arrange = row.arrange,
         .args = row.args,
         .redirect = row.redirect,
         .status = 2,
         .out_end = row.out,
         .err = row.err});
}
FBCONVERT_CASES(ReportRefusalTest, report_refusals());

// Each fatal condition, at its point of the run, with its usual message: the run leaves
// the previous conversion as it was.
struct FatalCondition {
  std::string name;
  std::function<void(const Installation&)> damage;
  std::string out_end;
  std::string reason;            // the system's, on standard error
  bool file_size_limit = false;  // run with a small limit on the size of a file written
};

std::vector<FatalCondition> fatal_conditions() {
  std::vector<FatalCondition> rows = {
      {"no CONFIG.RA", [](const Installation& i) { fs::remove(i.ra_dir() + "/config.ra"); },
       "Error opening Remote Access file: CONFIG.RA  for reading\n",
       system_words(Failure::kNoFile)},
      {"no FGROUPS.RA", [](const Installation& i) { fs::remove(i.ra_dir() + "/FGROUPS.RA"); },
       "Error opening FGROUPS.RA for reading\n",
       system_words(Failure::kNoFile) +
           "\nfbconvert: FGROUPS.RA is always read from d:\\RA, whatever RA says"},
      {"no FILES.RA", [](const Installation& i) { fs::remove(i.ra_dir() + "/files.ra"); },
       "Error opening FILES.RA for reading\n", system_words(Failure::kNoFile)},
      {"no fdb2.txt",
       [](const Installation& i) { fs::remove(i.ra_dir() + "/filebase/txt/fdb2.txt"); },
       "Opened HDR fine, but I can't open RA filebase .TXT #2 file and read it\n",
       system_words(Failure::kNoFile)},
      {"no output folder",
       [](const Installation& i) { fs::rename(i.out_dir(), i.root() + "/c/tbbs/moved"); },
       "Error opening new file c:\\tbbs\\files\\FGROUP01.FAR\n", "does not exist: create it"},
      {"a folder as a listing",
       [](const Installation& i) {
         fs::remove(i.out_dir() + "/2.dir");
         fs::create_directories(i.out_dir() + "/2.dir");
       },
       "Error opening new file c:\\tbbs\\files\\2.dir\n", system_words(Failure::kFolderWrite)},
      {"a folder as a group list appended to",
       [](const Installation& i) {
         fs::remove(i.out_dir() + "/FGROUP05.FAR");
         fs::create_directories(i.out_dir() + "/FGROUP05.FAR");
       },
       "Error opening file c:\\tbbs\\files\\FGROUP05.FAR\n", system_words(Failure::kFolderWrite)},
#ifndef _WIN32  // Windows has no limit on the size of a file a process writes
      // A full disk for a staged output: a limit on the size of a file written makes a
      // write fail as a full disk does, with its own reason.
      {"staged listing on a full disk", [](const Installation&) {},
       "Error writing file c:\\tbbs\\files\\1.dir\n", "File too large", true},
      // The copy of a list appended to fails after its staged file was made.
      {"group list appended to, too large to copy",
       [](const Installation& i) {
         write_file(i.out_dir() + "/FGROUP05.FAR", std::string(256 * 1024, 'x'));
       },
       "Error opening file c:\\tbbs\\files\\FGROUP05.FAR\n", "File too large", true},
#endif
  };
  // A full disk for each kind of output written directly: a link to /dev/full.
  if (!fs::is_character_file("/dev/full")) return rows;
  const std::pair<const char*, const char*> full[] = {
      {"work/filemenu.sdl", "filemenu.sdl"},
      {"c/tbbs/files/FGROUP01.FAR", "c:\\tbbs\\files\\FGROUP01.FAR"},
      {"c/tbbs/files/FGROUP05.FAR", "c:\\tbbs\\files\\FGROUP05.FAR"},
      {"c/tbbs/files/files.far", "c:\\tbbs\\files\\files.far"},
      {"c/tbbs/files/1.dir", "c:\\tbbs\\files\\1.dir"},
      {"c/tbbs/files/2.dir", "c:\\tbbs\\files\\2.dir"},
      {"work/allfiles.txt", "allfiles.txt"}};
  for (const auto& [output, dos_name] : full) {
    const std::string out = output;
    rows.push_back({"/dev/full as " + out,
                    [out](const Installation& i) {
                      const std::string path = testing_support::join(i.root(), out);
                      fs::remove(path);
                      fs::create_symlink("/dev/full", path);
                    },
                    "Error writing file " + std::string(dos_name) + "\n",
                    system_words(Failure::kDiskFull)});
  }
  return rows;
}

using FatalConditionTest = GuaranteeTest<FatalCondition>;
TEST_P(FatalConditionTest, LeavesThePreviousConversion) {
  const FatalCondition& row = GetParam();
  // 256 blocks of 512 bytes: more than the console and every other output take. No
  // trap: the run keeps the limit's signal (SIGXFSZ) from ending it.
  check({.arrange = row.damage,
         .shell = row.file_size_limit ? "ulimit -f 256;" : "",
         .status = 1,
         .out_end = row.out_end,
         .err_reason = row.reason});
}
FBCONVERT_CASES(FatalConditionTest, fatal_conditions());

// A check meets every failure of a real run that can be foreseen without writing, with
// the same console, standard error and status, and changes nothing meanwhile: each case
// runs a real run and a check, each on its own copy of the installation, the unwritable
// ones as a user who cannot write.
struct CheckCase {
  std::string name;
  std::function<void(const Installation&)> arrange;
  Needs needs = Needs::kNothing;
  std::function<void(const Installation&)> cleanup = {};
};

std::vector<CheckCase> check_cases() {
  std::vector<CheckCase> rows = {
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
  rows.push_back({"an output folder the user cannot write",
                  [](const Installation& i) {
                    open_to_all(i.root());
                    ::chmod(i.out_dir().c_str(), 0555);
                  },
                  Needs::kAnotherUser});
  rows.push_back({"an output folder the user cannot read",
                  [](const Installation& i) {
                    open_to_all(i.root());
                    ::chmod(i.out_dir().c_str(), 0333);
                  },
                  Needs::kAnotherUser});
  rows.push_back({"an output the user cannot write",
                  [](const Installation& i) {
                    open_to_all(i.root());
                    ::chmod((i.out_dir() + "/2.dir").c_str(), 0444);
                  },
                  Needs::kAnotherUser});
  rows.push_back({"a list added to that the user cannot read",
                  [](const Installation& i) {
                    open_to_all(i.root());
                    ::chmod((i.out_dir() + "/FGROUP05.FAR").c_str(), 0222);
                  },
                  Needs::kAnotherUser});
  rows.push_back({"an output of another user in a sticky folder",
                  [](const Installation& i) {
                    open_to_all(i.root());
                    ::chmod(i.out_dir().c_str(), 01777);  // the outputs stay root's
                  },
                  Needs::kRootAndAnotherUser});
  rows.push_back({"a folder in an old output's second name's place", [](const Installation& i) {
                    fs::create_directories(i.out_dir() + "/.2.dir" + std::string(kOldSuffix) +
                                           "/inside");
                  }});
  rows.push_back({"an output that is a mount point",
                  [](const Installation& i) { ASSERT_TRUE(mount_over_listing(i)); }, Needs::kMount,
                  unmount_listing});
#endif
  return rows;
}

using CheckMeetsTest = GuaranteeTest<CheckCase>;
TEST_P(CheckMeetsTest, WhatARealRunMeets) {
  const CheckCase& row = GetParam();
  const bool another = row.needs == Needs::kAnotherUser || row.needs == Needs::kRootAndAnotherUser;
  ProgramResult results[2];
  for (int check = 0; check < 2; ++check) {
    TempDir tmp(another ? testing_support::folder_for_another_user() : "");
    Installation inst(tmp.path());
    copy_into(tmp);
    row.arrange(inst);
    if (HasFatalFailure()) return;
    const auto before = snapshot(tmp.path());
    const auto ids = identities(tmp.path());
    std::vector<std::string> args;
    if (check) args.push_back("--check");
    if (!another) {
      results[check] =
          testing_support::run_program(FBCONVERT_BIN, args, inst.environment(), inst.work_dir());
    } else {
      std::string command = "exec";
      for (const std::string& word : testing_support::another_user_command(FBCONVERT_BIN)) {
        command += " '" + word + "'";
      }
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
FBCONVERT_CASES(CheckMeetsTest, check_cases());

#ifndef _WIN32  // the shell's redirections
// The console's text appended to a file of the run is refused, before a byte of it; a log
// kept beside the inputs is no file of the run; a closed standard stream is the null
// device: no output takes its number, and a closed console is reported as a lost one,
// after the commit.
struct ConsoleCase {
  std::string name;
  std::string redirect;
  int status;
  std::string out_end = {};
  std::function<std::string(const Installation&)> err = {};
  bool completes = false;
  std::function<void(const Installation&)> then = {};
  std::string shell = {};  // shell commands before the run's
  Needs needs = Needs::kNothing;
};

// Starts the run where the system names no path for an open file (Linux without /proc):
// in a mount namespace of its own, its descriptors' folder in /proc hidden under an empty
// one (the shell's, whose process the run becomes).
constexpr const char* kNoFilePaths =
    "unshare -m --propagation private /bin/sh -c "
    "'mount -t tmpfs none /proc/$$/fd && \"$@\"' sh ";

std::vector<ConsoleCase> console_cases() {
  return {
      {.name = "console appended to files.far",
       .redirect = ">>../c/tbbs/files/files.far",
       .status = 2,
       .err =
           [](const Installation& i) {
             return "fbconvert: standard output refused: " + i.out_dir() +
                    "/files.far: it is in c:\\tbbs\\files, where the run writes its outputs\n"
                    "Try 'fbconvert --help' for more information.\n";
           }},
      {.name = "console appended to FILES.RA",
       .redirect = ">>../d/RA/files.ra",
       .status = 2,
       .err =
           [](const Installation& i) {
             return "fbconvert: standard output refused: " + i.ra_dir() +
                    "/files.ra: it is the input " + i.ra_dir() +
                    "/files.ra\nTry 'fbconvert --help' for more information.\n";
           }},
      {.name = "console logged in the Remote Access folder",
       .redirect = ">../d/RA/convert.log",
       .status = 0,
       .completes = true,
       .then =
           [](const Installation& i) {
             EXPECT_TRUE(read_file(i.ra_dir() + "/convert.log").ends_with(summary(1000, 2, 4001)));
           }},
      {.name = "console appended to files.far, the system naming no file's path",
       .redirect = ">>../c/tbbs/files/files.far",
       .status = 2,
       .err =
           [](const Installation& i) {
             return "fbconvert: standard output refused: " + i.out_dir() +
                    "/files.far: it is in c:\\tbbs\\files, where the run writes its outputs\n"
                    "Try 'fbconvert --help' for more information.\n";
           },
       .shell = kNoFilePaths,
       .needs = Needs::kMount},
      {.name = "console appended to filemenu.sdl, the system naming no file's path",
       .redirect = ">>filemenu.sdl",
       .status = 2,
       .err =
           [](const Installation& i) {
             return "fbconvert: standard output refused: " + i.work_dir() +
                    "/filemenu.sdl: it is the output filemenu.sdl of the current folder\n"
                    "Try 'fbconvert --help' for more information.\n";
           },
       .shell = kNoFilePaths,
       .needs = Needs::kMount},
      {.name = "console appended to FILES.RA, the system naming no file's path",
       .redirect = ">>../d/RA/files.ra",
       .status = 2,
       .err =
           [](const Installation& i) {
             return "fbconvert: standard output refused: " + i.ra_dir() +
                    "/files.ra: it is the input " + i.ra_dir() +
                    "/files.ra\nTry 'fbconvert --help' for more information.\n";
           },
       .shell = kNoFilePaths,
       .needs = Needs::kMount},
      {.name = "console logged in the Remote Access folder, the system naming no file's path",
       .redirect = ">../d/RA/convert.log",
       .status = 0,
       .completes = true,
       .then =
           [](const Installation& i) {
             EXPECT_TRUE(read_file(i.ra_dir() + "/convert.log").ends_with(summary(1000, 2, 4001)));
           },
       .shell = kNoFilePaths,
       .needs = Needs::kMount},
      {.name = "closed standard input and output",
       .redirect = "<&- >&-",
       .status = 1,
       .err = says("fbconvert: standard output: Bad file descriptor\n"),
       .completes = true,
       .then =
           [](const Installation& i) {
             EXPECT_EQ(read_file(i.out_dir() + "/files.far"),
                       "C:\\TBBS\\FILES\\1.DIR 'A1=-------- P>=0' One\r\n"
                       "C:\\TBBS\\FILES\\2.DIR 'A1=-------- P>=0' Two\r\n");
           }},
      {.name = "closed standard error",
       .redirect = "2>&-",
       .status = 0,
       .out_end = summary(1000, 2, 4001),
       .completes = true},
  };
}

using ConsoleTest = GuaranteeTest<ConsoleCase>;
TEST_P(ConsoleTest, EndsAsItMust) {
  const ConsoleCase& row = GetParam();
  check({.shell = row.shell,
         .redirect = row.redirect,
         .status = row.status,
         .out_end = row.out_end,
         .err = row.err,
         .completes = row.completes,
         .then = row.then});
}
FBCONVERT_CASES(ConsoleTest, console_cases());
#endif

// A run, or a check, that finds a folder it writes into locked by another run changes
// nothing. A lock file the user may not write is locked all the same, through a
// descriptor for reading; anything but a file in a lock file's place stops the run, or
// the check, before a file is removed or opened.
struct LockCase {
  std::string name;
  std::function<void(const Installation&)> arrange = {};
  std::vector<std::string> args = {};
  std::string locked = {};        // a folder below the installation whose lock the test holds
  std::string held = {};          // a file below the installation another program holds open
  std::string held_sharing = {};  // what that program shares it for: r, w, d (removal)
  Needs needs = Needs::kNothing;
  int status;
  std::string out_end;
  std::function<std::string(const Installation&)> err = {};
  bool completes = false;
  std::map<std::string, std::string> env = {};         // added to the run's environment
  std::function<void(const Installation&)> then = {};  // further checks
  std::function<void(const Installation&)> cleanup = {};
};

std::vector<LockCase> lock_cases() {
  std::vector<LockCase> rows = {
      {.name = "output folder locked by another run",
       .locked = "c/tbbs/files",
       .status = 1,
       .out_end = kOutLocked,
       .err =
           [](const Installation& i) {
             return "fbconvert: " + testing_support::join(i.out_dir(), ".fbconvert.lock") +
                    ": in use by another fbconvert run\n";
           }},
      {.name = "check while the current folder is locked",
       .args = {"--check"},
       .locked = "work",
       .status = 1,
       .out_end = "Another conversion is running in the current folder, so no file was changed.\n",
       .err = says("fbconvert: .fbconvert.lock: in use by another fbconvert run\n")},
  };
  const auto not_a_lock = [](const std::string& folder) {
    return "fbconvert: " + (folder.empty() ? std::string() : testing_support::join(folder, "")) +
           ".fbconvert.lock: Not a regular file\n";
  };
  const std::string out_not_locked =
      "Error locking c:\\tbbs\\files against other runs, so no file was changed.\n";
  const std::string work_not_locked =
      "Error locking the current folder against other runs, so no file was changed.\n";
#ifdef _WIN32
  // A lock needs only reading: read-only lock files lock as others do.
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
  // Another program that has a lock file open (a backup, an editor) is no run: one that
  // lets it be read keeps no run out; one that does not is named, not taken for a run.
  const auto lock_file = [](const Installation& i) {
    write_file(testing_support::join(i.out_dir(), ".fbconvert.lock"), "");
  };
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}}) {
    const std::string check = args.empty() ? "" : ", check";
    rows.push_back({.name = "lock file held by another program" + check,
                    .arrange = lock_file,
                    .args = args,
                    .held = "c/tbbs/files/.fbconvert.lock",
                    .status = 1,
                    .out_end = out_not_locked,
                    .err = [](const Installation& i) {
                      return "fbconvert: " + testing_support::join(i.out_dir(), ".fbconvert.lock") +
                             ": in use by another program\n";
                    }});
  }
  rows.push_back({.name = "lock file open in another program that lets it be read",
                  .arrange = lock_file,
                  .held = "c/tbbs/files/.fbconvert.lock",
                  .held_sharing = "r",
                  .status = 0,
                  .out_end = summary(1000, 2, 4001),
                  .completes = true});
#else
  // Another user's lock files, in folders shared by a group: a run that holds them keeps
  // the folder, and without one the run completes.
  const auto read_only_locks = [](const Installation& i) {
    open_to_all(i.root());
    for (const std::string& folder : {i.out_dir(), i.work_dir()}) {
      write_file(folder + "/.fbconvert.lock", "");
      ::chmod((folder + "/.fbconvert.lock").c_str(), 0444);
    }
  };
  rows.push_back({.name = "lock files the user cannot write",
                  .arrange = read_only_locks,
                  .needs = Needs::kAnotherUser,
                  .status = 0,
                  .out_end = summary(1000, 2, 4001),
                  .completes = true});
  rows.push_back({.name = "lock file the user cannot write, held by another run",
                  .arrange = read_only_locks,
                  .locked = "c/tbbs/files",
                  .needs = Needs::kRootAndAnotherUser,  // the test takes what the run may not write
                  .status = 1,
                  .out_end = kOutLocked,
                  .err = [](const Installation& i) {
                    return "fbconvert: " + i.out_dir() +
                           "/.fbconvert.lock: in use by another fbconvert run\n";
                  }});
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}}) {
    const std::string check = args.empty() ? "" : ", check";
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
  // The output folder renamed while the run writes in it, and a new one made in its place
  // (the test build does both as the run takes its second area number): the lock the run
  // holds went with the folder, and no other run was there. The run says so, takes no
  // lock in the new folder, and removes its staged files from both.
  // The same as the commit begins, while the staged files go to the disk, as the first
  // old output gets its second name, and once all have theirs: the commit reaches no file
  // through the path, which names the new folder, and the second names go from the folder
  // moved too.
  for (const auto& [name, point] :
       {std::pair{"output folder moved and another made in its place", "area:2:../c/tbbs/files"},
        std::pair{"output folder moved and another made in its place, at the commit",
                  "sync:1:../c/tbbs/files"},
        std::pair{"output folder moved and another made in its place, its old outputs aside",
                  "aside:1:../c/tbbs/files"},
        std::pair{"output folder moved and another made in its place as an old output gets "
                  "its second name",
                  "second:2:../c/tbbs/files"}}) {
    rows.push_back(
        {.name = name,
         .status = 1,
         .out_end = "Folder c:\\tbbs\\files was moved or replaced while this run wrote in it, "
                    "so no file was changed.\n",
         .err =
             [](const Installation& i) {
               return "fbconvert: c:\\tbbs\\files (" + i.out_dir() +
                      ") was moved or replaced while this run wrote in it\n" + kNothingChanged;
             },
         .env = {{testing_support::kReplaceFolderVariable, point}},
         .then =
             [](const Installation& i) {
               const std::string moved = i.out_dir() + ".moved";
               EXPECT_EQ(temporaries(moved), std::vector<std::string>{});
               EXPECT_TRUE(fs::is_empty(i.out_dir()));
               fs::remove(i.out_dir());
               fs::rename(moved, i.out_dir());
             }});
  }
  // Moved once the first output is in place: the renames go on in the folder the run
  // locked and wrote in, wherever it is now, and its entries are written to the disk
  // there; the folder made in its place gets nothing.
  rows.push_back({.name = "output folder moved and another made in its place, during the renames",
                  .status = 0,
                  .out_end = summary(1000, 2, 4001),
                  .completes = true,
                  .env = {{testing_support::kReplaceFolderVariable, "rename:1:../c/tbbs/files"}},
                  .then = [](const Installation& i) {
                    const std::string moved = i.out_dir() + ".moved";
                    EXPECT_EQ(temporaries(moved), std::vector<std::string>{});
                    EXPECT_TRUE(fs::is_empty(i.out_dir()));
                    for (const char* name : {"files.far", "1.dir", "2.dir"}) {
                      EXPECT_TRUE(fs::is_regular_file(moved + "/" + name)) << name;
                    }
                    fs::remove(i.out_dir());
                    fs::rename(moved, i.out_dir());
                  }});
  // The same with every removal refused (the folders remounted read-only): a staged file
  // left in the folder moved away is named where it is now, with where its folder was,
  // as the next run does not look there; one made at the path after the move, as ever.
  rows.push_back(
      {.name = "output folder moved, its staged files not removable",
       .status = 1,
       .out_end = "Folder c:\\tbbs\\files was moved or replaced while this run wrote in it, "
                  "so no file was changed.\n",
       .err =
           [](const Installation& i) {
             const std::string refused =
                 " (" + testing_support::seam_failure(host::seam::Call::kRemoveStaged).text();
             const std::string moved = i.out_dir() + ".moved/";
             const auto in_moved = [&](const std::string& name) {
               return "fbconvert: " + moved + "." + name + ".fbconvert-tmp: a staged file that " +
                      "could not be removed" + refused + "), in the folder moved there from " +
                      i.out_dir() + ": remove it\n";
             };
             const auto at_path = [&](const std::string& folder, const std::string& name) {
               return "fbconvert: " + folder + "." + name +
                      ".fbconvert-tmp: a staged file that could not be removed" + refused +
                      "): remove it\n";
             };
             return "fbconvert: c:\\tbbs\\files (" + i.out_dir() +
                    ") was moved or replaced while this run wrote in it\n" + kNothingChanged +
                    at_path("", "filemenu.sdl") + in_moved("FGROUP01.FAR") + in_moved("files.far") +
                    at_path("", "allfiles.txt") + in_moved("1.dir") + in_moved("FGROUP05.FAR") +
                    at_path(i.out_dir() + "/", "2.dir") +
                    "fbconvert: they go with the next run once the folder can be written again\n";
           },
       .env = {{testing_support::kReplaceFolderVariable, "area:2:../c/tbbs/files"},
               {testing_support::kFailVariable, "remove:*"}},
       .then =
           [](const Installation& i) {
             const std::string moved = i.out_dir() + ".moved";
             fs::remove_all(i.out_dir());
             fs::rename(moved, i.out_dir());
             for (const std::string& left : temporaries(i.out_dir())) fs::remove(left);
             for (const std::string& left : temporaries(i.work_dir())) fs::remove(left);
           }});
#endif
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}}) {
    rows.push_back(
        {.name = "lock file that is a folder" + std::string(args.empty() ? "" : ", check"),
         .arrange =
             [](const Installation& i) {
               fs::create_directory(testing_support::join(i.out_dir(), ".fbconvert.lock"));
             },
         .args = args,
         .status = 1,
         .out_end = out_not_locked,
         .err = [=](const Installation& i) { return not_a_lock(i.out_dir()); }});
  }
  return rows;
}

using LockTest = GuaranteeTest<LockCase>;
TEST_P(LockTest, EndsAsItMust) {
  const LockCase& row = GetParam();
  check(
      {.arrange = row.arrange,
       .args = row.args,
       .env = row.env,
       .another_user = row.needs == Needs::kAnotherUser || row.needs == Needs::kRootAndAnotherUser,
       .locked = row.locked,
       .held = row.held,
       .held_sharing = row.held_sharing,
       .status = row.status,
       .out_end = row.out_end,
       .err = row.err,
       .completes = row.completes,
       .then = row.then,
       .cleanup = row.cleanup});
}
FBCONVERT_CASES(LockTest, lock_cases());

#ifndef _WIN32  // the test build interrupts itself with a POSIX signal
// An interrupt before the first rename, the wait for the disk included, changes nothing;
// one during the renames lets them and the run finish. A signal ignored when the run
// started stays ignored.
struct InterruptCase {
  std::string name;
  std::string point;  // where the test build interrupts itself: sync, aside, rename
  std::string shell = {};
  bool completes;
  std::string err = {};
  std::string fail = {};  // what the test build fails as well (FBCONVERT_TEST_FAIL)
};

std::vector<InterruptCase> interrupt_cases() {
  return {
      {.name = "interrupt during the wait for the disk",
       .point = "sync",
       .completes = false,
       .err = "fbconvert: interrupted: no file was changed\n"},
      // The old outputs' second names made by then go too, copies as well as links.
      {.name = "interrupt before the first rename",
       .point = "aside",
       .completes = false,
       .err = "fbconvert: interrupted: no file was changed\n"},
      {.name = "interrupt before the first rename, without hard links",
       .point = "aside",
       .completes = false,
       .err = "fbconvert: interrupted: no file was changed\n",
       .fail = "link:*"},
      {.name = "interrupt during the renames",
       .point = "rename",
       .completes = true,
       .err = "fbconvert: interrupted during the commit: the conversion was completed\n"},
      {.name = "interrupt ignored from the start",
       .point = "sync",
       .shell = "trap '' INT;",
       .completes = true},
  };
}

using InterruptTest = GuaranteeTest<InterruptCase>;
TEST_P(InterruptTest, EndsAsItMust) {
  const InterruptCase& row = GetParam();
  std::map<std::string, std::string> env = {{testing_support::kInterruptVariable, row.point}};
  if (!row.fail.empty()) env[testing_support::kFailVariable] = row.fail;
  check({.env = env,
         .shell = row.shell,
         .status = row.completes ? 0 : 130,
         .out_end = row.completes ? summary(1000, 2, 4001) : "",
         .err = says(row.err),
         .completes = row.completes});
}
FBCONVERT_CASES(InterruptTest, interrupt_cases());
#endif

// A system call of the commit that the system refuses (the test build's seam refuses
// it): the run stops with every file as it was, or, where only the old outputs' second
// names cannot be hard links, completes with copies as their way back. Where the undo
// itself cannot put an output back, the run names it and where what it held is, and
// every other file is as it was.
struct CommitFault {
  std::string name;
  std::string fail;                 // what the test build fails: CALL:NAME, ...
  std::string refused_output = {};  // the output the run names; none when it completes
  host::seam::Call call = {};       // the call whose reason it gives
  bool undone = false;              // outputs were in place and were put back
  std::string kept = {};            // the listing the undo could not put back
  bool kept_new = false;            // ... which the run made new (the old one was removed)
  std::string interrupt = {};       // where the test build interrupts itself as well
};

std::vector<CommitFault> commit_faults() {
  using host::seam::Call;
  return {
      {"rename of a listing refused", "rename:2.dir", "2.dir", Call::kPutInPlace, true},
      {"no hard links", "link:*"},
      {"no hard links, then a rename refused", "link:*,rename:2.dir", "2.dir", Call::kPutInPlace,
       true},
      {"no hard link and no room for a copy", "link:*,copy:1.dir", "1.dir", Call::kCopyAside},
      {.name = "rename refused, and the undo refused to put another listing back",
       .fail = "rename:2.dir,undo:1.dir",
       .refused_output = "2.dir",
       .call = Call::kPutInPlace,
       .undone = true,
       .kept = "1.dir"},
      {.name = "rename refused, and the undo refused from a copy as the way back",
       .fail = "link:*,rename:2.dir,undo:1.dir",
       .refused_output = "2.dir",
       .call = Call::kPutInPlace,
       .undone = true,
       .kept = "1.dir"},
      {.name = "rename refused, and the undo refused to remove a new listing",
       .fail = "rename:2.dir,undo:1.dir",
       .refused_output = "2.dir",
       .call = Call::kPutInPlace,
       .undone = true,
       .kept = "1.dir",
       .kept_new = true},
#ifndef _WIN32  // the test build interrupts itself with a POSIX signal
      // The undo goes on to its end: the interrupt is only noted.
      {.name = "rename refused, and an interrupt during the undo",
       .fail = "rename:2.dir",
       .refused_output = "2.dir",
       .call = Call::kPutInPlace,
       .undone = true,
       .interrupt = "undo"},
#endif
  };
}

using CommitFaultTest = GuaranteeTest<CommitFault>;
TEST_P(CommitFaultTest, EndsAsItMust) {
  const CommitFault& row = GetParam();
  std::map<std::string, std::string> env = {{testing_support::kFailVariable, row.fail}};
  if (!row.interrupt.empty()) env[testing_support::kInterruptVariable] = row.interrupt;
  if (row.refused_output.empty()) {
    check({.env = env, .out_end = summary(1000, 2, 4001), .completes = true});
    return;
  }
  const auto kept = [&row](const Installation& i) {
    const std::string path = testing_support::join(i.out_dir(), row.kept);
    std::string line = "fbconvert: c:\\tbbs\\files\\" + row.kept + " (" + path + ") ";
    const std::string reason = testing_support::seam_failure(host::seam::Call::kPutBack).text();
    if (row.kept_new) return line + "was new and could not be removed again: " + reason + "\n";
    return line + "holds what the run wrote: it could not be put back (" + reason +
           "); what it held is in " +
           testing_support::join(i.out_dir(), row.kept + std::string(kOldSuffix)) +
           ": rename that to " + path + "\n";
  };
  check({.arrange =
             [&row](const Installation& i) {
               if (row.kept_new) fs::remove(testing_support::join(i.out_dir(), row.kept));
             },
         .env = env,
         .status = 1,
         .out_end = "Error writing file c:\\tbbs\\files\\" + row.refused_output + "\n",
         .err =
             [&row, kept](const Installation& i) {
               const std::string failure =
                   "fbconvert: " + testing_support::join(i.out_dir(), row.refused_output) + ": " +
                   testing_support::seam_failure(row.call).text() + "\n";
               if (!row.kept.empty()) {
                 return failure + kept(i) +
                        "fbconvert: the commit was undone but for that output: every other "
                        "output holds what it held before\n";
               }
               return failure + (row.undone ? "fbconvert: the commit was undone: every output "
                                              "holds what it held before\n"
                                            : kNothingChanged);
             },
         .kept = row.kept.empty() ? std::vector<std::string>{}
                                  : std::vector<std::string>{"c/tbbs/files/" + row.kept}});
}
FBCONVERT_CASES(CommitFaultTest, commit_faults());

// An allocation that fails (the test build fails one where a row says) ends the run as
// every fatal failure does: the staged files go, the report file stays as it was, and
// standard error says so; from the first rename on the commit is undone.
struct OutOfMemoryCase {
  std::string name;
  std::string point;      // where: POINT[:N] (FBCONVERT_TEST_OUT_OF_MEMORY)
  std::string fail = {};  // what the test build fails as well (FBCONVERT_TEST_FAIL)
  std::vector<std::string> args = {};
  std::string out_end = {};
  bool undone = false;
  bool threads = false;  // the point is one of the threads that convert the entries
};

// Returns whether the runs of the test build convert the entries on threads of their own.
bool entries_on_threads() {
  const char* units = std::getenv(testing_support::kUnitsVariable);
  if (units != nullptr) return std::string_view(units) != "serial";
  return std::thread::hardware_concurrency() > 1;
}

std::vector<OutOfMemoryCase> out_of_memory_cases() {
  const std::vector<std::string> report = {"--report", "report.txt"};
  return {
      {.name = "out of memory in the area phase", .point = "area:2"},
      // On the run's own thread, or where the entries go to threads of their own, on one.
      {.name = "out of memory converting entries", .point = "entries:2"},
      {.name = "out of memory in the area phase, check",
       .point = "area:2",
       .args = {"--check"},
       .out_end = "Check only: no file was changed.\n"},
      {.name = "out of memory as a thread that converts entries starts",
       .point = "thread",
       .threads = true},
      {.name = "out of memory in the report", .point = "report", .args = report},
      {.name = "out of memory before the staged files are written",
       .point = "sync",
       .args = report},
      {.name = "out of memory once the old outputs have their way back",
       .point = "aside",
       .args = report},
      {.name = "out of memory after the first rename",
       .point = "rename",
       .args = report,
       .undone = true},
      {.name = "out of memory as a refused rename makes the commit undo",
       .point = "undo",
       .fail = "rename:2.dir",
       .args = report,
       .undone = true},
  };
}

using OutOfMemoryTest = GuaranteeTest<OutOfMemoryCase>;
TEST_P(OutOfMemoryTest, EndsAsItMust) {
  const OutOfMemoryCase& row = GetParam();
  if (row.threads && !entries_on_threads())
    GTEST_SKIP() << "the entries are converted on one thread";
  check({.arrange =
             [](const Installation& i) {
               write_file(testing_support::join(i.work_dir(), "report.txt"), "an earlier report\n");
             },
         .args = row.args,
         .env = {{testing_support::kOutOfMemoryVariable, row.point},
                 {testing_support::kFailVariable, row.fail}},
         .status = 1,
         .out_end = row.out_end,
         .err = says(std::string("fbconvert: out of memory\n") +
                     (row.undone ? "fbconvert: the commit was undone: every output holds what it "
                                   "held before\n"
                                 : kNothingChanged))});
}
FBCONVERT_CASES(OutOfMemoryTest, out_of_memory_cases());

// Staged files killed runs left: holding the locks, a run removes them, and a check
// leaves them be; what stands in a staged file's way is named.
struct LeftoverCase {
  std::string name;
  std::function<void(const Installation&)> arrange;
  std::vector<std::string> args = {};
  int status;
  std::string out_end = {};
  std::function<std::string(const Installation&)> err = {};
  bool completes = false;
  std::function<void(const Installation&)> then = {};
  std::function<void(const Installation&)> cleanup = {};
};

std::vector<LeftoverCase> leftover_cases() {
  std::vector<LeftoverCase> rows = {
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
       // Said on standard error too, so that a run without a report tells what it did.
       .err =
           [](const Installation&) {
             return std::string("fbconvert: removed 3 staged files killed runs had left\n");
           },
       .completes = true,
       .then =
           [](const Installation& i) {
             EXPECT_NE(read_file(i.work_dir() + "/report.txt")
                           .find("removed 3 staged files killed runs had left"),
                       std::string::npos);
           }},
      {.name = "temporaries a killed run left, check",
       .arrange =
           [](const Installation& i) {
             write_file(i.out_dir() + "/.1.dir.fbconvert-tmp", "half a listing");
             write_file(i.work_dir() + "/.allfiles.txt.fbconvert-tmp", "half an index");
           },
       .args = {"--check", "-q"},
       .status = 0,
       .out_end = "Check only: no file was changed.\nA real run would write 7 files: 0 new, 6 "
                  "changed, 0 unchanged, 1 appended to.\n"},
#ifndef _WIN32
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
                    "/.1.dir.fbconvert-tmp: " + std::strerror(EEXIST) + "\n" + kNothingChanged;
           }},
      {.name = "old output's second name taken by a folder",
       .arrange =
           [](const Installation& i) {
             fs::create_directories(i.out_dir() + "/.1.dir.fbconvert-old/inside");
           },
       .status = 1,
       .out_end = "Error writing file c:\\tbbs\\files\\1.dir\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + i.out_dir() +
                    "/.1.dir.fbconvert-old: " + std::strerror(EEXIST) + "\n" + kNothingChanged;
           }},
#endif
  };
#ifdef _WIN32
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
                  .err = says("fbconvert: removed 3 staged files killed runs had left\n"),
                  .completes = true});
  rows.push_back({.name = "read-only temporaries a killed run left, check",
                  .arrange = [=](const Installation& i) { set_read_only(i, true); },
                  .args = {"--check", "-q"},
                  .status = 0,
                  .out_end = "Check only: no file was changed.\nA real run would write 7 "
                             "files: 0 new, 6 changed, 0 unchanged, 1 appended to.\n",
                  .cleanup = [=](const Installation& i) { set_read_only(i, false); }});
#endif
  return rows;
}

using LeftoverTest = GuaranteeTest<LeftoverCase>;
TEST_P(LeftoverTest, EndsAsItMust) {
  const LeftoverCase& row = GetParam();
  check({.arrange = row.arrange,
         .args = row.args,
         .status = row.status,
         .out_end = row.out_end,
         .err = row.err,
         .completes = row.completes,
         .then = row.then,
         .cleanup = row.cleanup});
}
FBCONVERT_CASES(LeftoverTest, leftover_cases());

// Outputs and inputs the run may not have as it would: held by another program,
// read-only to the user, of another owner, mounted over, no file. Each ends the run
// before the first rename, or the run keeps what it must.
struct OutputCase {
  std::string name;
  std::function<void(const Installation&)> arrange = {};
  std::vector<std::string> args = {};
  Needs needs = Needs::kNothing;
  std::string shell = {};           // shell commands before the run's
  std::string held = {};            // a file below the installation another program holds open
  std::string held_sharing = "rw";  // what that program shares it for: r, w, d (removal)
  int held_ms = 0;                  // how long it holds it from the run's start; 0: throughout
  // The other user's id: a run whose processes are limited needs one no other test runs
  // as at the same time, as the limit counts every process of that user.
  int another_uid = testing_support::kAnotherUserId;
  bool natively = false;  // the case cannot be run under an emulator, which needs threads too
  int status;
  std::string out_end;
  std::function<std::string(const Installation&)> err = {};
  bool completes = false;
  std::function<void(const Installation&)> then = {};
  std::function<void(const Installation&)> cleanup = {};
};

#ifndef _WIN32
// Returns the case of an output, 2.dir, that is a program running for `seconds` from the
// run's start, with the run's exit status `status`; with `check`, of a check, which
// foresees what the run meets.
OutputCase running_output(int seconds, int status, bool check = false) {
  OutputCase row{
      .name = "output a program runs from, for " + std::to_string(seconds) + " s" +
              (check ? ", check" : ""),
      .arrange =
          [](const Installation& i) {
            const std::string program = i.out_dir() + "/2.dir";
            fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
            ::chmod(program.c_str(), 0755);
          },
      // Started from the shell, which the run waits for until the program is running.
      .shell = "../c/tbbs/files/2.dir " + std::to_string(seconds) +
               " </dev/null >/dev/null 2>&1 & p=$! n=0;"
               " until case \"$(readlink /proc/$p/exe)\" in */2.dir) true;; *) false;; esac ||"
               " [ $n -gt 1000 ]; do n=$((n+1)); sleep 0.01; done;",
      .status = status,
      .out_end = {},
      .completes = status == 0 && !check};
  if (check) row.args = {"--check"};
  if (status == 0) {
    row.out_end = summary(1000, 2, 4001);
  } else {
    row.out_end = "Error writing file c:\\tbbs\\files\\2.dir\n" +
                  std::string(check ? "Check only: no file was changed.\n" : "");
    row.err = [](const Installation& i) {
      return "fbconvert: " + i.out_dir() + "/2.dir: in use by another program\n" +
             std::string(kNothingChanged);
    };
  }
  return row;
}
#endif

std::vector<OutputCase> output_cases() {
  std::vector<OutputCase> rows;
#ifdef _WIN32
  // An existing output that cannot be written ends the run where it is opened.
  rows.push_back(
      {.name = "read-only output",
       .arrange =
           [](const Installation& i) {
             SetFileAttributesA((i.out_dir() + "\\2.dir").c_str(), FILE_ATTRIBUTE_READONLY);
           },
       .status = 1,
       .out_end = "Error opening new file c:\\tbbs\\files\\2.dir\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + i.out_dir() + "\\2.dir: " + system_words(Failure::kReadOnly) +
                    "\n" + kNothingChanged;
           }});
  // An output another program holds is waited for, whatever it lets others do with it,
  // then the run, or the check, stops before the first rename: nothing changed. The
  // system's replacing move is refused while the file is open at all, so sharing it for
  // removal changes nothing; a list appended to whose holder lets no one read it is
  // waited for where its old lines are copied, and ends the run in the same words.
  const auto in_use = [](std::string name) {
    return [name](const Installation& i) {
      return "fbconvert: " + testing_support::join(i.root(), name) +
             ": in use by another program\n" + kNothingChanged;
    };
  };
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}}) {
    const std::string check = args.empty() ? "" : ", check";
    const std::string check_end = args.empty() ? "" : "Check only: no file was changed.\n";
    for (const std::string sharing : {"", "r", "rw", "rwd"}) {
      rows.push_back({.name = "output held by another program, sharing " +
                              (sharing.empty() ? "nothing" : sharing) + check,
                      .args = args,
                      .held = "c/tbbs/files/2.dir",
                      .held_sharing = sharing,
                      .status = 1,
                      .out_end = "Error writing file c:\\tbbs\\files\\2.dir\n" + check_end,
                      .err = in_use("c/tbbs/files/2.dir")});
    }
    rows.push_back({.name = "list appended to held by another program, sharing nothing" + check,
                    .args = args,
                    .held = "c/tbbs/files/FGROUP05.FAR",
                    .held_sharing = "",
                    .status = 1,
                    .out_end = "Error writing file c:\\tbbs\\files\\FGROUP05.FAR\n" + check_end,
                    .err = in_use("c/tbbs/files/FGROUP05.FAR")});
  }
  // A holder that lets go within the wait: the run completes. It held the file when the
  // run opened it, so the run waited for it there (a list appended to) or at the commit.
  for (const std::string name : {"2.dir", "FGROUP05.FAR"}) {
    rows.push_back({.name = "output held by another program until the wait, " + name,
                    .held = "c/tbbs/files/" + name,
                    .held_sharing = "",
                    .held_ms = 3000,
                    .status = 0,
                    .out_end = summary(1000, 2, 4001),
                    .completes = true});
  }
  // The report goes in place with the outputs, after them: held, it is waited for too.
  rows.push_back({.name = "report held by another program",
                  .arrange =
                      [](const Installation& i) {
                        write_file(testing_support::join(i.work_dir(), "report.txt"), "earlier");
                      },
                  .args = {"--report", "report.txt"},
                  .held = "work/report.txt",
                  .held_sharing = "",
                  .status = 1,
                  .out_end = "Error writing file report.txt\n",
                  .err = says("fbconvert: report.txt: in use by another program\n" +
                              std::string(kNothingChanged))});
  // An input held so that it cannot be read is waited for, as a held output is, then
  // named so, not taken for a missing one (an area header, whose absence would only skip
  // the area); a holder that lets go within the wait lets the run complete.
  const std::pair<std::string, std::string> held_inputs[] = {
      {"d/RA/filebase/hdr/fdb2.hdr", "Error reading file D:\\RA\\filebase\\hdr\\fdb2.hdr\n"},
      {"d/RA/filebase/txt/fdb2.txt",
       "Opened HDR fine, but I can't open RA filebase .TXT #2 file and read it\n"},
      {"d/RA/files.ra", "Error opening FILES.RA for reading\n"},
  };
  for (const auto& [input, message] : held_inputs) {
    rows.push_back({.name = "input held by another program, " + input.substr(input.rfind('/') + 1),
                    .held = input,
                    .held_sharing = "",
                    .status = 1,
                    .out_end = message,
                    .err = in_use(input)});
  }
  rows.push_back({.name = "area header held by another program until the wait",
                  .held = "d/RA/filebase/hdr/fdb2.hdr",
                  .held_sharing = "",
                  .held_ms = 3000,
                  .status = 0,
                  .out_end = summary(1000, 2, 4001),
                  .completes = true});
#else
  rows = {
      // An existing output that cannot be written ends the run where it is opened, as
      // before staging; run as another user, as root may write it.
      {.name = "output the user cannot write",
       .arrange =
           [](const Installation& i) {
             open_to_all(i.root());
             ::chmod((i.out_dir() + "/2.dir").c_str(), 0444);
           },
       .needs = Needs::kAnotherUser,
       .status = 1,
       .out_end = "Error opening new file c:\\tbbs\\files\\2.dir\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + i.out_dir() + "/2.dir: " + system_words(Failure::kReadOnly) +
                    "\n" + kNothingChanged;
           }},
      // A folder the user may not write is named, not the first output opened there,
      // which may be writable itself.
      {.name = "output folder the user cannot write",
       .arrange =
           [](const Installation& i) {
             open_to_all(i.root());
             ::chmod(i.out_dir().c_str(), 0555);
           },
       .needs = Needs::kAnotherUser,
       .status = 1,
       .out_end = "Error opening new file c:\\tbbs\\files\\FGROUP01.FAR\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: c:\\tbbs\\files (" + i.out_dir() +
                    ") cannot be written: " + std::strerror(EACCES) + "\n" + kNothingChanged;
           }},
      {.name = "current folder the user cannot write",
       .arrange =
           [](const Installation& i) {
             open_to_all(i.root());
             ::chmod(i.work_dir().c_str(), 0555);
           },
       .needs = Needs::kAnotherUser,
       .status = 1,
       .out_end = "Error opening new file filemenu.sdl\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: the current folder (" + i.work_dir() +
                    ") cannot be written: " + std::strerror(EACCES) + "\n" + kNothingChanged;
           }},
      // An output that is a named pipe without a reader is an error at once, not a wait.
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
             return "fbconvert: " + i.out_dir() + "/files.far: " + std::strerror(ENXIO) + "\n" +
                    kNothingChanged;
           }},
      // An existing output that a write in place could change but the commit's rename
      // could not replace is refused where it is first opened, as an unwritable one is.
      {.name = "output of another user in a sticky folder",
       .arrange =
           [](const Installation& i) {
             open_to_all(i.root());
             ::chmod(i.out_dir().c_str(), 01777);  // the outputs stay root's
           },
       .needs = Needs::kRootAndAnotherUser,
       .status = 1,
       .out_end = "Error opening new file c:\\tbbs\\files\\FGROUP01.FAR\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + i.out_dir() + "/FGROUP01.FAR: " + std::strerror(EPERM) + "\n" +
                    kNothingChanged;
           }},
      // A header folder the user may not read: its first header's open says why, where
      // the run would otherwise take every area for one without a header file. Run as
      // another user, so that the test itself can still read the folder.
      {.name = "header folder the user cannot read",
       .arrange =
           [](const Installation& i) {
             open_to_all(i.root());
             ::chmod((i.ra_dir() + "/filebase/hdr").c_str(), 0);
           },
       .needs = Needs::kRootAndAnotherUser,
       .status = 1,
       .out_end = "Error reading file D:\\RA\\filebase\\hdr\\fdb1.hdr\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + i.ra_dir() +
                    "/filebase/hdr/fdb1.hdr: " + std::strerror(EACCES) + "\n" + kNothingChanged;
           }},
      // A program running from an output keeps writers out of it while it runs, as a
      // holder on Windows does: the run waits for it at the commit, up to 5 seconds, and
      // names it in the same words; one that ends within the wait lets the run complete.
      running_output(20, 1),
      running_output(20, 1, true),
      running_output(2, 0),
      // Run as root, a replaced output keeps its owner and group.
      {.name = "output of another owner, the run as root",
       .arrange =
           [](const Installation& i) {
             ASSERT_EQ(::chown((i.out_dir() + "/2.dir").c_str(), 65534, 65534), 0);
           },
       .needs = Needs::kRoot,
       .status = 0,
       .out_end = summary(1000, 2, 4001),
       .completes = true,
       .then =
           [](const Installation& i) {
             struct stat st {};
             ASSERT_EQ(::stat((i.out_dir() + "/2.dir").c_str(), &st), 0);
             EXPECT_EQ(st.st_uid, 65534u);
             EXPECT_EQ(st.st_gid, 65534u);
           }},
      // A file mounted over an output.
      {.name = "output that is a mount point",
       .arrange =
           [](const Installation& i) {
             if (!mount_over_listing(i)) GTEST_SKIP() << "the tests may not mount";
           },
       .needs = Needs::kMount,
       .status = 1,
       .out_end = "Error opening new file c:\\tbbs\\files\\2.dir\n",
       .err =
           [](const Installation& i) {
             return "fbconvert: " + i.out_dir() + "/2.dir: " + std::strerror(EBUSY) + "\n" +
                    kNothingChanged;
           },
       .cleanup = unmount_listing},
      // A user at the limit of their processes: the commit is given none of the threads
      // that write the staged files to the disk, and writes them itself. (The limit binds
      // no root; bash spells it -u, dash -p. A sanitized build's leak check would want a
      // thread at the end.)
      {.name = "no thread to spare for the commit",
       .arrange = [](const Installation& i) { open_to_all(i.root()); },
       .needs = Needs::kAnotherUser,
       .shell = "ulimit -u 1 2>/dev/null || ulimit -p 1;"
                "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\";",
       .another_uid = testing_support::limited_user_id(),
       .natively = true,
       .status = 0,
       .out_end = summary(1000, 2, 4001),
       .completes = true},
  };
#endif
  return rows;
}

using OutputTest = GuaranteeTest<OutputCase>;
TEST_P(OutputTest, EndsAsItMust) {
  const OutputCase& row = GetParam();
  if (row.natively && testing_support::under_emulator()) {
    GTEST_SKIP() << "the emulator starts threads of its own, which the case takes from it";
  }
  check(
      {.arrange = row.arrange,
       .args = row.args,
       .shell = row.shell,
       .another_user = row.needs == Needs::kAnotherUser || row.needs == Needs::kRootAndAnotherUser,
       .another_uid = row.another_uid,
       .held = row.held,
       .held_sharing = row.held_sharing,
       .held_ms = row.held_ms,
       .status = row.status,
       .out_end = row.out_end,
       .err = row.err,
       .completes = row.completes,
       .then = row.then,
       .cleanup = row.cleanup});
}
FBCONVERT_CASES(OutputTest, output_cases());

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
  // Every signal that would end the run: an alarm, a user's signal or a CPU limit too.
  const int interrupts[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                            SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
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

#ifndef _WIN32  // Windows moves no folder that holds a file a process has open
// The output folder moved away while the run writes in it, and another folder (with the
// staged files of another run, or the sysop's files, under the run's staged names) put at
// its path: an interrupt removes the run's own staged files from the folder it made them
// in, wherever that is now, and leaves every file of the folder now at the path.
TEST_F(CommitTest, AnInterruptAfterTheFolderMovedRemovesOnlyTheRunsOwnFiles) {
  inst_.write_areas({testing_support::long_named_area()});
  for (int n = 1; n <= 1000; ++n) inst_.write_area_files(n, {entry("A.ZIP", n)}, &txt_);
  testing_support::RunningProgram program(FBCONVERT_BIN, {}, inst_.environment(), inst_.work_dir());
  ASSERT_TRUE(staged_area_100()) << "the run did not get to area 100";
  // Then it goes on until the pipe is full: it waits there once it stages no more.
  for (size_t staged = 0, now; (now = temporaries(inst_.out_dir()).size()) != staged;) {
    staged = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  const std::string moved = inst_.out_dir() + ".moved";
  fs::rename(inst_.out_dir(), moved);
  fs::create_directory(inst_.out_dir());
  std::map<std::string, std::string> others;  // under the names the run staged
  for (const std::string& path : temporaries(moved)) {
    const std::string other =
        testing_support::join(inst_.out_dir(), fs::path(path).filename().string());
    write_file(other, "another run's " + other);
    others[other] = "another run's " + other;
  }
  ASSERT_GE(others.size(), 3u);  // files.far, the group lists, the listings so far
  ASSERT_TRUE(program.send(SIGINT));
  ProgramResult r = program.finish();
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.err, "fbconvert: interrupted: no file was changed\n");
  EXPECT_EQ(snapshot(inst_.out_dir()), others);
  EXPECT_EQ(temporaries(moved), std::vector<std::string>{});
  fs::remove_all(inst_.out_dir());
  fs::rename(moved, inst_.out_dir());
}
#endif

// An interrupt after the renames, while the console waits for its reader (the report on
// standard output, many times what a pipe holds), is only noted: the write it came in
// goes on, and the run ends as a complete one.
TEST_F(CommitTest, AnInterruptAfterTheRenamesLetsTheConsoleFinish) {
  inst_.write_areas({testing_support::long_named_area()});
  for (int n = 1; n <= 1000; ++n) inst_.write_area_files(n, {entry("A.ZIP", n)}, &txt_);
  testing_support::RunningProgram program(FBCONVERT_BIN, {"-q", "--report", "-"},
                                          inst_.environment(), inst_.work_dir());
  // The report is written after the commit: once it has begun, the run waits at the
  // full pipe again.
  ASSERT_TRUE(program.read_until("fbconvert conversion report"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (!program.send(SIGINT)) GTEST_SKIP() << "no console to send Ctrl-C through";
  const ProgramResult r = program.finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "fbconvert: " + testing_support::join(inst_.ra_dir(), "files.ra") +
                       " has 1 area record: 999 areas past its end (2 to 1000) have header "
                       "files and are converted under the name, path, level, flags and groups "
                       "its last record left: add the areas in Remote Access, or leave their "
                       "header files out of the copy converted\n" +
                       kStaleListingHint +
                       "fbconvert: interrupted during the commit: the conversion was completed\n");
  EXPECT_GT(r.out.size(), 2u << 16) << "the report fits in the pipe: no write waited";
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

#ifndef _WIN32  // a held lock file cannot be removed on Windows
// The lock files removed while a run holds them (a sysop emptying the folders): a second
// run makes new ones, locks them and removes the first run's staged files as left by killed
// runs. The first finds at its commit that its lock is no longer the folder's, stops
// without committing what the second stages under the same names, and the second
// completes.
TEST_F(CommitTest, ARunWhoseLockFileWasRemovedStopsAtItsCommit) {
  inst_.write_areas({testing_support::long_named_area()});
  for (int n = 1; n <= 1000; ++n) inst_.write_area_files(n, {entry("A.ZIP", n)}, &txt_);
  const std::string lock = testing_support::join(inst_.out_dir(), ".fbconvert.lock");
  const std::string staged = inst_.out_dir() + "/.100.dir" + std::string(kTempSuffix);
  testing_support::RunningProgram first(FBCONVERT_BIN, {}, inst_.environment(), inst_.work_dir());
  ASSERT_TRUE(staged_area_100()) << "the first run did not get to area 100";
  // Known as the run knows its own: a file made again under the name may get the number.
  host::sys::FileId first_staged;
  ASSERT_FALSE(host::sys::identify_made_in(-1, staged.c_str(), first_staged));
  ASSERT_TRUE(fs::remove(lock));
  ASSERT_TRUE(fs::remove(testing_support::join(inst_.work_dir(), ".fbconvert.lock")));
  testing_support::RunningProgram second(FBCONVERT_BIN, {}, inst_.environment(), inst_.work_dir());
  // The second run's own staged file of area 100, where the first's was.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  host::sys::FileId now;
  while ((host::sys::identify_made_in(-1, staged.c_str(), now) || now == first_staged) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(now, first_staged) << "the second run did not get to area 100";
  ProgramResult r = first.finish();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with(kOutLocked)) << r.out.substr(r.out.size() - 200);
  EXPECT_EQ(r.err, "fbconvert: " + lock +
                       ": in use by another fbconvert run\n"
                       "fbconvert: no file was changed\n");
  r = second.finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with(summary(1000, 1000, 1000))) << r.err;
  EXPECT_EQ(temporaries(tmp_.path()), std::vector<std::string>{});
}
#endif

// A run that stops and cannot remove its staged files (their folder remounted read-only:
// the test build refuses each removal) names each, by its host path, after saying that no
// file was changed, which holds: the outputs are as they were. The next run removes them.
TEST_F(CommitTest, StagedFilesThatCannotBeRemovedAreNamed) {
  const std::string report = testing_support::join(inst_.work_dir(), "report.txt");
  write_file(report, "an earlier report\n");
  struct Way {
    std::string fail;  // FBCONVERT_TEST_FAIL, with the removals refused
    std::string out_of_memory;
    std::vector<std::string> args;
    std::string stopped;  // how standard error begins
  };
  const Way ways[] = {
      {"remove:*",
       "",
       {},
       "fbconvert: " + tmp_ / "d/RA/filebase/txt/fdb2.txt" + ": " + system_words(Failure::kNoFile) +
           "\n" + kNothingChanged},
      // Out of memory the report is not put in place: its staged file goes too.
      {"remove:*",
       "area:2",
       {"--report", "report.txt"},
       "fbconvert: out of memory\n" + std::string(kNothingChanged)},
  };
  const std::string reason = testing_support::seam_failure(host::seam::Call::kRemoveStaged).text();
  const std::string what = ": a staged file that could not be removed (" + reason + "): remove it";
  for (const Way& way : ways) {
    SCOPED_TRACE(way.out_of_memory);
    fs::remove(inst_.ra_dir() + "/filebase/txt/fdb2.txt");
    const auto before = snapshot(tmp_.path());
    auto env = inst_.environment();
    env[testing_support::kFailVariable] = way.fail;
    if (!way.out_of_memory.empty()) env[testing_support::kOutOfMemoryVariable] = way.out_of_memory;
    ProgramResult r = testing_support::run_program(FBCONVERT_BIN, way.args, env, inst_.work_dir());
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(r.err.starts_with(way.stopped)) << r.err;
    std::vector<std::string> named;
    const std::string rest = r.err.substr(way.stopped.size());
    ASSERT_TRUE(rest.ends_with(" with the next run once the folder can be written again\n"))
        << rest;
    for (size_t at = 0; at < rest.size();) {
      const size_t end = rest.find('\n', at);
      const std::string line = rest.substr(at, end - at);
      at = end + 1;
      if (line.ends_with(" with the next run once the folder can be written again")) continue;
      ASSERT_TRUE(line.starts_with("fbconvert: ") && line.ends_with(what)) << line;
      std::string path = line.substr(11, line.size() - 11 - what.size());
      if (!fs::path(path).is_absolute()) path = testing_support::join(inst_.work_dir(), path);
      named.push_back(fs::weakly_canonical(path).string());
    }
    std::vector<std::string> left;
    for (const std::string& path : temporaries(tmp_.path())) {
      if (!before.contains(path)) left.push_back(fs::weakly_canonical(path).string());
    }
    std::sort(named.begin(), named.end());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(named, left);
    EXPECT_GE(left.size(), 5u);  // the menu, the lists, files.far, allfiles.txt, 1.dir
    for (const auto& [path, bytes] : before) EXPECT_EQ(read_file(path), bytes) << path;

    write_file(inst_.ra_dir() + "/filebase/txt/fdb2.txt", txt_);
    EXPECT_EQ(run({"--report", "report.txt"}).status, 0);  // the next run removes them
    EXPECT_EQ(temporaries(tmp_.path()), std::vector<std::string>{});
  }
}

#ifndef _WIN32  // a held lock file cannot be removed on Windows
// The lock files removed while a run holds them, and then: nothing more (the run takes
// its locks again and completes); a second run that completes (it removed the first's
// staged files as a killed run's); a second run killed once it staged area 100's listing
// (its staged files stand where the first's were). The first must not commit what is not
// its own: it stops with the lock's message, before its commit or at the first staged
// file it finds taken, and what it staged goes.
TEST_F(CommitTest, ARunWhoseLockWasTakenOverMidRunCommitsNothingOfAnother) {
  inst_.write_areas({testing_support::long_named_area()});
  for (int n = 1; n <= 1000; ++n) inst_.write_area_files(n, {entry("A.ZIP", n)}, &txt_);
  const std::string staged = inst_.out_dir() + "/.100.dir" + std::string(kTempSuffix);
  enum class Second { kNone, kCompletes, kKilled };
  for (Second second : {Second::kNone, Second::kCompletes, Second::kKilled}) {
    SCOPED_TRACE(static_cast<int>(second));
    ASSERT_EQ(run().status, 0);  // the outputs of a run before
    testing_support::RunningProgram first(FBCONVERT_BIN, {}, inst_.environment(), inst_.work_dir());
    ASSERT_TRUE(staged_area_100()) << "the first run did not get to area 100";
    ASSERT_TRUE(fs::remove(testing_support::join(inst_.out_dir(), ".fbconvert.lock")));
    ASSERT_TRUE(fs::remove(testing_support::join(inst_.work_dir(), ".fbconvert.lock")));
    if (second == Second::kCompletes) {
      ProgramResult r = run({"-q"});
      EXPECT_EQ(r.status, 0) << r.err;
    } else if (second == Second::kKilled) {
      // Known as the run knows its own: a file made again under the name may get the number.
      host::sys::FileId first_staged;
      ASSERT_FALSE(host::sys::identify_made_in(-1, staged.c_str(), first_staged));
      testing_support::RunningProgram killed(FBCONVERT_BIN, {}, inst_.environment(),
                                             inst_.work_dir());
      // Its own staged file of area 100, where the first's was.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      host::sys::FileId now;
      while ((host::sys::identify_made_in(-1, staged.c_str(), now) || now == first_staged) &&
             std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_NE(now, first_staged) << "the second run did not get to area 100";
      ASSERT_TRUE(killed.send(SIGKILL));
      killed.finish();
    }
    const auto between = snapshot(tmp_.path());
    ProgramResult r = first.finish();
    if (second == Second::kNone) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out.ends_with(summary(1000, 1000, 1000)));
      EXPECT_EQ(temporaries(tmp_.path()), std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.out.ends_with("Another conversion ran in c:\\tbbs\\files while this one did, "
                        "so no file was changed.\n"))
        << r.out.substr(r.out.size() - 200);
    EXPECT_EQ(r.err, "fbconvert: " + testing_support::join(inst_.out_dir(), ".fbconvert.lock") +
                         ": removed while this run held it, and another fbconvert run removed or "
                         "replaced this run's files there\n"
                         "fbconvert: no file was changed\n");
    // What the second left is as it left it; the first's own staged files are gone.
    for (const auto& [path, bytes] : snapshot(tmp_.path())) {
      if (path.ends_with(kTempSuffix)) {
        EXPECT_EQ(between.count(path), 1u) << path << " was left by the first run";
      } else {
        EXPECT_EQ(between.at(path), bytes) << path << " changed";
      }
    }
    for (const std::string& path : temporaries(tmp_.path())) fs::remove(path);
  }
}
#endif

#ifndef _WIN32  // a held lock file cannot be removed on Windows
// The lock files removed while a run holds them, and a second run, stopped (SIGSTOP)
// once it has staged listings past where the first stands: the first, going on, finds
// the second's staged file where it would make its own, and stops with the lock's
// message, leaving it as it is; the second, let go on, completes.
TEST_F(CommitTest, ARunWhoseLockWasTakenLeavesTheOtherRunsStagedFilesBe) {
  inst_.write_areas({testing_support::long_named_area()});
  for (int n = 1; n <= 1000; ++n) inst_.write_area_files(n, {entry("A.ZIP", n)}, &txt_);
  testing_support::RunningProgram first(FBCONVERT_BIN, {}, inst_.environment(), inst_.work_dir());
  ASSERT_TRUE(staged_area_100()) << "the first run did not get to area 100";
  ASSERT_TRUE(fs::remove(testing_support::join(inst_.out_dir(), ".fbconvert.lock")));
  ASSERT_TRUE(fs::remove(testing_support::join(inst_.work_dir(), ".fbconvert.lock")));
  testing_support::RunningProgram second(FBCONVERT_BIN, {"-q"}, inst_.environment(),
                                         inst_.work_dir());
  const std::string far_on = inst_.out_dir() + "/.900.dir" + std::string(kTempSuffix);
  ASSERT_TRUE(testing_support::exists_within(far_on, std::chrono::seconds(20)))
      << "the second run did not get to area 900";
  ASSERT_TRUE(second.send(SIGSTOP));
  const auto staged = [&] {
    std::map<std::string, uint64_t> inodes;
    for (const std::string& path : temporaries(inst_.out_dir())) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0) inodes[path] = st.st_ino;
    }
    return inodes;
  };
  const auto seconds = staged();
  ProgramResult r = first.finish();
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with(kOutLocked)) << r.out.substr(r.out.size() - 200);
  EXPECT_EQ(r.err, "fbconvert: " + testing_support::join(inst_.out_dir(), ".fbconvert.lock") +
                       ": in use by another fbconvert run\n"
                       "fbconvert: no file was changed\n");
  // The first's own are left to the run that holds the lock.
  const auto after = staged();
  for (const auto& [path, inode] : seconds) {
    const auto now = after.find(path);
    ASSERT_TRUE(now != after.end()) << path << " was removed";
    EXPECT_EQ(now->second, inode) << path << " was replaced";
  }
  ASSERT_TRUE(second.send(SIGCONT));
  r = second.finish();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(temporaries(tmp_.path()), std::vector<std::string>{});
}
#endif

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

}  // namespace
