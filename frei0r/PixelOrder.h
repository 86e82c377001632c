// frei0r's frames are bytes R, G, B, A; the host's 8-bit pixels are A, R, G, B. Both ways go a band of rows at a
// time, so that a frame's rows can be shared among threads.
#pragma once

#include <cstdint>

#include "host/EffectWorld.h"

namespace skarvelfrei0r {

// Rows [top, bottom) of frame, width pixels a row with no padding, into the same rows of an 8-bit world as wide.
void RgbaRowsToWorld(const uint32_t* frame, PF_EffectWorld& world, A_long top, A_long bottom);
// Rows [top, bottom) of an 8-bit world into the same rows of frame.
void WorldRowsToRgba(const PF_EffectWorld& world, uint32_t* frame, A_long top, A_long bottom);

}  // namespace skarvelfrei0r
