#ifndef FBCONVERT_TESTING_TEMP_DIR_H_
#define FBCONVERT_TESTING_TEMP_DIR_H_

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace testing_support {

/// Returns `base` joined with the relative path `rel` (written with /), in the host's own
/// separators: backslashes on Windows.
std::string join(std::string_view base, std::string_view rel);

/// A fresh directory under the system's temporary directory, removed with its contents
/// when the object goes.
class TempDir {
 public:
  TempDir();
  /// A fresh directory under the existing folder `base` instead (when not empty).
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// Returns path() joined with the relative host path `rel`.
  std::string operator/(std::string_view rel) const { return join(path_, rel); }

 private:
  std::string path_;
};

/// Creates `path`'s parent directories and writes `bytes` to it.
void write_file(const std::string& path, std::string_view bytes);

/// Returns the content of `path`; empty when it cannot be read.
std::string read_file(const std::string& path);

/// Returns `bytes` as a reader in text mode sees them: each CR LF read as LF on Windows,
/// where text ends its lines so.
std::string as_text(std::string bytes);

/// Returns the content of the text file `path`, read as as_text() reads it; empty when it
/// cannot be read.
std::string read_text_file(const std::string& path);

/// Returns whether `path` exists.
bool exists(const std::string& path);

/// Waits until `path` exists, as another process makes it, for at most `limit`; returns
/// whether it does.
bool exists_within(const std::string& path, std::chrono::milliseconds limit);

/// Returns every regular file below `dir` (by its full path) with its content.
std::map<std::string, std::string> snapshot(const std::string& dir);

/// Returns whether `path` is the lock file a run leaves in each folder it writes into,
/// which snapshot() and files_under() leave out: it holds nothing, and stays by design.
bool is_lock_file(const std::filesystem::path& path);

/// Returns every regular file below `dir`, by its path relative to `dir` written with /,
/// with its content.
std::map<std::string, std::string> files_under(const std::string& dir);

}  // namespace testing_support

#endif  // FBCONVERT_TESTING_TEMP_DIR_H_
