// The memory the tool may still take before the system takes it back by force. On Linux an allocation succeeds
// whatever is left (overcommit), and the out-of-memory killer ends a process once touching its pages finds none, so
// the worlds of a render are counted against what is left before they are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace skarveltool {

struct MemoryRoom {
  uint64_t resident = 0;  // without swapping: MemAvailable, and under the limit of each cgroup the process is in
  uint64_t total = 0;     // with free swap as well (a cgroup's limit still holds)
};

// nullopt where the system does not say (not Linux, no /proc): there an allocation fails when it cannot be had.
std::optional<MemoryRoom> AvailableMemory();
// The same read with root standing for "/": root/proc/meminfo, root/proc/self/cgroup, root/proc/self/mountinfo and
// the cgroup folders they name under root.
std::optional<MemoryRoom> AvailableMemoryUnder(const std::string& root);

// Resident memory left free beside the worlds, for what the tool allocates besides them (encoders, zlib, the
// module's own) and for the system's page cache.
constexpr uint64_t kMemoryHeadroom = uint64_t{64} << 20;

// How many worlds of worldBytes each to keep at once, at most wanted, beside reserved bytes already allocated but
// not yet touched (and so not yet counted by the system): as many as fit in resident memory with the headroom to
// spare, and at least one; none when not even one fits in all the memory left with the headroom beside it, which a
// process that touches every page of its one world needs as much as one with several. Without a room, wanted.
size_t WorldsThatFit(size_t wanted, uint64_t worldBytes, uint64_t reserved, const std::optional<MemoryRoom>& room);

// The bytes of a world the host makes, padding included.
uint64_t WorldBytes(long width, long height, bool deep);

}  // namespace skarveltool
