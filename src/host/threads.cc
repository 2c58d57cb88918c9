#include "host/threads.h"

#include <system_error>

#include "host/interrupts.h"
#include "host/seam.h"
#include "host/system.h"

namespace host {

size_t processor_threads() { return sys::processor_count(); }

std::vector<std::thread> start_threads(size_t n, const std::function<void()>& body) {
  std::vector<std::thread> threads;
  threads.reserve(n);
  // Started with interrupts held, the threads keep them held for good.
  InterruptsHeld held;
  for (size_t i = 0; i < n; ++i) {
    if (seam::before(seam::Call::kStartThread, "")) break;
    try {
      threads.emplace_back(body);
    } catch (const std::system_error&) {
      break;
    }
  }
  return threads;
}

}  // namespace host
