#include "host/console.h"

#include <cerrno>

#include "host/system_file.h"

namespace host {

bool Console::flush_ok(std::string& reason) {
  errno = 0;
  const bool written = std::fflush(out_) == 0 && !std::ferror(out_);
  if (written && output_closed_) {
    reason = SystemError::c_library(EBADF).text();
    return false;
  }
  if (written) return true;
  reason = system_file::last_stream_error().text();
  return false;
}

void Console::diagnose(std::string_view text) {
  flush();
  std::fputs("fbconvert: ", err_);
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

}  // namespace host
