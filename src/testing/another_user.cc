/*
 * Builds the command that starts a program as a user with fewer rights than root. When the tests
 * run as root, the program is copied to a folder others may enter and started there through
 * setpriv; otherwise its plain command is returned. another_user_command() relies on the setpriv
 * and the folder that why_no_other_user() looks for, so that is asked first.
 */
#include "testing/another_user.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "testing/program.h"
#include "testing/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace testing_support {

#ifdef _WIN32

std::optional<std::string> why_no_other_user() {
  return "Windows: the tests start no program as another user";
}

const std::string& folder_for_another_user() {
  static const std::string none;
  return none;
}

std::vector<std::string> another_user_command(const std::string& binary, int) {
  return program_command(binary);
}

#endif

// Each of the three ids differs from kAnotherUserId, so programs started with the default id do
// not count towards a limit set on one of these. A value other than "serial" gives 65531.
int limited_user_id() {
  const char* units = std::getenv("FBCONVERT_TEST_UNITS");
  if (units == nullptr) return 65533;
  return std::string_view(units) == "serial" ? 65532 : 65531;
}

#ifndef _WIN32

namespace {

constexpr char kSetpriv[] = "/usr/bin/setpriv";

// Returns whether others may pass through `folder` and every folder above it, and this
// process may make files in it.
bool others_may_enter(const std::filesystem::path& folder) {
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  // Needs an absolute path: the walk succeeds only at the root, which is its own parent, while a
  // relative path runs out into an empty one that stat() refuses.
  for (std::filesystem::path p = folder;; p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0) {
      return false;
    }
    if (p == p.parent_path()) return true;
  }
}

}  // namespace

const std::string& folder_for_another_user() {
  static const std::string found = [] {
    std::error_code ec;
    // Without a usable temporary folder the first candidate is an empty path; canonical() fails on
    // it and the next is tried.
    std::filesystem::path candidates[] = {std::filesystem::temp_directory_path(ec), "/tmp",
                                          "/var/tmp", "/dev/shm"};
    for (const std::filesystem::path& candidate : candidates) {
      // Links are resolved first, so that the folders walked are the real parents.
      std::filesystem::path real = std::filesystem::canonical(candidate, ec);
      if (!ec && others_may_enter(real)) return real.string();
    }
    return std::string();
  }();
  return found;
}

std::optional<std::string> why_no_other_user() {
  if (::geteuid() != 0) return std::nullopt;  // the tests are another user already
  if (::access(kSetpriv, X_OK) != 0) return std::string("root, and no setpriv to drop it");
  if (folder_for_another_user().empty()) {
    return std::string("no temporary folder that another user may enter");
  }
  return std::nullopt;
}

std::vector<std::string> another_user_command(const std::string& binary, int uid) {
  if (::geteuid() != 0) return program_command(binary);
  // One copy of each program per process, in a folder every user may enter.
  static std::map<std::string, std::string> copies;
  static const std::unique_ptr<TempDir> folder =
      std::make_unique<TempDir>(folder_for_another_user());
  auto found = copies.find(binary);
  if (found == copies.end()) {
    ::chmod(folder->path().c_str(), 0755);
    // The number gives each program a subfolder, "0/", "1/" and so on, so two binaries with the
    // same file name do not collide.
    const std::string copy = *folder / (std::to_string(copies.size()) + "/" +
                                        std::filesystem::path(binary).filename().string());
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    ::chmod(std::filesystem::path(copy).parent_path().c_str(), 0755);
    std::filesystem::copy_file(binary, copy);
    ::chmod(copy.c_str(), 0755);
    found = copies.emplace(binary, copy).first;
  }
  // Only the user id follows `uid`; the group is the same for all, and root's supplementary groups
  // are dropped so that they give no access.
  std::vector<std::string> words = {kSetpriv, "--reuid=" + std::to_string(uid),
                                    "--regid=" + std::to_string(kAnotherUserId), "--clear-groups"};
  for (std::string& word : program_command(found->second)) words.push_back(std::move(word));
  return words;
}

#endif

}  // namespace testing_support
