#include "Sequences.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <unistd.h>

#include "Host.h"
#include "PeakMemory.h"
#include "SequenceWriter.h"

namespace skarvelbench {

namespace {

namespace fs = std::filesystem;

struct Command {
  std::string key;  // "png/8" and so on
  bool deep;
  std::string ext;
  std::vector<double> seconds;
  std::vector<double> renderSeconds;  // the sum of --stats per run
  int64_t peakBytes = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The "render X ms" of each --stats line.
double RenderSeconds(const std::string& errors) {
  std::ifstream in(errors);
  double sum = 0.0;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(": render ");
    double ms = 0.0;
    if (at != std::string::npos && std::sscanf(line.c_str() + at, ": render %lf ms", &ms) == 1) {
      sum += ms / 1e3;
    }
  }
  return sum;
}

}  // namespace

MemoryFigure MeasureSequences(int width, int height, const SequenceRun& run, std::map<std::string, double>* medians) {
  const int inFlight =
      skarveltool::FramesInFlight(testhost::DefaultThreadCount(), run.frames, skarveltool::ImageFormat::kPng);
  MemoryFigure figure;
  figure.label = "peak memory of a 4K 16-bit PNG sequence / one frame";
  figure.limit = inFlight + 2;
  figure.frameBytes = static_cast<int64_t>(width) * height * 8;
  const std::string tool = ToolPath(&figure.why);
  if (tool.empty()) {
    return figure;
  }
  char dirTemplate[] = "/tmp/skarvel-bench-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    figure.why = "no temporary folder";
    return figure;
  }
  const fs::path dir = dirTemplate;
  std::vector<Command> commands = {
      {"png/8", false, "png", {}, {}}, {"pam/8", false, "pam", {}, {}},
      {"png/16", true, "png", {}, {}}, {"pam/16", true, "pam", {}, {}}};
  std::mt19937 order(12345);
  std::fprintf(stderr, "sequences: 4K, %d frames, %d frames in flight for PNG, %d runs each", run.frames, inFlight,
               run.repetitions);
  bool failed = false;
  for (int round = 0; round < run.repetitions && !failed; ++round) {
    std::shuffle(commands.begin(), commands.end(), order);
    for (Command& c : commands) {
      const fs::path out = dir / "seq";
      std::error_code ignored;
      fs::remove_all(out, ignored);
      fs::create_directory(out);
      // The slider animated from 0 to 200 in high quality, the host's final-render setting.
      const std::vector<std::string> args = {
          "render", "--pattern", c.deep ? "ramp" : "grid", "--size", std::to_string(width) + "x" + std::to_string(height),
          "--frames", "0-" + std::to_string(run.frames - 1), "--amount", "0@0", "--amount",
          "200@" + std::to_string(run.frames - 1), "--quality", "high", "--stats", "--out",
          (out / ("f_%04d." + c.ext)).string()};
      const std::string errors = (dir / "errors").string();
      const ChildRun child = RunMeasured(tool, args, (dir / "peak").string(), errors);
      if (child.exitCode != 0) {
        figure.why = "skarvel-host failed on the " + c.key + " sequence";
        failed = true;
        break;
      }
      c.seconds.push_back(child.seconds);
      c.renderSeconds.push_back(RenderSeconds(errors));
      c.peakBytes = std::max(c.peakBytes, child.peakBytes);
    }
    std::fputc('.', stderr);
  }
  std::fputc('\n', stderr);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (failed) {
    return figure;
  }
  for (const Command& c : commands) {
    (*medians)["sequence/" + c.key] = Median(c.seconds) * 1e3;
    if (c.ext == "pam") {
      (*medians)["sequence/render/" + std::string(c.deep ? "16" : "8")] = Median(c.renderSeconds) * 1e3;
    }
    if (c.key == "png/16") {
      figure.measured = c.peakBytes > 0;
      figure.peakBytes = c.peakBytes;
      figure.why = figure.measured ? "" : "no peak from GNU time";
    }
  }
  return figure;
}

}  // namespace skarvelbench
