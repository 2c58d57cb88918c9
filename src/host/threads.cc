#include "host/threads.h"

#include <system_error>

#include "host/interrupts.h"
#include "host/seam.h"

namespace host {

size_t processor_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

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
