// Images as the tool reads them: one row at a time, so no full-frame copy is made beside the world.
#pragma once

#include <cstdint>
#include <string>

#include "World.h"

namespace skarveltool {

// Larger headers are refused before anything is allocated for them.
constexpr int32_t kMaxImageSide = effecthost::kMaxWorldSide;
constexpr int64_t kMaxImagePixels = effecthost::kMaxWorldPixels;

struct ImageHeader {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t maxval = 255;  // samples run from 0 to maxval
  int channels = 4;       // what the file holds: 1 gray, 2 gray + alpha, 3 RGB, 4 RGBA
};

class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const ImageHeader& header() const = 0;
  // Fills width x 4 samples, red, green, blue, alpha, with the next row; throws a ToolError naming the file when
  // the data ends early or is corrupt.
  virtual void ReadRow(uint16_t* rgba) = 0;
  // Sources that can make any row at any time (the patterns) say so and make row y into rgba, from any thread;
  // a loader then fills the world's rows on several at once. ReadRow's position is left as it is.
  virtual bool MakesAnyRow() const { return false; }
  virtual void MakeRow(int32_t /*y*/, uint16_t* /*rgba*/) const {}
  // 16 bits per channel when the samples need more than 8.
  bool deep() const { return header().maxval > 255; }
};

// Throws a ToolError naming what when the size is not positive or too large to allocate.
void CheckImageSize(int64_t width, int64_t height, const std::string& what);

}  // namespace skarveltool
