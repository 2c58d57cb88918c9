// Interrupts on Windows: the console's Ctrl-C, Ctrl-Break and close events reach a handler
// on a thread of its own, so the list is changed, and a commit made, under a lock that
// the handler takes too.

#include <windows.h>

#include <csignal>

#include "host/interrupts.h"

namespace host {
namespace {

bool g_handling = false;   // the handler removes the tracked files and ends the process
bool g_finishing = false;  // the handler notes the interrupt and lets the run finish
volatile LONG g_noted = 0;

CRITICAL_SECTION& interrupts_lock() {
  static CRITICAL_SECTION* lock = [] {
    static CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    return &section;
  }();
  return *lock;
}

void remove_file(const char* path) { DeleteFileA(path); }

BOOL WINAPI on_console_event(DWORD event) {
  int sig;
  switch (event) {
    case CTRL_C_EVENT:
      sig = SIGINT;
      break;
    case CTRL_BREAK_EVENT:
      sig = SIGBREAK;
      break;
    case CTRL_CLOSE_EVENT:
      sig = 1;  // as a hang-up ends a POSIX run
      break;
    default:
      return FALSE;
  }
  EnterCriticalSection(&interrupts_lock());  // waits for a list change or the renames
  if (g_finishing) {
    // The renames are done: the run finishes (after a close event the system ends the
    // process once this returns).
    InterlockedExchange(&g_noted, 1);
    LeaveCriticalSection(&interrupts_lock());
    return TRUE;
  }
  if (!g_handling) {
    LeaveCriticalSection(&interrupts_lock());
    return FALSE;  // not installed: the system ends the process as it would
  }
  TrackedFile::for_each_tracked(remove_file);
  static constexpr char kMessage[] = "fbconvert: interrupted: no file was changed\r\n";
  DWORD wrote;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kMessage, sizeof kMessage - 1, &wrote, nullptr);
  // At once: the main thread may hold a lock of the C runtime that an orderly exit takes.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + sig));
  return TRUE;
}

}  // namespace

// The lock may be taken again on the same thread.
InterruptsHeld::InterruptsHeld() { EnterCriticalSection(&interrupts_lock()); }
InterruptsHeld::~InterruptsHeld() { LeaveCriticalSection(&interrupts_lock()); }

HeldWhileMade::HeldWhileMade() { EnterCriticalSection(&interrupts_lock()); }
HeldWhileMade::~HeldWhileMade() { LeaveCriticalSection(&interrupts_lock()); }

void remove_tracked_files_on_interrupt() {
  {
    InterruptsHeld held;
    g_handling = true;
  }
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void finish_on_interrupt() { g_finishing = true; }  // called with interrupts held

bool interrupted_while_finishing() { return InterlockedCompareExchange(&g_noted, 0, 0) != 0; }

void ignore_broken_pipe() {}  // Windows has no such signal: the write fails with an error there

}  // namespace host
