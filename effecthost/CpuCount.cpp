#include "CpuCount.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "CgroupFolder.h"

namespace effecthost {

int QuotaCpus(int64_t quota, int64_t period) noexcept {
  if (quota < 0 || period <= 0) {
    return 0;
  }
  const int64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
  return static_cast<int>(std::clamp<int64_t>(cpus, 1, INT_MAX));
}

int CpuMaxCpus(const char* text) noexcept {
  if (text == nullptr || std::strncmp(text, "max", 3) == 0) {
    return 0;
  }
  char* end = nullptr;
  const long long quota = std::strtoll(text, &end, 10);
  if (end == text || *end != ' ') {
    return 0;
  }
  const char* periodText = end + 1;
  const long long period = std::strtoll(periodText, &end, 10);
  if (end == periodText) {
    return 0;
  }
  return QuotaCpus(quota, period);
}

#if defined(__linux__)

namespace {

// The first line of a small file, without its newline; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
  const std::vector<std::string> lines = FileLines(path);
  return lines.empty() ? std::string() : lines.front();
}

// The fewest CPUs a quota grants on the way from the process's group up to the hierarchy's top; 0 for none.
int QuotaOnTheWayUp(bool v2) {
  const CgroupFolder where = FindCgroupFolder("", v2, "cpu");
  if (where.mount.empty()) {
    return 0;
  }
  int fewest = 0;
  std::string folder = where.folder;
  for (;;) {
    int cpus = 0;
    if (v2) {
      cpus = CpuMaxCpus(FirstLine(folder + "/cpu.max").c_str());
    } else {
      const std::string quota = FirstLine(folder + "/cpu.cfs_quota_us");
      const std::string period = FirstLine(folder + "/cpu.cfs_period_us");
      if (!quota.empty() && !period.empty()) {
        cpus = QuotaCpus(std::strtoll(quota.c_str(), nullptr, 10), std::strtoll(period.c_str(), nullptr, 10));
      }
    }
    if (cpus > 0 && (fewest == 0 || cpus < fewest)) {
      fewest = cpus;
    }
    if (folder.size() <= where.mount.size()) {
      return fewest;
    }
    folder.resize(folder.rfind('/'));
  }
}

int AffinityCpus() {
  // A mask sized for the machine's CPUs, grown while the kernel finds it too small.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<size_t>(cpus));
    if (set == nullptr) {
      return 0;
    }
    const size_t size = CPU_ALLOC_SIZE(static_cast<size_t>(cpus));
    CPU_ZERO_S(size, set);
    if (sched_getaffinity(0, size, set) == 0) {
      const int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      return count;
    }
    CPU_FREE(set);
    if (errno != EINVAL) {
      return 0;
    }
  }
  return 0;
}

}  // namespace

int UsableCpuCount() noexcept {
  int cpus = AffinityCpus();
  if (cpus <= 0) {
    cpus = static_cast<int>(std::thread::hardware_concurrency());
  }
  try {
    for (const bool v2 : {true, false}) {
      const int quota = QuotaOnTheWayUp(v2);
      if (quota > 0 && (cpus <= 0 || quota < cpus)) {
        cpus = quota;
      }
    }
  } catch (...) {
    // Without memory for the paths the affinity mask alone decides.
  }
  return std::max(cpus, 1);
}

#else

int UsableCpuCount() noexcept { return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1); }

#endif

}  // namespace effecthost
