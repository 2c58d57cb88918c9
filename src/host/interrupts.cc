#include "host/interrupts.h"

namespace host {
namespace {

// Every tracked file of the process. Changed only while interrupts are held, so the
// handler never sees the list half changed; the calls that hold and release them keep
// the compiler from moving the changes past them.
TrackedFile* g_tracked = nullptr;

}  // namespace

void TrackedFile::track(const char* path) {
  InterruptsHeld held;
  if (tracked_) untrack();
  path_ = path;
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

void TrackedFile::for_each_tracked(void (*remove)(const char* path)) {
  for (const TrackedFile* f = g_tracked; f != nullptr; f = f->next_) remove(f->path_);
}

}  // namespace host
