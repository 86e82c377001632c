// OpenFX images and the host library's worlds, both ways, a band of rows at a time so that threads can share a
// frame. Images are RGBA with rows going up and any row bytes, negative included; worlds are ARGB with rows going
// down. World pixel (x, y) is image pixel (originX + x, originTop - 1 - y).
#pragma once

#include <cstddef>

#include "api/OfxCore.h"
#include "host/EffectWorld.h"

namespace skarvelofx {

enum class Depth { kByte, kShort, kFloat };

struct ImageView {
  char* data = nullptr;  // pixel (bounds.x1, bounds.y1), the bottom-left one
  OfxRectI bounds{};
  int rowBytes = 0;
  Depth depth = Depth::kByte;
};

inline int PixelBytes(Depth depth) { return depth == Depth::kByte ? 4 : depth == Depth::kShort ? 8 : 16; }

// Image rows are addressed in signed 64-bit: row bytes may be negative.
inline char* PixelAt(const ImageView& image, int x, int y) {
  return image.data + static_cast<ptrdiff_t>(y - image.bounds.y1) * image.rowBytes +
         static_cast<ptrdiff_t>(x - image.bounds.x1) * PixelBytes(image.depth);
}

// World rows [top, bottom), columns [left, right), from the source image, which the world covers exactly; a
// premultiplied image's colour is divided by its alpha on the way.
void SourceRowsToWorld(const ImageView& source, bool premultiplied, PF_EffectWorld& world, A_long left, A_long right,
                       A_long top, A_long bottom);

// Image rows [y1, y2) of window from the world; window pixels the world does not cover are transparent black. The
// colour is multiplied by alpha for a premultiplied output.
void WorldRowsToImage(const PF_EffectWorld& world, int originX, int originTop, const ImageView& output,
                      bool premultiply, const OfxRectI& window, int y1, int y2);

}  // namespace skarvelofx
