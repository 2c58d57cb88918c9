#ifndef FBCONVERT_HOST_THREADS_H_
#define FBCONVERT_HOST_THREADS_H_

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace host {

/// Returns how many threads of the processor this process may run at once (1 when it
/// cannot be told).
size_t processor_threads();

/// Starts up to `n` threads, each running `body`, with interrupts held, so that none of
/// them ever takes one: an interrupt goes to the thread that started them, which handles
/// it as a run with no other thread would. Returns the threads started, fewer where the
/// system gives no more (a limit on the user's processes), none at worst; the caller
/// joins them.
std::vector<std::thread> start_threads(size_t n, const std::function<void()>& body);

}  // namespace host

#endif  // FBCONVERT_HOST_THREADS_H_
