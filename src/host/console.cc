#include "host/console.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#define FBCONVERT_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define FBCONVERT_ISATTY(f) isatty(fileno(f))
#endif

namespace host {

void Console::clear_screen() {
  if (quiet_ || !FBCONVERT_ISATTY(out_)) return;
  print("\x1b[2J\x1b[H");  // erase the display, cursor home
  flush();
}

bool Console::flush_ok(std::string& reason) {
  errno = 0;
  if (std::fflush(out_) == 0 && !std::ferror(out_)) return true;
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
