// 4K frames through ffmpeg as its users run filters: rawvideo RGBA in, nothing out, the whole run timed. The effect
// as the frei0r filter in both qualities, ffmpeg's own v360 and a frei0r filter that only copies.
#pragma once

#include <map>
#include <string>

namespace skarvelbench {

struct FfmpegRun {
  int frames = 24;
  int repetitions = 5;  // each command runs this often, in a new random order every round
};

// Adds to medians (ms) "ffmpeg/skarvel-draft", "ffmpeg/skarvel-high", "ffmpeg/v360" and "ffmpeg/copy"; returns
// false, with why set, when they could not be measured.
bool MeasureFfmpeg(int width, int height, const FfmpegRun& run, std::map<std::string, double>* medians,
                   std::string* why);

}  // namespace skarvelbench
