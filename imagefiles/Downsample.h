// Turns an image into the input world a host would hand over: at the chosen depth and, when the host renders at
// 1/N, with each N x N block that starts at (iN, jN) averaged into one pixel.
#pragma once

#include <cstdint>

#include "Image.h"
#include "WorkerPool.h"
#include "World.h"

namespace skarveltool {

// The world's size for an image of size full at a factor: blocks cut by the edge still make a pixel.
inline int32_t DownsampledSize(int32_t full, int32_t factor) { return (full + factor - 1) / factor; }

// Reads every row of source; blocks cut by the right or bottom edge average the pixels they hold. Samples are
// rescaled from the file's 0..maxval to the world's 0..255 or 0..32768 with rounding (unchanged when equal).
effecthost::World LoadWorld(RowSource& source, int32_t factorX, int32_t factorY, bool deep);
// The same into a world already made, of the downsampled size; its depth is the world's. The padding is filled too,
// so a world made with it unfilled is first touched here. With a pool, a source that makes any row (a pattern) is
// loaded on its threads, each filling (and so first touching) the rows it makes.
void LoadInto(RowSource& source, int32_t factorX, int32_t factorY, effecthost::World& world,
              effecthost::WorkerPool* pool = nullptr);

}  // namespace skarveltool
