#include "host/interrupts.h"

#include <atomic>

#include "host/system.h"

namespace host {
namespace {

// Every tracked file of the process. Changed only while interrupts are held, so the
// handler never sees the list half changed; the calls that hold and release them keep
// the compiler from moving the changes past them.
TrackedFile* g_tracked = nullptr;

// Set with interrupts held, read by the handler: the run finishes from now on.
bool g_finishing = false;
// An interrupt came while finishing; set by the handler (on Windows on its own thread).
std::atomic<bool> g_noted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Handles an interrupt by the signal `signal`, with interrupts held.
bool on_interrupt(int signal) {
  if (g_finishing) {
    // The renames go on: the run finishes (after a Windows close event the system ends
    // the process once this returns).
    g_noted = true;
    return true;
  }
  TrackedFile::remove_every_tracked();
  sys::write_error_line_now("fbconvert: interrupted: no file was changed");
  sys::end_now(128 + signal);
}

}  // namespace

void remove_tracked_files_on_interrupt() { sys::handle_interrupts(on_interrupt); }

void finish_on_interrupt() { g_finishing = true; }

bool interrupted_while_finishing() { return g_noted; }

void ignore_write_signals() { sys::ignore_write_signals(); }

InterruptsHeld::InterruptsHeld() { sys::hold_interrupts(); }
InterruptsHeld::~InterruptsHeld() { sys::release_interrupts(); }

// Only a handler on a thread of its own can come in between the calls of this thread.
HeldWhileMade::HeldWhileMade() : held_(sys::kInterruptsOnTheirOwnThread) {
  if (held_) sys::hold_interrupts();
}
HeldWhileMade::~HeldWhileMade() {
  if (held_) sys::release_interrupts();
}

void TrackedFile::track(const char* path, int folder, const char* name, const sys::FileId& id) {
  InterruptsHeld held;
  untrack();
  path_ = path;
  folder_ = folder;
  name_ = name;
  id_ = id;
  twin_path_ = twin_ = nullptr;
  link();
}

void TrackedFile::track_second_name(const char* path, int folder, const char* name,
                                    const char* twin_path, const char* twin) {
  InterruptsHeld held;
  untrack();
  path_ = path;
  folder_ = folder;
  name_ = name;
  twin_path_ = twin_path;
  twin_ = twin;
  link();
}

void TrackedFile::link() {
  prev_ = nullptr;
  next_ = g_tracked;
  if (g_tracked != nullptr) g_tracked->prev_ = this;
  g_tracked = this;
  tracked_ = true;
}

void TrackedFile::untrack() {
  if (!tracked_) return;
  InterruptsHeld held;
  if (prev_ != nullptr) prev_->next_ = next_;
  if (next_ != nullptr) next_->prev_ = prev_;
  if (g_tracked == this) g_tracked = next_;
  prev_ = next_ = nullptr;
  tracked_ = false;
}

void TrackedFile::remove_every_tracked() {
  for (const TrackedFile* f = g_tracked; f != nullptr; f = f->next_) {
    if (f->twin_ != nullptr) {
      sys::remove_second_name(f->folder_, f->name_, f->path_, f->twin_, f->twin_path_);
    } else {
      sys::remove_own(f->folder_, f->name_, f->path_, f->id_);
    }
  }
}

}  // namespace host
