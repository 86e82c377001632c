// How many threads a process of ours should run: the CPUs it may actually use, not the machine's.
#pragma once

#include <cstdint>

namespace effecthost {

// The CPUs this process may run on: its affinity mask, fewer where its cgroup's CPU quota (v2 cpu.max, or v1
// cfs_quota_us over cfs_period_us, the tightest on the way up from its own group) grants less. At least 1.
int UsableCpuCount() noexcept;

// The CPUs a quota of quota microseconds per period grants, rounded up (150 ms per 100 ms is 2); 0 for no limit:
// a negative quota (v1's -1) or a period that is not positive.
int QuotaCpus(int64_t quota, int64_t period) noexcept;

// The CPUs the text of a cgroup v2 cpu.max file ("max 100000", "150000 100000") grants; 0 for no limit or text
// that is not a quota.
int CpuMaxCpus(const char* text) noexcept;

}  // namespace effecthost
