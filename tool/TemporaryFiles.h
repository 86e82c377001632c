// Files written under temporary names beside their targets, on one list for the whole process so that an
// interrupted run can remove them. Each file is created, renamed and removed under the list's lock, so a name is
// on the list exactly while its file exists under it.
#pragma once

#include <cstdio>
#include <string>
#include <system_error>

namespace skarveltool {

// Creates the file for writing and lists it; nullptr with errno set when it cannot be created.
std::FILE* CreateTemporary(const std::string& temporary);
// Renames the file onto target (removing it when that fails) and takes it off the list.
std::error_code CommitTemporary(const std::string& temporary, const std::string& target);
// Removes the file and takes it off the list.
void DiscardTemporary(const std::string& temporary);

// For the interruption's thread: removes every listed file and returns how many were committed, keeping the lock
// for good, so that no file is created or renamed after it (every later call above waits for the process to end).
long RemoveAllTemporariesForExit();

}  // namespace skarveltool
