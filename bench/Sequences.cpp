#include "Sequences.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Host.h"
#include "PeakMemory.h"
#include "PngEncode.h"
#include "SequenceWriter.h"

namespace skarvelbench {

namespace {

namespace fs = std::filesystem;

struct Command {
  std::string key;  // "png/8" and so on
  bool deep;
  std::string ext;
  int frames;
  std::vector<double> seconds;
  std::vector<double> renderSeconds;  // the sum of --stats per run
  int64_t peakBytes = 0;
  bool ffmpeg = false;   // ffmpeg's PNG encoder on the PAM frames of the same sequence, rather than skarvel-host
  int64_t fileBytes = 0;  // the files the last run wrote
};

// Writes what the system still holds for the folder's file system to its disk, untimed, so that no run starts
// behind another's gigabytes (or other programs') and is held back by the kernel's writeback of them.
void SettleWrites(const fs::path& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
}

// What the files of a folder hold, together.
int64_t FolderBytes(const fs::path& dir) {
  int64_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    bytes += static_cast<int64_t>(entry.file_size());
  }
  return bytes;
}

// The sequence as skarvel-host renders it: the slider animated from 0 to 200 in high quality, the host's
// final-render setting.
std::vector<std::string> RenderArgs(int width, int height, bool deep, int frames, int sequenceFrames,
                                    const std::string& out) {
  return {"render", "--pattern", deep ? "ramp" : "grid", "--size", std::to_string(width) + "x" + std::to_string(height),
          "--frames", "0-" + std::to_string(frames - 1), "--amount", "0@0", "--amount",
          "200@" + std::to_string(sequenceFrames - 1), "--quality", "high", "--stats", "--out", out};
}

// The "render X ms" of each --stats line.
double RenderSeconds(const std::string& errors) {
  std::ifstream in(errors);
  double sum = 0.0;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(": render ");
    double ms = 0.0;
    // Lines without the marker or a number after it add nothing; ": render 12.5 ms" adds 0.0125 s.
    if (at != std::string::npos && std::sscanf(line.c_str() + at, ": render %lf ms", &ms) == 1) {
      sum += ms / 1e3;
    }
  }
  return sum;
}

}  // namespace

MemoryFigure MeasureSequences(int width, int height, const SequenceRun& run, std::map<std::string, double>* medians) {
#if defined(SKARVEL_HAVE_PNG)
  const bool inPieces = skarveltool::PngInPieces(width, height, true, skarveltool::WriteSettings{});
#else
  const bool inPieces = false;
#endif
  const int inFlight = skarveltool::FramesInFlight(effecthost::DefaultThreadCount(), run.frames,
                                                   skarveltool::ImageFormat::kPng, inPieces);
  MemoryFigure figure;
  figure.label = "peak memory of a 4K 16-bit PNG sequence / one frame";
  figure.limit = inFlight + 2;
  figure.frameBytes = static_cast<int64_t>(width) * height * 8;
  const std::string tool = ToolPath(&figure.why);
  if (tool.empty()) {
    return figure;
  }
  const std::string scratch = MakeScratchFolder(&figure.why);
  if (scratch.empty()) {
    return figure;
  }
  const fs::path dir = scratch;
  // The PAM commands also run for their first frame alone: the difference is what the other frames cost once the
  // sequence flows, without the input's load, the program's start and exit and most of the worlds' making. (A
  // longer run would say the same but for the kernel's writeback, which starts past a few GB written.)
  std::vector<Command> commands = {{"png/8", false, "png", run.frames, {}, {}},
                                   {"pam/8", false, "pam", run.frames, {}, {}},
                                   {"png/16", true, "png", run.frames, {}, {}},
                                   {"pam/16", true, "pam", run.frames, {}, {}},
                                   {"pam-first/8", false, "pam", 1, {}, {}},
                                   {"pam-first/16", true, "pam", 1, {}, {}},
                                   {"ffmpeg-png/8", false, "png", run.frames, {}, {}, 0, true},
                                   {"ffmpeg-png/16", true, "png", run.frames, {}, {}, 0, true}};
  // What a user would run instead of our PNG sequence: the PAM sequence, made here once, through ffmpeg's PNG
  // encoder as it comes, timed alone.
  for (const bool deep : {false, true}) {
    const fs::path frames = dir / (deep ? "pam-16" : "pam-8");
    fs::create_directory(frames);
    const ChildRun child = RunMeasured(tool, RenderArgs(width, height, deep, run.frames, run.frames,
                                                        (frames / "f_%04d.pam").string()),
                                       (dir / "peak").string(), (dir / "errors").string());
    if (child.exitCode != 0) {
      figure.why = "skarvel-host failed on the PAM frames for ffmpeg";
      std::error_code ignored;
      fs::remove_all(dir, ignored);
      return figure;
    }
  }
  std::mt19937 order(12345);
  std::fprintf(stderr, "sequences: 4K, %d frames, %d frames in flight for PNG, %d runs each (ffmpeg's PNG encoder on "
               "the PAM frames among them)", run.frames, inFlight, run.repetitions);
  bool failed = false;
  for (int round = 0; round < run.repetitions && !failed; ++round) {
    std::shuffle(commands.begin(), commands.end(), order);
    for (Command& c : commands) {
      const fs::path out = dir / "seq";
      std::error_code ignored;
      fs::remove_all(out, ignored);
      fs::create_directory(out);
      SettleWrites(dir);
      const std::string pattern = (out / ("f_%04d." + c.ext)).string();
      const std::string errors = (dir / "errors").string();
      const ChildRun child =
          c.ffmpeg ? RunMeasured("ffmpeg",
                                 {"-hide_banner", "-nostdin", "-loglevel", "error", "-i",
                                  (dir / (c.deep ? "pam-16" : "pam-8") / "f_%04d.pam").string(), "-y", pattern},
                                 (dir / "peak").string(), errors)
                   : RunMeasured(tool, RenderArgs(width, height, c.deep, c.frames, run.frames, pattern),
                                 (dir / "peak").string(), errors);
      if (child.exitCode != 0) {
        figure.why = (c.ffmpeg ? "ffmpeg failed on the " : "skarvel-host failed on the ") + c.key + " sequence";
        failed = true;
        break;
      }
      c.seconds.push_back(child.seconds);
      c.renderSeconds.push_back(c.ffmpeg ? 0.0 : RenderSeconds(errors));
      c.peakBytes = std::max(c.peakBytes, child.peakBytes);
      c.fileBytes = FolderBytes(out);
    }
    std::fputc('.', stderr);
  }
  std::fputc('\n', stderr);
  for (const Command& c : commands) {
    std::fprintf(stderr, "  %s:", c.key.c_str());
    for (size_t i = 0; i < c.seconds.size(); ++i) {
      std::fprintf(stderr, " %.0f/%.0f ms", c.seconds[i] * 1e3, c.renderSeconds[i] * 1e3);
    }
    std::fputc('\n', stderr);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (failed) {
    return figure;
  }
  // Per round, the whole PAM run less its first frame's.
  for (const std::string depth : {"8", "16"}) {
    const auto of = [&](const std::string& key) {
      return *std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.key == key; });
    };
    const Command& shorter = of("pam-first/" + depth);
    const Command& longer = of("pam/" + depth);
    std::vector<double> time, render;
    for (size_t i = 0; i < shorter.seconds.size(); ++i) {
      time.push_back(longer.seconds[i] - shorter.seconds[i]);
      render.push_back(longer.renderSeconds[i] - shorter.renderSeconds[i]);
    }
    (*medians)["sequence/pam-more/" + depth] = Median(time) * 1e3;
    (*medians)["sequence/render-more/" + depth] = Median(render) * 1e3;
  }
  for (const Command& c : commands) {
    (*medians)["sequence/" + c.key] = Median(c.seconds) * 1e3;
    (*medians)["bytes/sequence/" + c.key] = static_cast<double>(c.fileBytes);
    if (c.key.rfind("pam/", 0) == 0) {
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
