/*
 * Walks two images in step, holding one row of each in memory, and gathers the channel maxima and
 * pixel counts in a single pass.
 */
#include "Compare.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace skarveltool {

int Difference::maxAny() const { return std::max({maxRed, maxGreen, maxBlue, maxAlpha}); }

Difference CompareImages(RowSource& a, RowSource& b, int64_t tolerance) {
  Difference d;
  const ImageHeader& ha = a.header();
  const ImageHeader& hb = b.header();
  d.maxval = std::max(ha.maxval, hb.maxval);
  // Four samples a pixel; both buffers and the row count are sized from a alone, so b must match
  // it.
  const size_t samples = static_cast<size_t>(ha.width) * 4;
  std::vector<uint16_t> rowA(samples), rowB(samples);
  for (int32_t y = 0; y < ha.height; ++y) {
    a.ReadRow(rowA.data());
    b.ReadRow(rowB.data());
    for (size_t i = 0; i < samples; i += 4) {
      int apart[4];
      for (size_t c = 0; c < 4; ++c) {
        // Cast to int before subtracting, since an unsigned difference would wrap below zero. With
        // maxvals 255 and 65535, a sample of 128 is compared as 32896.
        apart[c] = std::abs(static_cast<int>(Rescaled(rowA[i + c], ha.maxval, d.maxval)) -
                            static_cast<int>(Rescaled(rowB[i + c], hb.maxval, d.maxval)));
      }
      d.maxRed = std::max(d.maxRed, apart[0]);
      d.maxGreen = std::max(d.maxGreen, apart[1]);
      d.maxBlue = std::max(d.maxBlue, apart[2]);
      d.maxAlpha = std::max(d.maxAlpha, apart[3]);
      const int worst = std::max({apart[0], apart[1], apart[2], apart[3]});
      d.differing += worst > 0 ? 1 : 0;
      // Strictly greater: with a tolerance of 2, a pixel 2 apart counts as differing but not as
      // beyond.
      d.beyondTolerance += worst > tolerance ? 1 : 0;
    }
  }
  return d;
}

}  // namespace skarveltool
