// Files written under temporary names beside their targets, on one list for the whole process so that an
// interrupted run can remove them. Each file is created, renamed and removed under the list's lock, so a name is
// on the list exactly while its file exists under it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <system_error>

namespace skarveltool {

// The hidden name beside target for one of its temporary files: "." + the target's name + ".TAG.tmp", TAG the tag in
// 16 hex digits. Where that would pass nameMax bytes (the folder's limit on a name), the target's name is cut, between
// UTF-8 characters, so that the whole is no longer than the target's own name and fits wherever that fits.
std::string TemporaryNameFor(const std::string& target, uint64_t tag, size_t nameMax);

uint64_t RandomTag();

// Creates a new file for writing under a temporary name beside target and lists it; the name goes to temporary.
// The file is created, never opened: a name already taken (by a file, or a link planted there) is passed over for
// one with the next tag. nullptr with errno set when no file can be created.
std::FILE* CreateTemporary(const std::string& target, std::string* temporary,
                           const std::function<uint64_t()>& tags = RandomTag);
// Renames the file onto target (removing it when that fails) and takes it off the list.
std::error_code CommitTemporary(const std::string& temporary, const std::string& target);
// Removes the file and takes it off the list.
void DiscardTemporary(const std::string& temporary);

// For the interruption's thread: removes every listed file and returns how many were committed, keeping the lock
// for good, so that no file is created or renamed after it (every later call above waits for the process to end).
long RemoveAllTemporariesForExit();

}  // namespace skarveltool
