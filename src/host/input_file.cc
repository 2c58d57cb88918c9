#include "host/input_file.h"

#include <cerrno>
#include <cstring>

namespace host {

std::string error_text(int error) { return std::strerror(error); }

InputFile::InputFile(size_t window) : window_(new unsigned char[window]), capacity_(window) {}

InputFile::~InputFile() { close(); }

bool InputFile::open(const std::string& host_path, std::string_view dos_name, std::string& reason) {
  close();
  dos_name_.assign(dos_name);
  host_path_ = host_path;
  errno = 0;
  file_ = std::fopen(host_path.c_str(), "rb");
  if (file_ == nullptr) {
    reason = error_text(errno != 0 ? errno : ENOENT);
    return false;
  }
  std::setvbuf(file_, nullptr, _IONBF, 0);  // the window is the only buffer
  window_start_ = 0;
  window_size_ = 0;
  pos_ = 0;
  file_pos_ = 0;
  at_eof_ = false;
  return true;
}

void InputFile::close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

size_t InputFile::fill() {
  if (pos_ != file_pos_) {
#ifdef _WIN32
    int rc = _fseeki64(file_, static_cast<long long>(pos_), SEEK_SET);
#else
    int rc = std::fseek(file_, static_cast<long>(pos_), SEEK_SET);
#endif
    if (rc != 0) throw IoError(IoError::Kind::kRead, dos_name_, host_path_, error_text(errno));
    file_pos_ = pos_;
  }
  std::clearerr(file_);
  size_t got = std::fread(window_.get(), 1, capacity_, file_);
  if (got < capacity_ && std::ferror(file_)) {
    throw IoError(IoError::Kind::kRead, dos_name_, host_path_, error_text(errno));
  }
  window_start_ = pos_;
  window_size_ = got;
  file_pos_ = pos_ + got;
  at_eof_ = got < capacity_;
  return got;
}

size_t InputFile::read(void* dst, size_t n) {
  auto* out = static_cast<unsigned char*>(dst);
  size_t done = 0;
  while (done < n) {
    size_t available;
    if (pos_ >= window_start_ && pos_ < window_start_ + window_size_) {
      available = static_cast<size_t>(window_start_ + window_size_ - pos_);
    } else if (at_eof_ && pos_ >= window_start_ + window_size_ && pos_ >= window_start_) {
      break;  // at or past the known end of the file
    } else {
      available = fill();
      if (available == 0) break;
    }
    size_t take = available < n - done ? available : n - done;
    std::memcpy(out + done, window_.get() + (pos_ - window_start_), take);
    done += take;
    pos_ += take;
  }
  return done;
}

}  // namespace host
