#include "host/console.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "host/system_file.h"

namespace host {

#ifndef _WIN32  // console_win.cc clears a Windows console through the console API
void Console::clear_screen() {
  if (quiet_ || !isatty(fileno(out_))) return;
  print("\x1b[2J\x1b[H");  // erase the display, cursor home
  flush();
}
#endif

bool Console::flush_ok(std::string& reason) {
  errno = 0;
  if (std::fflush(out_) == 0 && !std::ferror(out_)) return true;
#ifdef _WIN32
  // The C runtime keeps the system's error of its failed write beside errno.
  if (_doserrno != 0) {
    reason = system_file::win::words(static_cast<unsigned long>(_doserrno));
    return false;
  }
#endif
  reason = std::strerror(errno != 0 ? errno : EIO);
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
