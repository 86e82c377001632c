// The CPUs the process may use: quotas read as the kernel writes them, and the affinity mask obeyed.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>

#include "CpuCount.h"

namespace {

TEST(CpuCount, QuotaRoundsUpToWholeCpus) {
  struct Row {
    int64_t quota, period;
    int cpus;
  };
  const Row rows[] = {
      {-1, 100000, 0},      // v1's "no limit"
      {100000, 0, 0},       // no period: not a quota
      {200000, 100000, 2},  // two CPUs exactly
      {150000, 100000, 2},  // one and a half is two threads' worth
      {50000, 100000, 1},   // half a CPU still runs one thread
      {1000, 100000, 1},    // the smallest quota the kernel takes
      {0, 100000, 1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(effecthost::QuotaCpus(row.quota, row.period), row.cpus) << row.quota << " / " << row.period;
  }
}

TEST(CpuCount, CpuMaxTextAsTheKernelWritesIt) {
  struct Row {
    const char* text;
    int cpus;
  };
  const Row rows[] = {
      {"max 100000", 0}, {"400000 100000", 4}, {"250000 100000", 3}, {"", 0}, {"garbage", 0}, {"100000", 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(effecthost::CpuMaxCpus(row.text), row.cpus) << '"' << row.text << '"';
  }
}

TEST(CpuCount, FollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int granted = CPU_COUNT(&all);
  EXPECT_GE(effecthost::UsableCpuCount(), 1);
  EXPECT_LE(effecthost::UsableCpuCount(), granted);
  // The first one and the first two CPUs of the mask, then the mask as it was.
  int taken = 0;
  cpu_set_t some;
  CPU_ZERO(&some);
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      ++taken;
      ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
      EXPECT_EQ(effecthost::UsableCpuCount(), taken);
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
