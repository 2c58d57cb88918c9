#include "tbbs/entry_pipeline.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

namespace tbbs {
namespace {

#if defined(__linux__)
// The entries go to as many threads as the processors the run may use leave besides its
// own, whatever the machine has: a run confined to one converts them on its own thread.
TEST(EntryWorkTest, FollowsTheProcessorsTheRunMayUse) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0, second = -1;
  while (!CPU_ISSET(first, &all)) ++first;
  for (int cpu = first + 1; cpu < CPU_SETSIZE && second < 0; ++cpu) {
    if (CPU_ISSET(cpu, &all)) second = cpu;
  }
  const struct {
    int cpus;
    size_t workers;
  } cases[] = {{1, 0}, {2, 1}};
  for (const auto& c : cases) {
    if (c.cpus == 2 && second < 0) continue;  // a machine of one processor
    cpu_set_t some;
    CPU_ZERO(&some);
    CPU_SET(first, &some);
    if (c.cpus == 2) CPU_SET(second, &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    const EntryWork work = entry_work(-1);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(work.workers, c.workers) << c.cpus << " processors";
  }
}
#endif

}  // namespace
}  // namespace tbbs
