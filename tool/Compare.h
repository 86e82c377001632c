// How far two images of one size are apart, channel by channel.
#pragma once

#include <cstdint>

#include "World.h"

namespace skarveltool {

struct Difference {
  int maxRed = 0, maxGreen = 0, maxBlue = 0, maxAlpha = 0;
  int64_t differing = 0;        // pixels with any channel apart
  int64_t beyondTolerance = 0;  // pixels with a channel apart by more than the tolerance
  int maxAny() const;
};

// Both worlds of one size and depth.
Difference CompareWorlds(const effecthost::World& a, const effecthost::World& b, int64_t tolerance);

}  // namespace skarveltool
