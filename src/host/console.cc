#include "host/console.h"

#include <cerrno>

#include "host/system.h"

namespace host {

void Console::clear_screen() {
  if (quiet_) return;
  switch (sys::screen_of(out_)) {
    case sys::Screen::kNone:
      return;
    case sys::Screen::kTerminal:
      print("\x1b[2J\x1b[H");  // erase the display, cursor home
      flush();
      return;
    case sys::Screen::kConsole:
      flush();
      sys::clear_console(out_);
      return;
  }
}

void Console::print(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() && !lost_) {
    lost_ = sys::last_stream_error();
  }
}

bool Console::flush_ok(std::string& reason) {
  errno = 0;
  const bool written = std::fflush(out_) == 0 && !std::ferror(out_);
  // The first failure says why: a later flush of a stream already failed has no reason.
  if (!written && lost_) {
    reason = lost_.text();
    return false;
  }
  if (written && output_closed_) {
    reason = SystemError::c_library(EBADF).text();
    return false;
  }
  if (written) return true;
  reason = sys::last_stream_error().text();
  return false;
}

void Console::diagnose(std::string_view text) {
  flush();
  std::fputs("fbconvert: ", err_);
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

ClosedStreams fill_closed_std_streams() {
  ClosedStreams closed;
  closed.input = sys::fill_when_closed(0);
  closed.output = sys::fill_when_closed(1);
  closed.error = sys::fill_when_closed(2);
  return closed;
}

HostSystem host_system() { return sys::kWindows ? HostSystem::kWindows : HostSystem::kPosix; }

}  // namespace host
