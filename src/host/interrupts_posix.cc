// Interrupts on POSIX systems: SIGINT, SIGTERM, SIGHUP and SIGQUIT, held back with the
// signal mask.

#include <signal.h>
#include <unistd.h>

#include "host/interrupts.h"

namespace host {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

bool g_handled[sizeof kInterrupts / sizeof kInterrupts[0]] = {};  // not ignored at start
volatile sig_atomic_t g_noted = 0;  // an interrupt came while finishing
int g_holds = 0;                    // InterruptsHeld objects alive
sigset_t g_unheld;                  // the signal mask before the first of them

void remove_file(const char* path) { ::unlink(path); }

extern "C" void on_interrupt(int sig) {
  TrackedFile::for_each_tracked(remove_file);
  static constexpr char kMessage[] = "fbconvert: interrupted: no file was changed\n";
  ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  ::_exit(128 + sig);
}

extern "C" void on_interrupt_while_finishing(int) { g_noted = 1; }

// Makes `handler` handle every interrupt the process was not started ignoring.
void handle_with(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int sig : kInterrupts) sigaddset(&action.sa_mask, sig);
  for (size_t i = 0; i < sizeof kInterrupts / sizeof kInterrupts[0]; ++i) {
    if (g_handled[i]) sigaction(kInterrupts[i], &action, nullptr);
  }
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
  for (size_t i = 0; i < sizeof kInterrupts / sizeof kInterrupts[0]; ++i) {
    struct sigaction old {};
    sigaction(kInterrupts[i], nullptr, &old);
    g_handled[i] = old.sa_handler != SIG_IGN;
  }
  handle_with(on_interrupt);
}

void finish_on_interrupt() { handle_with(on_interrupt_while_finishing); }

bool interrupted_while_finishing() { return g_noted != 0; }

void ignore_broken_pipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace host
