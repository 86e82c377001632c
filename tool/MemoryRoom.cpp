#include "MemoryRoom.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "CgroupFolder.h"
#include "World.h"

namespace skarveltool {

namespace {

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A cgroup file's one number; false for "max" (no limit), a file that is not there, or anything else.
bool ReadNumber(const std::string& path, uint64_t* value) {
  const std::optional<std::string> text = ReadText(path);
  if (!text || text->empty() || (*text)[0] < '0' || (*text)[0] > '9') {
    return false;
  }
  errno = 0;
  *value = std::strtoull(text->c_str(), nullptr, 10);
  return errno == 0;
}

// "Name:   123 kB" in /proc/meminfo, or "name 123" in a cgroup's memory.stat, in bytes.
std::optional<uint64_t> Field(const std::string& text, const std::string& name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key, unit;
    uint64_t value = 0;
    if (words >> key >> value && (key == name + ":" || key == name)) {
      return words >> unit && unit == "kB" ? value << 10 : value;
    }
  }
  return std::nullopt;
}

// A cgroup hierarchy's files: v2's single one, or v1's memory controller.
struct Hierarchy {
  bool v2;
  const char* limit;
  const char* usage;
  const char* inactiveFile;  // page cache the kernel takes back before it kills
};
constexpr Hierarchy kV2 = {true, "memory.max", "memory.current", "inactive_file"};
constexpr Hierarchy kV1 = {false, "memory.limit_in_bytes", "memory.usage_in_bytes", "total_inactive_file"};

// The least room under any limit from the process's cgroup up to the hierarchy's root; nullopt with no limit.
std::optional<uint64_t> CgroupRoom(const std::string& root, const Hierarchy& h) {
  const effecthost::CgroupFolder where = effecthost::FindCgroupFolder(root, h.v2, "memory");
  if (where.mount.empty()) {
    return std::nullopt;
  }
  std::optional<uint64_t> least;
  // The group's folder is the mount point and the group's path, each folder of it after a slash.
  for (std::string folder = where.folder;; folder.resize(folder.rfind('/'))) {
    uint64_t limit = 0;
    uint64_t usage = 0;
    if (ReadNumber(folder + "/" + h.limit, &limit) && ReadNumber(folder + "/" + h.usage, &usage)) {
      const std::optional<std::string> stat = ReadText(folder + "/memory.stat");
      const uint64_t reclaimable = stat ? Field(*stat, h.inactiveFile).value_or(0) : 0;
      const uint64_t used = usage > reclaimable ? usage - reclaimable : 0;
      const uint64_t room = limit > used ? limit - used : 0;
      least = least ? std::min(*least, room) : room;
    }
    if (folder.size() <= where.mount.size()) {
      break;
    }
  }
  return least;
}

}  // namespace

std::optional<MemoryRoom> AvailableMemoryUnder(const std::string& root) {
  const std::optional<std::string> meminfo = ReadText(root + "/proc/meminfo");
  const std::optional<uint64_t> available = meminfo ? Field(*meminfo, "MemAvailable") : std::nullopt;
  if (!available) {
    return std::nullopt;
  }
  MemoryRoom room;
  room.resident = *available;
  room.total = *available + Field(*meminfo, "SwapFree").value_or(0);
  for (const Hierarchy& h : {kV2, kV1}) {
    if (const std::optional<uint64_t> limited = CgroupRoom(root, h)) {
      room.resident = std::min(room.resident, *limited);
      room.total = std::min(room.total, *limited);
    }
  }
  return room;
}

std::optional<MemoryRoom> AvailableMemory() {
#if defined(__linux__)
  return AvailableMemoryUnder("");
#else
  // Windows commits memory when it is allocated, so an allocation that succeeds can be used.
  return std::nullopt;
#endif
}

size_t WorldsThatFit(size_t wanted, uint64_t worldBytes, uint64_t reserved, const std::optional<MemoryRoom>& room) {
  if (!room) {
    return wanted;
  }
  if (room->total < reserved + kMemoryHeadroom || room->total - reserved - kMemoryHeadroom < worldBytes) {
    return 0;
  }
  const uint64_t spare = room->resident > reserved + kMemoryHeadroom ? room->resident - reserved - kMemoryHeadroom : 0;
  const uint64_t fit = worldBytes == 0 ? wanted : spare / worldBytes;
  return static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(wanted, fit)));
}

uint64_t WorldBytes(long width, long height, bool deep) {
  using effecthost::World;
  const A_long pixelBytes = World::PixelBytes(deep ? effecthost::PixelDepth::k16 : effecthost::PixelDepth::k8);
  return static_cast<uint64_t>(width + World::kDefaultPadPixels) * static_cast<uint64_t>(pixelBytes) *
         static_cast<uint64_t>(height);
}

}  // namespace skarveltool
