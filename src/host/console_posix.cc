// Clearing the screen of a POSIX terminal: the terminal's own escape sequence.

#include <unistd.h>

#include "host/console.h"

namespace host {

void Console::clear_screen() {
  if (quiet_ || !isatty(fileno(out_))) return;
  print("\x1b[2J\x1b[H");  // erase the display, cursor home
  flush();
}

}  // namespace host
