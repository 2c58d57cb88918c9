#include "host/console.h"

#include <cerrno>

#include "host/system.h"

namespace host {

void Console::clear_screen() {
  if (quiet_) return;
  const sys::Screen screen = sys::screen_of(out_);
  screen_ = screen != sys::Screen::kNone ? Known::kYes : Known::kNo;
  switch (screen) {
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

bool Console::screen() { return sys::screen_of(out_) != sys::Screen::kNone; }

void Console::put(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() && !lost_) {
    lost_ = sys::last_stream_error();
  }
}

void Console::write_held() {
  if (held_.empty()) return;
  put(held_);
  held_.clear();
  // Written out at once, as the stream would write a block it filled: no more than a
  // block waits to be written at any time, for a reader of a pipe or at an interrupt.
  errno = 0;
  if (std::fflush(out_) != 0 && !lost_) lost_ = sys::last_stream_error();
}

void Console::print_through(std::string_view text) {
  write_held();
  if (text.size() < kBlock && !to_screen()) {
    held_.append(text);
  } else {
    put(text);
  }
}

bool Console::flush_ok(std::string& reason) {
  write_held();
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
