#include "FfmpegRuns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "PeakMemory.h"
#include "Targets.h"

namespace skarvelbench {

namespace {

namespace fs = std::filesystem;

struct Command {
  std::string key;     // "ffmpeg/v360" and so on
  std::string filter;  // the -vf graph
  std::vector<double> seconds;
};

// The first line of a child's errors, for a failure's reason.
std::string FirstLine(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

bool MeasureFfmpeg(int width, int height, const FfmpegRun& run, std::map<std::string, double>* medians,
                   std::string* why) {
  const fs::path work = SKARVEL_BENCH_FFMPEG_DIR;
  std::error_code error;
  fs::create_directories(work, error);
  if (error) {
    *why = "cannot make " + work.string();
    return false;
  }
  // Our filters' folders, and nothing installed system-wide.
  std::string searchPath = SKARVEL_BENCH_COPY_FILTER_DIR;
#if defined(SKARVEL_FREI0R_DIR)
  searchPath += std::string(":") + SKARVEL_FREI0R_DIR;
#endif
  setenv("FREI0R_PATH", searchPath.c_str(), 1);

  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string frames = (work / "frames.rgba").string();
  const std::string report = (work / "peak").string();
  const std::string errors = (work / "errors").string();
  const std::vector<std::string> quiet = {"-hide_banner", "-nostdin", "-loglevel", "error"};

  // The same frames for every run, made once: ffmpeg's moving test picture, opaque.
  std::vector<std::string> make = quiet;
  make.insert(make.end(), {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=24", "-frames:v",
                           std::to_string(run.frames), "-pix_fmt", "rgba", "-f", "rawvideo", "-y", frames});
  if (RunMeasured("ffmpeg", make, report, errors).exitCode != 0) {
    *why = "ffmpeg could not make the frames: " + FirstLine(errors);
    fs::remove(frames, error);
    return false;
  }

  // The points across the frame and a slider of 100 (0.4 of 250), so that most of it is pushed and a wide hole opens.
  const std::string points = "0.15|0.3|0.85|0.7|0.4";
  std::vector<Command> commands = {
      {"ffmpeg/v360", "v360=input=flat:output=fisheye:interp=linear", {}},
      {"ffmpeg/copy", "frei0r=filter_name=benchcopy", {}},
      {"ffmpeg/none", "null", {}},
  };
#if defined(SKARVEL_FREI0R_DIR)
  commands.push_back({"ffmpeg/skarvel-draft", "frei0r=filter_name=skarvel:filter_params=" + points + "|n", {}});
  commands.push_back({"ffmpeg/skarvel-high", "frei0r=filter_name=skarvel:filter_params=" + points + "|y", {}});
#endif
  std::mt19937 order(54321);
  std::fprintf(stderr, "ffmpeg: %d frames of %s RGBA, %d runs each", run.frames, size.c_str(), run.repetitions);
  bool failed = false;
  for (int round = 0; round < run.repetitions && !failed; ++round) {
    std::shuffle(commands.begin(), commands.end(), order);
    for (Command& c : commands) {
      std::vector<std::string> args = quiet;
      args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "rgba", "-s", size, "-r", "24", "-i", frames, "-vf",
                               c.filter, "-f", "null", "-"});
      const ChildRun child = RunMeasured("ffmpeg", args, report, errors);
      // Any line on its errors fails the run: the filter's own line for a render that failed among them.
      const std::string complaint = FirstLine(errors);
      if (child.exitCode != 0 || !complaint.empty()) {
        *why = "ffmpeg failed on " + c.key + ": " + complaint;
        failed = true;
        break;
      }
      c.seconds.push_back(child.seconds);
    }
    std::fputc('.', stderr);
  }
  std::fputc('\n', stderr);
  fs::remove(frames, error);
  if (failed) {
    return false;
  }
  for (const Command& c : commands) {
    std::fprintf(stderr, "  %s:", c.key.c_str());
    for (const double s : c.seconds) {
      std::fprintf(stderr, " %.0f ms", s * 1e3);
    }
    std::fputc('\n', stderr);
    (*medians)[c.key] = Median(c.seconds) * 1e3;
  }
  // What each filter adds to ffmpeg's own reading and frame handling; ours also over frei0r's.
  const auto own = [&](const std::string& key, const std::string& less) {
    if (medians->count(key) != 0 && medians->count(less) != 0) {
      (*medians)["ffmpeg/own/" + key.substr(7)] = (*medians)[key] - (*medians)[less];
    }
  };
  own("ffmpeg/v360", "ffmpeg/none");
  own("ffmpeg/copy", "ffmpeg/none");
  own("ffmpeg/skarvel-draft", "ffmpeg/copy");
  own("ffmpeg/skarvel-high", "ffmpeg/copy");
#if !defined(SKARVEL_FREI0R_DIR)
  *why = "the frei0r filter is not built";
  return false;
#else
  return true;
#endif
}

}  // namespace skarvelbench
