#include "platform/core/Cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace jx::test {
namespace {

// A process held to fewer processors (taskset, a container) counts those, not the machine's:
// the threads a join starts follow it.
TEST(Cores, CountsTheProcessorsThisProcessMayRunOn) {
  EXPECT_GE(platform::UsableCores(), 1);
  EXPECT_LE(platform::UsableCores(),
            static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int held = platform::UsableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(platform::UsableCores(), CPU_COUNT(&before));
}

}  // namespace
}  // namespace jx::test
