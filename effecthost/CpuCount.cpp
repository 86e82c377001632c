#include "CpuCount.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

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
  std::string line;
  if (FILE* file = std::fopen(path.c_str(), "re")) {
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, file) != nullptr) {
      line = buffer;
      if (!line.empty() && line.back() == '\n') {
        line.pop_back();
      }
    }
    std::fclose(file);
  }
  return line;
}

bool HasWord(const std::string& list, const char* word) {
  size_t start = 0;
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    if (list.compare(start, comma - start, word) == 0) {
      return true;
    }
    start = comma + 1;
  }
  return false;
}

// Where the process's group of one hierarchy is seen in this mount namespace: the hierarchy's mount point
// (cgroup2, or v1's mount holding the cpu controller) joined with the group's path below the mount's root. Empty
// when the hierarchy is not mounted or the group lies outside what the mount shows.
struct GroupFolder {
  std::string mount;
  std::string folder;
};

GroupFolder FindGroupFolder(bool v2) {
  // The process's group: "0::/path" for v2, "N:controllers:/path" with cpu among the controllers for v1.
  std::string group;
  bool found = false;
  if (FILE* file = std::fopen("/proc/self/cgroup", "re")) {
    char line[4096];
    while (!found && std::fgets(line, sizeof line, file) != nullptr) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') {
        text.pop_back();
      }
      const size_t first = text.find(':');
      const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
      if (second == std::string::npos) {
        continue;
      }
      const std::string controllers = text.substr(first + 1, second - first - 1);
      if (v2 ? text.compare(0, first, "0") == 0 && controllers.empty() : HasWord(controllers, "cpu")) {
        group = text.substr(second + 1);
        found = true;
      }
    }
    std::fclose(file);
  }
  if (!found) {
    return {};
  }
  // mountinfo: id parent major:minor root mount-point options [optional fields] - fstype source super-options
  GroupFolder result;
  if (FILE* file = std::fopen("/proc/self/mountinfo", "re")) {
    char line[4096];
    while (result.mount.empty() && std::fgets(line, sizeof line, file) != nullptr) {
      char root[1024];
      char mountPoint[1024];
      if (std::sscanf(line, "%*s %*s %*s %1023s %1023s", root, mountPoint) != 2) {
        continue;
      }
      const char* dash = std::strstr(line, " - ");
      if (dash == nullptr) {
        continue;
      }
      char fsType[64];
      char superOptions[1024];
      if (std::sscanf(dash + 3, "%63s %*s %1023s", fsType, superOptions) != 2) {
        continue;
      }
      const bool matches =
          v2 ? std::strcmp(fsType, "cgroup2") == 0 : std::strcmp(fsType, "cgroup") == 0 && HasWord(superOptions, "cpu");
      if (!matches) {
        continue;
      }
      const std::string rootPath(root);
      if (rootPath == "/") {
        result.folder = mountPoint + (group == "/" ? std::string() : group);
      } else if (group.compare(0, rootPath.size(), rootPath) == 0 &&
                 (group.size() == rootPath.size() || group[rootPath.size()] == '/')) {
        result.folder = mountPoint + group.substr(rootPath.size());
      } else {
        continue;
      }
      result.mount = mountPoint;
    }
    std::fclose(file);
  }
  return result;
}

// The fewest CPUs a quota grants on the way from the process's group up to the hierarchy's top; 0 for none.
int QuotaOnTheWayUp(bool v2) {
  const GroupFolder where = FindGroupFolder(v2);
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
