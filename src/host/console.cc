#include "host/console.h"

#ifdef _WIN32
#include <io.h>
#define FBCONVERT_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define FBCONVERT_ISATTY(f) isatty(fileno(f))
#endif

namespace host {

void Console::clear_screen() {
  if (!FBCONVERT_ISATTY(out_)) return;
  print("\x1b[2J\x1b[H");  // erase the display, cursor home
  flush();
}

void Console::diagnose(std::string_view text) {
  flush();
  std::fputs("fbconvert: ", err_);
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

}  // namespace host
