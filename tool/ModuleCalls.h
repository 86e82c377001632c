// What every command does with the module it names: load it, and hold each host call to its result and to the
// host functions the module had no business calling.
#pragma once

#include <memory>
#include <string>

#include "Host.h"
#include "Module.h"

namespace skarveltool {

// The module at path, or the one beside the tool when path is empty; throws a FailedError naming the file.
std::unique_ptr<effecthost::Module> LoadModule(const std::string& path);

// Throws a FailedError when err is an error or the module called a refused host function: the host's own, and
// those that carry no effect reference; before there is a host (null), only those.
void CheckCall(PF_Err err, const std::string& what, const effecthost::Host* host);

}  // namespace skarveltool
