// The subcommands of skarvel-host; each takes the arguments after its name and returns the exit status, throwing
// a ToolError for anything it refuses.
#pragma once

#include <string>
#include <vector>

namespace skarveltool {

int RunRender(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunCompare(const std::vector<std::string>& args);
// --version: the tool's version and the loaded module's name and version.
int RunVersion(const std::vector<std::string>& args);

extern const char* const kRenderHelp;
extern const char* const kInfoHelp;
extern const char* const kCompareHelp;
extern const char* const kVersionHelp;

}  // namespace skarveltool
