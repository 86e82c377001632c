// How far two images of one size are apart, channel by channel, in the files' own units.
#pragma once

#include <cstdint>

#include "Image.h"

namespace skarveltool {

struct Difference {
  uint32_t maxval = 255;  // the units of the differences: samples from 0 to this
  int maxRed = 0, maxGreen = 0, maxBlue = 0, maxAlpha = 0;
  int64_t differing = 0;        // pixels with any channel apart
  int64_t beyondTolerance = 0;  // pixels with a channel apart by more than the tolerance
  int maxAny() const;
};

// A sample of 0..from on the scale 0..to, rounded to the nearest.
inline uint32_t Rescaled(uint32_t sample, uint32_t from, uint32_t to) {
  return from == to ? sample : static_cast<uint32_t>((uint64_t{sample} * to + from / 2) / from);
}

// Reads both images of one size row by row. Samples are compared on the larger of the two maxvals, to which the
// other file's are scaled; tolerance is in those units.
Difference CompareImages(RowSource& a, RowSource& b, int64_t tolerance);

}  // namespace skarveltool
