// Where the process's control group is seen in this mount namespace, for the limits its folders set (CPU quotas,
// memory limits) on the way up to the hierarchy's top, and the lines of the files that say so.
#pragma once

#include <string>
#include <vector>

namespace effecthost {

// The hierarchy's mount point (cgroup2, or v1's mount holding the controller) and the process's group folder below
// it: the mount point joined with the group's path below the mount's root. Both empty when the hierarchy is not
// mounted or the group lies outside what the mount shows. root stands for "/" (empty for the system itself): the
// files read are root/proc/self/cgroup and root/proc/self/mountinfo, and the paths returned begin with root.
struct CgroupFolder {
  std::string mount;
  std::string folder;
};
CgroupFolder FindCgroupFolder(const std::string& root, bool v2, const char* controller);

// Every line of a file, without their newlines; none when it cannot be read. Throws std::bad_alloc.
std::vector<std::string> FileLines(const std::string& path);

}  // namespace effecthost
