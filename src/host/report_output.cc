#include "host/report_output.h"

#include <cerrno>
#include <memory>

#include "host/system.h"

namespace host {
namespace {

constexpr size_t kBuffer = 64 * 1024;

}  // namespace

ReportOutput::~ReportOutput() {
  if (file_ != nullptr) std::fclose(file_);
}

bool ReportOutput::open(std::string_view name, bool check_only, std::string& reason) {
  name_.assign(name);
  held_ = name == "-";
  errno = 0;
  // A file named by the user is written as text, so its lines end as the host's do; the
  // temporary file is binary and takes the host's line ends when copied to the console.
  if (held_) {
    file_ = sys::temporary_file();
  } else {
    staged_.set_private(!check_only);
    Staging::Opened opened = staged_.open(name_, name_, false);
    switch (opened.outcome) {
      case Staging::Outcome::kStaged:
        file_ = sys::text_stream(opened.fd);
        if (file_ == nullptr) staged_.discard();
        break;
      case Staging::Outcome::kDirect: {
        // Opened as an output is: a named pipe without a reader fails at once instead of
        // holding the run, and its locks, until one comes.
        int fd = -1;
        if (SystemError error = sys::open(name_.c_str(), sys::Open::kCreate, fd)) {
          reason = error.text();
          return false;
        }
        file_ = sys::text_stream(fd);
        break;
      }
      case Staging::Outcome::kFailed:
        reason = opened.error.text();
        return false;
    }
  }
  if (file_ == nullptr) {
    reason = SystemError::c_library(errno != 0 ? errno : EIO).text();
    return false;
  }
  std::setvbuf(file_, nullptr, _IOFBF, kBuffer);
  return true;
}

void ReportOutput::fail(IoError::Kind kind, int error) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  staged_.discard();
  throw IoError(kind, name_, name_, SystemError::c_library(error != 0 ? error : EIO).text());
}

void ReportOutput::put(std::string_view text) {
  if (file_ == nullptr) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    fail(IoError::Kind::kWrite, errno);
  }
}

void ReportOutput::complete() {
  if (file_ == nullptr) return;
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_)) fail(IoError::Kind::kWrite, errno);
  if (held_) return;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) {
    const int error = errno;
    staged_.discard();
    throw IoError(IoError::Kind::kWrite, name_, name_, SystemError::c_library(error).text());
  }
}

Staging* ReportOutput::staged() {
  // A report still open failed on its way: its staged file goes.
  if (file_ != nullptr && !held_) {
    std::fclose(file_);
    file_ = nullptr;
    staged_.discard();
  }
  return &staged_;
}

void ReportOutput::put_in_place() { staged()->commit(); }

void ReportOutput::copy_to(Console& console) {
  copy_held([&console](std::string_view text) { console.print(text); });
}

void ReportOutput::copy_to(ReportOutput& out) {
  copy_held([&out](std::string_view text) { out.put(text); });
}

template <typename Put>
void ReportOutput::copy_held(Put put) {
  if (file_ == nullptr || !held_) return;
  errno = 0;
  if (std::fflush(file_) != 0) fail(IoError::Kind::kWrite, errno);
  std::rewind(file_);
  std::unique_ptr<char[]> chunk(new char[kBuffer]);
  size_t got;
  while ((got = std::fread(chunk.get(), 1, kBuffer, file_)) > 0) {
    put(std::string_view(chunk.get(), got));
  }
  errno = 0;
  if (std::ferror(file_)) fail(IoError::Kind::kRead, errno);
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace host
