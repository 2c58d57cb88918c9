// Clearing the screen of a Windows console. Standard output may be a file, a pipe or NUL
// (for which the C runtime's isatty is true): only a handle the console API accepts is a
// console, and its screen is cleared through that API, so no byte goes to the output.

#include <windows.h>

#include <io.h>

#include "host/console.h"

namespace host {

void Console::clear_screen() {
  if (quiet_) return;
  HANDLE screen = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out_)));
  DWORD mode;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleMode(screen, &mode) || !GetConsoleScreenBufferInfo(screen, &info)) return;
  flush();
  const COORD home = {0, 0};
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done;
  FillConsoleOutputCharacterA(screen, ' ', cells, home, &done);
  FillConsoleOutputAttribute(screen, info.wAttributes, cells, home, &done);
  SetConsoleCursorPosition(screen, home);
}

}  // namespace host
