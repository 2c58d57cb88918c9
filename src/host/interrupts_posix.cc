// Interrupts on POSIX systems: SIGINT, SIGTERM and SIGHUP, held back with the signal mask.

#include <signal.h>
#include <unistd.h>

#include "host/interrupts.h"

namespace host {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

bool g_handler_installed = false;
int g_holds = 0;    // InterruptsHeld objects alive
sigset_t g_unheld;  // the signal mask before the first of them

void remove_file(const char* path) { ::unlink(path); }

extern "C" void on_interrupt(int sig) {
  TrackedFile::for_each_tracked(remove_file);
  static constexpr char kMessage[] = "fbconvert: interrupted: no file was changed\n";
  ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  ::_exit(128 + sig);
}

}  // namespace

InterruptsHeld::InterruptsHeld() {
  if (g_holds++ > 0) return;
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kInterrupts) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &g_unheld);
}

InterruptsHeld::~InterruptsHeld() {
  if (--g_holds == 0) sigprocmask(SIG_SETMASK, &g_unheld, nullptr);
}

HeldWhileMade::HeldWhileMade() {}
HeldWhileMade::~HeldWhileMade() {}

void remove_tracked_files_on_interrupt() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (int sig : kInterrupts) sigaddset(&action.sa_mask, sig);
  for (int sig : kInterrupts) sigaction(sig, &action, nullptr);
  g_handler_installed = true;
}

void stop_removing_on_interrupt() {
  if (!g_handler_installed) return;
  for (int sig : kInterrupts) signal(sig, SIG_DFL);
  g_handler_installed = false;
}

void ignore_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace host
