// 4K sequences through skarvel-host as a user renders them: PNG and PAM in 8 and 16 bits, timed whole, with the
// render commands' own times from --stats and the peak memory of the 16-bit PNG run.
#pragma once

#include <map>
#include <string>

#include "Targets.h"

namespace skarvelbench {

struct SequenceRun {
  int frames = 24;
  int repetitions = 5;  // each command runs this often, in a new random order every round
};

// Adds to medians (ms) "sequence/png/8", "sequence/pam/8", "sequence/render/8" (the sum of a PAM run's render
// times), "sequence/pam-more/8" and "sequence/render-more/8" (what the frames after the first add to each),
// "sequence/ffmpeg-png/8" (ffmpeg's PNG encoder on the PAM sequence's frames) and the same for 16, and the bytes
// each wrote as "bytes/sequence/png/8" and so on; returns the 16-bit PNG run's peak against its limit of frames in
// flight + 2.
MemoryFigure MeasureSequences(int width, int height, const SequenceRun& run, std::map<std::string, double>* medians);

}  // namespace skarvelbench
