// The memory left as the tool reads it, from small copies of /proc and of cgroup folders, and how many worlds a
// sequence keeps in flight in it.
#include <map>

#include "CgroupFolder.h"
#include "MemoryRoom.h"
#include "ToolTestSupport.h"

namespace {

using skarveltool::MemoryRoom;
using tooltest::ScratchDir;

// The 64-bit type carries into products such as 64 * 1024 * kMiB, which is 2^36 and would not fit
// in 32 bits.
constexpr uint64_t kMiB = uint64_t{1} << 20;

// MemTotal, MemFree and MemAvailable all differ, as do SwapTotal and SwapFree, so reading the
// wrong line gives a wrong figure in the rows below.
const char* const kMeminfo =
    "MemTotal:        8000000 kB\n"
    "MemFree:          500000 kB\n"
    "MemAvailable:    2048000 kB\n"
    "SwapTotal:       1024000 kB\n"
    "SwapFree:         512000 kB\n";
// The kB of meminfo are units of 1024 bytes: 2048000 kB is 2000 MiB. A cgroup limit must leave
// less than this to change the resident figure.
constexpr uint64_t kAvailable = 2048000 * uint64_t{1024};
// Adds SwapFree, not SwapTotal: 2560000 kB, or 2500 MiB.
constexpr uint64_t kWithSwap = (2048000 + 512000) * uint64_t{1024};

// The second line has an optional field, shared:1, before the dash and the first has none, so the
// file system type can't be found by counting fields from the left.
const char* const kMountsV2 =
    "24 1 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n"
    "25 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
// Both v1 mounts have the type cgroup; the controller is told by the options at the end of the
// line.
const char* const kMountsV1 =
    "30 25 0:26 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
    "31 25 0:27 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
    "32 25 0:28 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
// A container's view: the cgroup it was started in is the mount's root.
const char* const kMountsContainer = "40 30 0:30 /job/7 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";

// Each row's room is the smaller of what meminfo gives and what a cgroup leaves, which is its
// limit less its usage, with inactive file cache counted as free. A limit caps resident and total
// alike, so swap adds nothing once the cgroup is the tighter bound.
TEST(MemoryRoom, IsMemAvailableUnderTheTightestCgroupLimitLessItsReclaimableCache) {
  struct Row {
    const char* name;
    std::map<std::string, std::string> files;  // below the root
    // Empty where meminfo is missing: the room is then unknown, which differs from a room of zero.
    std::optional<MemoryRoom> expected;
  };
  const std::string v2 = "sys/fs/cgroup/user.slice/app.scope/";
  const std::string v1 = "sys/fs/cgroup/memory/jobs/one/";
  // With cache: 1024 - (600 - 200) = 624 MiB. With a parent: the group leaves 1024 - 100 = 924 MiB
  // but its parent 900 - 800 = 100 MiB, so 100 holds. One MiB over the limit gives 0 and must not
  // wrap round in unsigned arithmetic. In v1 the cache is total_inactive_file, not the 7 of
  // inactive_file: 512 - (300 - 100) = 312 MiB.
  const Row rows[] = {
      {"no cgroup file", {{"proc/meminfo", kMeminfo}}, MemoryRoom{kAvailable, kWithSwap}},
      {"v2 without a limit",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", kMountsV2},
        {v2 + "memory.max", "max\n"},
        {v2 + "memory.current", "123456789\n"}},
       MemoryRoom{kAvailable, kWithSwap}},
      {"v2 limit of 1 GiB, 600 MiB used of which 200 MiB inactive cache",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", kMountsV2},
        {v2 + "memory.max", std::to_string(1024 * kMiB) + "\n"},
        {v2 + "memory.current", std::to_string(600 * kMiB) + "\n"},
        {v2 + "memory.stat", "anon 400\nfile 200\ninactive_file " + std::to_string(200 * kMiB) + "\n"}},
       MemoryRoom{624 * kMiB, 624 * kMiB}},
      {"v2 limit of a parent is the tighter",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", kMountsV2},
        {v2 + "memory.max", std::to_string(1024 * kMiB) + "\n"},
        {v2 + "memory.current", std::to_string(100 * kMiB) + "\n"},
        {"sys/fs/cgroup/user.slice/memory.max", std::to_string(900 * kMiB) + "\n"},
        {"sys/fs/cgroup/user.slice/memory.current", std::to_string(800 * kMiB) + "\n"}},
       MemoryRoom{100 * kMiB, 100 * kMiB}},
      {"v2 over its limit has no room",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", kMountsV2},
        {v2 + "memory.max", std::to_string(100 * kMiB) + "\n"},
        {v2 + "memory.current", std::to_string(101 * kMiB) + "\n"}},
       MemoryRoom{0, 0}},
      {"a limit wider than the system leaves MemAvailable",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"proc/self/mountinfo", kMountsV2},
        {v2 + "memory.max", std::to_string(64 * 1024 * kMiB) + "\n"},
        {v2 + "memory.current", "0\n"}},
       MemoryRoom{kAvailable, kWithSwap}},
      {"container whose cgroup is the mount's root",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "0::/job/7\n"},
        {"proc/self/mountinfo", kMountsContainer},
        {"sys/fs/cgroup/memory.max", std::to_string(300 * kMiB) + "\n"},
        {"sys/fs/cgroup/memory.current", std::to_string(44 * kMiB) + "\n"}},
       MemoryRoom{256 * kMiB, 256 * kMiB}},
      {"v1 memory controller beside an empty v2",
       {{"proc/meminfo", kMeminfo},
        {"proc/self/cgroup", "5:cpu,cpuacct:/jobs/one\n4:memory:/jobs/one\n0::/jobs/one\n"},
        {"proc/self/mountinfo", kMountsV1},
        {v1 + "memory.limit_in_bytes", std::to_string(512 * kMiB) + "\n"},
        {v1 + "memory.usage_in_bytes", std::to_string(300 * kMiB) + "\n"},
        {v1 + "memory.stat", "cache 1\ninactive_file 7\ntotal_inactive_file " + std::to_string(100 * kMiB) + "\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", std::to_string(4000 * kMiB) + "\n"}},
       MemoryRoom{312 * kMiB, 312 * kMiB}},
      {"no /proc/meminfo", {{"proc/self/cgroup", "0::/\n"}}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Made anew for each row, so that a limit file from one row can't tighten the next.
    ScratchDir root;
    for (const auto& [name, text] : row.files) {
      // The names are nested paths, so their folders must exist before the write. Folders already
      // there, such as proc/self for its second file, are no error.
      std::filesystem::create_directories(std::filesystem::path(root / name).parent_path());
      tooltest::WriteBytes(root / name, text);
    }
    const std::optional<MemoryRoom> room = skarveltool::AvailableMemoryUnder(root.path().string());
    // Fatal on a mismatch, because the checks below dereference row.expected whenever room has a
    // value.
    ASSERT_EQ(room.has_value(), row.expected.has_value());
    if (room) {
      EXPECT_EQ(room->resident, row.expected->resident);
      EXPECT_EQ(room->total, row.expected->total);
    }
  }
}

// Several worlds are counted by resident memory, after the reserved bytes and the headroom are
// taken off. A single world is still allowed when only the total, swap included, holds it with
// both of those. The result never exceeds the number wanted, and 0 means that not even one may be
// made.
TEST(MemoryRoom, WorldsInFlightAreThoseThatFitAtLeastOneAndNoneWhenOneDoesNot) {
  const uint64_t world = 100 * kMiB;
  // Taken from the tool, so the boundary rows move with it. The swap row, with a total of two
  // worlds, expects 1 and so needs a headroom no larger than one world, 100 MiB.
  const uint64_t headroom = skarveltool::kMemoryHeadroom;
  struct Row {
    const char* name;
    size_t wanted;
    uint64_t reserved;
    // Without a value nothing limits the count, and the wanted number comes back as it is.
    std::optional<MemoryRoom> room;
    size_t expected;
  };
  // Boundaries are tried one byte apart: 3 worlds and the headroom give 3, and one resident byte
  // less gives 2. A reserved input of one world's size leaves 2 of the 3. For a single world the
  // total decides in the same way: one byte below world + headroom gives 0.
  const Row rows[] = {
      {"the system does not say", 17, 0, std::nullopt, 17},
      {"plenty", 17, 0, MemoryRoom{100 * world, 100 * world}, 17},
      {"three fit beside the headroom", 17, 0, MemoryRoom{3 * world + headroom, 3 * world + headroom}, 3},
      {"just short of three", 17, 0, MemoryRoom{3 * world + headroom - 1, 3 * world + headroom}, 2},
      {"the reserved input takes one's place", 17, world, MemoryRoom{3 * world + headroom, 3 * world + headroom}, 2},
      {"one fits with the headroom, not resident", 17, 0, MemoryRoom{world, world + headroom}, 1},
      {"one fits only without the headroom", 17, 0, MemoryRoom{world + headroom - 1, world + headroom - 1}, 0},
      {"one fits only in swap", 17, 0, MemoryRoom{world / 2, 2 * world}, 1},
      {"not even one", 17, 0, MemoryRoom{world - 1, world - 1}, 0},
      {"not one beside the reserved input", 1, world, MemoryRoom{2 * world + headroom - 1, 2 * world + headroom - 1}, 0},
      {"one beside the reserved input", 1, world, MemoryRoom{2 * world + headroom, 2 * world + headroom}, 1},
      {"no room at all", 4, 0, MemoryRoom{0, 0}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(skarveltool::WorldsThatFit(row.wanted, world, row.reserved, row.room), row.expected);
  }
}

// WorldBytes works from the size and depth alone, so it is held against the buffer of a world
// really made. A change to the host's row layout has to be followed there, or the count of worlds
// that fit goes wrong.
TEST(MemoryRoom, WorldBytesAreTheBytesOfTheWorldTheHostMakes) {
  struct Row {
    long width;
    long height;
    bool deep;
  };
  // Odd widths bring out any padding at the end of a row, and 5x3 in both depths shows the effect
  // of depth alone.
  const Row rows[] = {{1, 1, false}, {5, 3, false}, {5, 3, true}, {640, 2, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + (row.deep ? " deep" : ""));
    const effecthost::World world(static_cast<A_long>(row.width), static_cast<A_long>(row.height), row.deep);
    EXPECT_EQ(skarveltool::WorldBytes(row.width, row.height, row.deep), world.bytes().size());
  }
}

// The mount's root is taken off the front of the group's path and the rest is put after the mount
// point: /job/7/task under the root /job/7 becomes /sys/fs/cgroup/task. The match goes by whole
// path parts, so /job/77 is not below /job/7 and nothing is found.
TEST(MemoryRoom, CgroupFolderIsTheMountPointAndTheGroupBelowTheMountsRoot) {
  struct Row {
    const char* name;
    const char* cgroup;
    const char* mounts;
    bool v2;
    // Empty for v2, whose single hierarchy names no controller.
    const char* controller;
    const char* mount;  // below the root; empty for none
    const char* folder;
  };
  const Row rows[] = {
      {"v2 mounted at its root", "0::/user.slice/app.scope\n", kMountsV2, true, "", "/sys/fs/cgroup",
       "/sys/fs/cgroup/user.slice/app.scope"},
      {"v2 in the root group", "0::/\n", kMountsV2, true, "", "/sys/fs/cgroup", "/sys/fs/cgroup"},
      {"a container's own group", "0::/job/7\n", kMountsContainer, true, "", "/sys/fs/cgroup", "/sys/fs/cgroup"},
      {"a group below a container's", "0::/job/7/task\n", kMountsContainer, true, "", "/sys/fs/cgroup",
       "/sys/fs/cgroup/task"},
      {"a group beside the mount's root, its name longer", "0::/job/77\n", kMountsContainer, true, "", "", ""},
      {"v1's memory controller", "5:cpu,cpuacct:/jobs/one\n4:memory:/jobs/two\n", kMountsV1, false, "memory",
       "/sys/fs/cgroup/memory", "/sys/fs/cgroup/memory/jobs/two"},
      {"v1's cpu controller among others", "5:cpu,cpuacct:/jobs/one\n4:memory:/jobs/two\n", kMountsV1, false, "cpu",
       "/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu/jobs/one"},
      {"v1 without the controller", "4:memory:/jobs/two\n", kMountsV1, false, "cpu", "", ""},
      {"v2 not mounted", "0::/user.slice\n", "25 1 8:1 / / rw - ext4 /dev/sda1 rw\n", true, "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir root;
    std::filesystem::create_directories(root.path() / "proc/self");
    tooltest::WriteBytes(root / "proc/self/cgroup", row.cgroup);
    tooltest::WriteBytes(root / "proc/self/mountinfo", row.mounts);
    const effecthost::CgroupFolder found = effecthost::FindCgroupFolder(root.path().string(), row.v2, row.controller);
    // A found path includes the scratch root, but nothing found must be an empty string, not the
    // bare root.
    const std::string prefix = *row.mount == '\0' ? "" : root.path().string();
    EXPECT_EQ(found.mount, prefix + row.mount);
    EXPECT_EQ(found.folder, prefix + row.folder);
  }
}

}  // namespace
