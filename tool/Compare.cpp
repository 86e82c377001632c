/*
 * Measures how far two worlds differ, pixel by pixel, folding the largest gap in each channel and
 * two pixel counts into one Difference.
 */
#include "Compare.h"

#include <algorithm>
#include <cstdlib>

namespace skarveltool {

namespace {

template <class Pixel>
void Accumulate(const Pixel& p, const Pixel& q, int64_t tolerance, Difference* d) {
  const int red = std::abs(static_cast<int>(p.red) - static_cast<int>(q.red));
  const int green = std::abs(static_cast<int>(p.green) - static_cast<int>(q.green));
  const int blue = std::abs(static_cast<int>(p.blue) - static_cast<int>(q.blue));
  const int alpha = std::abs(static_cast<int>(p.alpha) - static_cast<int>(q.alpha));
  d->maxRed = std::max(d->maxRed, red);
  d->maxGreen = std::max(d->maxGreen, green);
  d->maxBlue = std::max(d->maxBlue, blue);
  d->maxAlpha = std::max(d->maxAlpha, alpha);
  // A pixel counts once, by its worst channel: gaps of 0, 3, 1 and 0 at tolerance 2 raise both
  // counts, at tolerance 3 only differing.
  const int worst = std::max({red, green, blue, alpha});
  d->differing += worst > 0 ? 1 : 0;
  d->beyondTolerance += worst > tolerance ? 1 : 0;
}

}  // namespace

int Difference::maxAny() const { return std::max({maxRed, maxGreen, maxBlue, maxAlpha}); }

// The bounds and the depth come from a alone, so b must have the same depth and be at least as
// large.
Difference CompareWorlds(const effecthost::World& a, const effecthost::World& b, int64_t tolerance) {
  Difference d;
  for (A_long y = 0; y < a.height(); ++y) {
    for (A_long x = 0; x < a.width(); ++x) {
      if (a.deep()) {
        Accumulate(a.At16(x, y), b.At16(x, y), tolerance, &d);
      } else {
        Accumulate(a.At8(x, y), b.At8(x, y), tolerance, &d);
      }
    }
  }
  return d;
}

}  // namespace skarveltool
