// The one kind of failure the tool reports: a line for standard error and the exit status that goes with it.
#pragma once

#include <stdexcept>
#include <string>

namespace skarveltool {

enum ExitCode : int {
  kExitOk = 0,
  kExitDiffer = 1,  // compare: the images differ beyond the tolerance
  kExitUsage = 2,   // an option or value the tool does not accept
  kExitFailed = 3,  // a file that cannot be read or written, a module that does not load, an error from the module
};

class ToolError : public std::runtime_error {
 public:
  ToolError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

inline ToolError UsageError(const std::string& message) { return ToolError(kExitUsage, message); }
inline ToolError FailedError(const std::string& message) { return ToolError(kExitFailed, message); }

// What a world that cannot be allocated is called in the one line that says so.
inline std::string WorldDescription(const char* what, long width, long height, bool deep) {
  return "cannot allocate " + std::string(what) + " of " + std::to_string(width) + "x" + std::to_string(height) +
         (deep ? " 16-bit" : " 8-bit") + " pixels";
}

}  // namespace skarveltool
