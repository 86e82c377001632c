#include "PeakMemory.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace skarvelbench {

ChildRun RunMeasured(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> owned;
  owned.push_back(program);
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  ChildRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return run;
  }
  run.started = true;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    return run;
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;  // Linux counts kilobytes
  return run;
}

MemoryFigure MeasurePeakMemory(int width, int height) {
  MemoryFigure figure;
  figure.frameBytes = static_cast<int64_t>(width) * height * 8;
  figure.why = "skarvel-host render is not built yet";
  return figure;
}

}  // namespace skarvelbench
