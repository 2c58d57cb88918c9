/*
 * Gives tests a folder of their own and the means to fill, read and compare what is in it. A
 * TempDir creates a fresh folder when built and deletes it with its contents when destroyed, so
 * paths into it must not be used after that. The file helpers work on bytes, with as_text as the
 * separate step that evens out Windows line ends. The two tree readers leave out the lock file.
 */
#include "testing/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

TempDir::TempDir() : TempDir(std::string()) {}

TempDir::TempDir(const std::string& base_folder) {
  const std::filesystem::path base = base_folder.empty() ? std::filesystem::temp_directory_path()
                                                         : std::filesystem::path(base_folder);
#ifdef _WIN32
  // No mkdtemp: try random names until one is created afresh.
  static std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("fbconvert-" + std::to_string(random() % 1000000000));
    std::error_code ec;
    // create_directory returns false for a folder that already exists, so another's folder is
    // never taken over; the loop then tries a new name.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
#else
  std::string pattern = (base / "fbconvert-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
  // buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
#endif
}

std::string join(std::string_view base, std::string_view rel) {
  std::string out(base);
#ifdef _WIN32
  constexpr char kSeparator = '\\';
#else
  constexpr char kSeparator = '/';
#endif
  out += kSeparator;
  // On Windows "a/b" under C:\t becomes C:\t\a\b; base is left as given.
  for (char c : rel) out += c == '/' ? kSeparator : c;
  return out;
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that cannot be opened yields an empty string, just as an empty file does.
  content << in.rdbuf();
  return content.str();
}

std::string as_text(std::string bytes) {
#ifdef _WIN32
  std::string lines;
  lines.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Drops a CR only when an LF follows: "a\r\nb\rc" becomes "a\nb\rc". The size test comes first
    // so that a CR at the very end is kept without reading past it.
    if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') lines += bytes[i];
  }
  bytes = std::move(lines);
#endif
  return bytes;
}

std::string read_text_file(const std::string& path) { return as_text(read_file(path)); }

bool exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow a link, so a dangling one still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool exists_within(const std::string& path, std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!exists(path) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Looks once more, as the file may have appeared between the last look and the deadline.
  return exists(path);
}

bool is_lock_file(const std::filesystem::path& path) {
  return path.filename() == ".fbconvert.lock";
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && !is_lock_file(e.path())) {
      files[e.path().string()] = read_file(e.path().string());
    }
  }
  return files;
}

std::map<std::string, std::string> files_under(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && !is_lock_file(e.path())) {
      // Keys are relative to dir and use '/' on each system, such as "a/b.txt", so trees in
      // different folders can be compared; snapshot() keeps the full paths.
      files[std::filesystem::relative(e.path(), dir).generic_string()] =
          read_file(e.path().string());
    }
  }
  return files;
}

}  // namespace testing_support
