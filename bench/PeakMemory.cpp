#include "PeakMemory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

extern char** environ;

namespace skarvelbench {

constexpr const char* kTime = "/usr/bin/time";

// The peak comes from GNU time, which forks the program afresh: a child spawned from this process would carry this
// process's own peak (the benchmark's frames) in its accounting, since the kernel keeps the larger of the two.
ChildRun RunMeasured(const std::string& program, const std::vector<std::string>& args, const std::string& report,
                     const std::string& errors) {
  std::vector<std::string> owned = {kTime, "-f", "%M", "-o", report, program};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  ChildRun run;
  // Its progress lines would break into the benchmark's output; its errors still show.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!errors.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, kTime, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return run;
  }
  run.started = true;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) {
    return run;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (FILE* file = std::fopen(report.c_str(), "r")) {
    long long kilobytes = 0;
    if (std::fscanf(file, "%lld", &kilobytes) == 1) {
      run.peakBytes = kilobytes * 1024;
    }
    std::fclose(file);
  }
  return run;
}

namespace {

std::string ExecutableDir() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    return ".";
  }
  path[n] = '\0';
  const std::string full(path);
  return full.substr(0, full.rfind('/'));
}

}  // namespace

std::string MakeScratchFolder(std::string* why) {
  char dirTemplate[] = "/tmp/skarvel-bench-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    *why = "no temporary folder";
    return {};
  }
  return dirTemplate;
}

std::string ToolPath(std::string* why) {
  const std::string tool = ExecutableDir() + "/skarvel-host";
  if (access(tool.c_str(), X_OK) != 0) {
    *why = tool + " is not built";
    return "";
  }
  if (access(kTime, X_OK) != 0) {
    *why = std::string(kTime) + " is missing (scripts/setup-deps bench)";
    return "";
  }
  return tool;
}

// The input is written first (not measured); the measured run reads it, renders in high quality at slider 100 and
// writes the result, as a user's render from file to file.
MemoryFigure MeasurePeakMemory(int width, int height) {
  MemoryFigure figure;
  figure.label = "peak memory of skarvel-host render, 4K 16-bit / one frame";
  figure.limit = 2.5;
  figure.frameBytes = static_cast<int64_t>(width) * height * 8;
  const std::string tool = ToolPath(&figure.why);
  if (tool.empty()) {
    return figure;
  }
  const std::string dir = MakeScratchFolder(&figure.why);
  if (dir.empty()) {
    return figure;
  }
  const std::string input = dir + "/in.png";
  const std::string output = dir + "/out.png";
  const std::string report = dir + "/peak";
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const ChildRun made =
      RunMeasured(tool, {"render", "--pattern", "ramp", "--size", size, "--amount", "0", "--out", input}, report);
  if (made.exitCode != 0) {
    figure.why = "skarvel-host could not write the input frame";
  } else {
    const ChildRun run = RunMeasured(
        tool, {"render", "--in", input, "--depth", "16", "--quality", "high", "--amount", "100", "--out", output}, report);
    if (run.exitCode != 0 || run.peakBytes == 0) {
      figure.why = "skarvel-host render failed";
    } else {
      figure.measured = true;
      figure.peakBytes = run.peakBytes;
    }
  }
  std::remove(input.c_str());
  std::remove(output.c_str());
  std::remove(report.c_str());
  rmdir(dir.c_str());
  return figure;
}

}  // namespace skarvelbench
