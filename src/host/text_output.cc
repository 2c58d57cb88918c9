#include "host/text_output.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace host {

TextOutput::TextOutput(size_t buffer) : buffer_(new char[buffer]), capacity_(buffer) {}

TextOutput::~TextOutput() {
  if (file_ == nullptr) return;
  try {
    flush();
  } catch (const IoError&) {
    // Already on a failing way out; the first failure is the one reported.
  }
  std::fclose(file_);
}

bool TextOutput::open(const std::string& host_path, std::string_view dos_name, Mode mode,
                      std::string& reason) {
  if (file_ != nullptr) close();
  dos_name_.assign(dos_name);
  host_path_ = host_path;
  used_ = 0;
  errno = 0;
  // Binary mode: the CR LF line ends are made here, the same on every host.
  file_ = std::fopen(host_path.c_str(), mode == Mode::kCreate ? "wb" : "ab");
  if (file_ == nullptr) {
    reason = error_text(errno != 0 ? errno : EACCES);
    return false;
  }
  std::setvbuf(file_, nullptr, _IONBF, 0);  // our buffer is the only one
  return true;
}

void TextOutput::put_slow(std::string_view text) {
  while (!text.empty()) {
    if (used_ + 2 > capacity_) flush();
    size_t room = capacity_ - used_ - 1;  // keep one byte for the CR of a CR LF
    size_t chunk = text.size() < room ? text.size() : room;
    const char* lf = static_cast<const char*>(std::memchr(text.data(), '\n', chunk));
    size_t plain = lf != nullptr ? static_cast<size_t>(lf - text.data()) : chunk;
    std::memcpy(buffer_.get() + used_, text.data(), plain);
    used_ += plain;
    if (lf != nullptr) {
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
      ++plain;
    }
    text.remove_prefix(plain);
  }
}

void TextOutput::put_decimal(int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  put(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void TextOutput::flush() {
  if (used_ == 0) return;
  size_t used = used_;
  used_ = 0;  // whatever happens, these bytes are not written twice
  errno = 0;
  if (std::fwrite(buffer_.get(), 1, used, file_) != used) {
    throw IoError(IoError::Kind::kWrite, dos_name_, host_path_,
                  error_text(errno != 0 ? errno : EIO));
  }
}

void TextOutput::close() {
  if (file_ == nullptr) return;
  try {
    flush();
  } catch (...) {
    std::fclose(file_);
    file_ = nullptr;
    throw;
  }
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) {
    throw IoError(IoError::Kind::kWrite, dos_name_, host_path_,
                  error_text(errno != 0 ? errno : EIO));
  }
}

}  // namespace host
