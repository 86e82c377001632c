// The peak resident memory of a child process, as the kernel accounts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Targets.h"

namespace skarvelbench {

struct ChildRun {
  bool started = false;
  int exitCode = -1;     // -1 when it did not exit normally
  int64_t peakBytes = 0;  // maximum resident set size, 0 when unknown
  double seconds = 0.0;   // wall time from start to exit
};

// Runs program with args under GNU time, which writes the peak to the file report; the program's standard output
// is discarded, its errors shown, or written to the file errors when one is named.
ChildRun RunMeasured(const std::string& program, const std::vector<std::string>& args, const std::string& report,
                     const std::string& errors = "");

// skarvel-host, built beside this program; empty when it is not.
std::string ToolPath(std::string* why);

// A new folder under /tmp for one measurement's files; empty, with why set, when none can be made.
std::string MakeScratchFolder(std::string* why);

// skarvel-host, built beside this program, rendering a width x height 16-bit frame from a file to a file.
MemoryFigure MeasurePeakMemory(int width, int height);

}  // namespace skarvelbench
