#include "render/OpeningArea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct PixelSpan {
  A_long first;
  uint32_t extent;  // last minus first
};

// The world pixels i whose frame position i * invScale can lie in [lo, hi] frame units, two pixels wider on each
// side than the exact span, which leaves rounding far behind. Anything not finite spans every pixel; a span beyond
// A_long is cut to it, which only widens it.
PixelSpan SpanOf(double lo, double hi, double invScale) {
  constexpr double kMargin = 2.0;
  constexpr double kLowest = std::numeric_limits<A_long>::min();
  constexpr double kHighest = std::numeric_limits<A_long>::max();
  const double a = lo / invScale;
  const double b = hi / invScale;
  if (!std::isfinite(invScale) || !std::isfinite(a) || !std::isfinite(b)) {
    return PixelSpan{std::numeric_limits<A_long>::min(), std::numeric_limits<uint32_t>::max()};
  }
  const double first = std::floor(std::min(a, b)) - kMargin;
  const double last = std::ceil(std::max(a, b)) + kMargin;
  const auto firstPixel = static_cast<int64_t>(std::clamp(first, kLowest, kHighest));
  const auto lastPixel = static_cast<int64_t>(std::clamp(last, kLowest, kHighest));
  return PixelSpan{static_cast<A_long>(firstPixel), static_cast<uint32_t>(lastPixel - firstPixel)};
}

// The kernel's band is s in (0, 1), n in (-1, 1) with s = u . r and n = u x r for r = p - A and u = dir / length.
// Solved for r that is r = (s u + n perp(u)) / |u|^2: a rectangle with corners A and A + u / |u|^2, each moved by
// plus or minus perp(u) / |u|^2. Built from the kernel's own coefficients, so the box holds its band exactly.
void BoundBand(OpeningContext& context) {
  const double ux = context.dirXOverLen;
  const double uy = context.dirYOverLen;
  const double q = ux * ux + uy * uy;
  const double alongX = ux / q;
  const double alongY = uy / q;
  const double acrossX = std::fabs(uy / q);
  const double acrossY = std::fabs(ux / q);
  const PixelSpan columns = SpanOf(context.pointAX + std::min(0.0, alongX) - acrossX,
                                   context.pointAX + std::max(0.0, alongX) + acrossX, context.invScaleX);
  const PixelSpan rows = SpanOf(context.pointAY + std::min(0.0, alongY) - acrossY,
                                context.pointAY + std::max(0.0, alongY) + acrossY, context.invScaleY);
  context.boxLeft = columns.first;
  context.boxWidth = columns.extent;
  context.boxTop = rows.first;
  context.boxHeight = rows.extent;
}

// [first, first + extent] as pixels [left, right), cut to [0, size).
void CutSpan(int64_t first, int64_t extent, A_long size, A_long* from, A_long* to) {
  *from = static_cast<A_long>(std::clamp<int64_t>(first, 0, size));
  *to = static_cast<A_long>(std::clamp<int64_t>(first + extent + 1, *from, size));
}

PF_LRect Cut(const PF_LRect& r, A_long width, A_long height) {
  PF_LRect cut{std::clamp(r.left, 0, width), std::clamp(r.top, 0, height), 0, 0};
  cut.right = std::clamp(r.right, cut.left, width);
  cut.bottom = std::clamp(r.bottom, cut.top, height);
  return cut;
}

bool IsEmpty(const PF_LRect& r) { return r.right <= r.left || r.bottom <= r.top; }

struct Range {
  double lo;
  double hi;
};

// The range of k x + m y + b over x in xs and y in ys: a linear function is extreme at the corners.
Range RangeOver(double k, double m, double b, const Range& xs, const Range& ys) {
  const double v[4] = {k * xs.lo + m * ys.lo + b, k * xs.hi + m * ys.lo + b, k * xs.lo + m * ys.hi + b,
                       k * xs.hi + m * ys.hi + b};
  return Range{std::min({v[0], v[1], v[2], v[3]}), std::max({v[0], v[1], v[2], v[3]})};
}

}  // namespace

bool OpeningGeometry(const RenderScale& scale, double ax, double ay, double bx, double by, double slider,
                     A_FpLong (*sqrtFn)(A_FpLong), OpeningContext* context) {
  const double amount = slider * 0.005;
  if (amount == 0.0) {
    return false;
  }
  const double frameAX = ax * scale.invScaleX;
  const double frameAY = ay * scale.invScaleY;
  const double frameBX = bx * scale.invScaleX;
  const double frameBY = by * scale.invScaleY;
  const double dx = frameAX - frameBX;
  const double dy = frameAY - frameBY;
  const double length = sqrtFn(dy * dy + dx * dx);
  if (length < 0.001) {
    return false;
  }
  OpeningContext& c = *context;
  c.pointAX = frameAX;
  c.pointAY = frameAY;
  c.dirY = -dy / length;
  c.dirX = -dx / length;
  c.dirYOverLen = c.dirY / length;
  c.dirXOverLen = c.dirX / length;
  c.radiusX = std::fabs(c.dirY * amount);
  c.radiusY = std::fabs(c.dirX * amount);
  c.amount = amount;
  c.reach = length * amount;
  c.length = length;
  c.invScaleX = scale.invScaleX;
  c.invScaleY = scale.invScaleY;
  c.fixedScaleX = scale.fixedScaleX;
  c.fixedScaleY = scale.fixedScaleY;
  c.edgeScale = 1.0 / ((scale.invScaleY + scale.invScaleX) * 1.414 * 0.5);
  BoundBand(c);
  return true;
}

PF_LRect ChangedArea(const OpeningContext& c, A_long width, A_long height) {
  PF_LRect area{};
  CutSpan(c.boxLeft, c.boxWidth, width, &area.left, &area.right);
  CutSpan(c.boxTop, c.boxHeight, height, &area.top, &area.bottom);
  return area;
}

// A pixel p of the band, at s in (0, 1) and n = |across| in [0, 1), is sampled at p moved across the axis by
// v reach towards it, where v is at most 1. It is sampled only outside the opening, v amount < n, or in high quality
// at its soft edge, where the move passes the axis by less than 1 / edgeScale frame units: so the sample keeps s and
// its across lies between p's and 0, past 0 by at most e = 1 / (edgeScale length), and it lies within
// D = min(reach, (1 + e) length) of p. The sampler then weighs the pixels within its footprint's radius, at most
// radius x scale + half a pixel, and the neighbours of a point sample.
PF_LRect ReadArea(const OpeningContext& c, const PF_LRect& area, A_long width, A_long height) {
  const PF_LRect own = Cut(area, width, height);
  const PF_LRect changed = ChangedArea(c, width, height);
  const PF_LRect band{std::max(own.left, changed.left), std::max(own.top, changed.top),
                      std::min(own.right, changed.right), std::min(own.bottom, changed.bottom)};
  if (IsEmpty(own) || IsEmpty(band)) {
    return own;
  }
  const Range xs{band.left * c.invScaleX - c.pointAX, (band.right - 1) * c.invScaleX - c.pointAX};
  const Range ys{band.top * c.invScaleY - c.pointAY, (band.bottom - 1) * c.invScaleY - c.pointAY};
  const Range s = RangeOver(c.dirXOverLen, c.dirYOverLen, 0.0, xs, ys);
  const Range across = RangeOver(-c.dirYOverLen, c.dirXOverLen, 0.0, xs, ys);
  const double e = 1.0 / (c.edgeScale * c.length);
  const Range sampleS{std::max(s.lo, 0.0), std::min(s.hi, 1.0)};
  const Range sampleAcross{std::max(std::min(across.lo, 0.0) - e, -1.0), std::min(std::max(across.hi, 0.0) + e, 1.0)};
  // r = (s u - n perp(u)) / |u|^2 for u = (ux, uy), as BoundBand solves it.
  const double ux = c.dirXOverLen;
  const double uy = c.dirYOverLen;
  const double q = ux * ux + uy * uy;
  const Range frameX = RangeOver(ux / q, -uy / q, c.pointAX, sampleS, sampleAcross);
  const Range frameY = RangeOver(uy / q, ux / q, c.pointAY, sampleS, sampleAcross);
  const PixelSpan columns = SpanOf(frameX.lo, frameX.hi, c.invScaleX);
  const PixelSpan rows = SpanOf(frameY.lo, frameY.hi, c.invScaleY);
  const double reachBound = std::min(c.reach, (1.0 + e) * c.length);
  const double moveX = reachBound * std::fabs(c.dirY) / std::fabs(c.invScaleX) + 2.0;
  const double moveY = reachBound * std::fabs(c.dirX) / std::fabs(c.invScaleY) + 2.0;
  // The footprint's radius, half a pixel of rounding in its first and last pixels, and a point's second neighbour.
  const double footX = std::ceil(c.radiusX * c.fixedScaleX / 65536.0) + 2.0;
  const double footY = std::ceil(c.radiusY * c.fixedScaleY / 65536.0) + 2.0;
  const double left = std::max<double>(columns.first, band.left - moveX) - footX;
  const double right = std::min<double>(static_cast<double>(columns.first) + columns.extent, band.right - 1 + moveX) + footX;
  const double top = std::max<double>(rows.first, band.top - moveY) - footY;
  const double bottom = std::min<double>(static_cast<double>(rows.first) + rows.extent, band.bottom - 1 + moveY) + footY;
  if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom) ||
      !std::isfinite(e)) {
    return PF_LRect{0, 0, width, height};
  }
  const auto pixel = [](double v, A_long size) { return static_cast<A_long>(std::clamp(v, -1.0, size + 1.0)); };
  const PF_LRect sampled = Cut(PF_LRect{pixel(std::floor(left), width), pixel(std::floor(top), height),
                                        pixel(std::ceil(right) + 1.0, width), pixel(std::ceil(bottom) + 1.0, height)},
                               width, height);
  if (IsEmpty(sampled)) {
    return own;
  }
  return PF_LRect{std::min(own.left, sampled.left), std::min(own.top, sampled.top), std::max(own.right, sampled.right),
                  std::max(own.bottom, sampled.bottom)};
}
