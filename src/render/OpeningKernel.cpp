#include "render/OpeningKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "host/InOutData.h"
#include "render/OpeningContext.h"

namespace {

// What differs between depths: the pixel type and the host sampler of that depth.
struct Depth8 {
  using Pixel = PF_Pixel8;
  static PF_Err Sample(const OpeningContext& c, PF_Fixed x, PF_Fixed y, const PF_SampPB* sample, Pixel* out) {
    return c.inData->utils->area_sample(c.inData->effect_ref, x, y, sample, out);
  }
  static constexpr auto kMany = &SkarvelHostRowSuite1::sample8_many;
};

struct Depth16 {
  using Pixel = PF_Pixel16;
  static PF_Err Sample(const OpeningContext& c, PF_Fixed x, PF_Fixed y, const PF_SampPB* sample, Pixel* out) {
    return c.inData->utils->area_sample16(c.inData->effect_ref, x, y, sample, out);
  }
  static constexpr auto kMany = &SkarvelHostRowSuite1::sample16_many;
};

// Colours pass unclamped; alpha times the edge stays a float, not truncated to a step.
struct DepthFloat {
  using Pixel = SkarvelPixelFloat;
  static PF_Err Sample(const OpeningContext& c, PF_Fixed x, PF_Fixed y, const PF_SampPB* sample, Pixel* out) {
    return c.areaSampleFloat(c.inData->effect_ref, x, y, sample, out);
  }
  static constexpr auto kMany = &SkarvelHostRowSuite1::sample_float_many;
};

// smooth(t) for t in (0, 1], all the kernel asks of it once a pixel is inside the band: there the clamps to 0 and 1
// change nothing, since the polynomial is 1 at 1.
[[gnu::always_inline]] inline double SmoothInBand(double t) { return (3.0 - 2.0 * t) * t * t; }

// Points far outside the layer can push a position past what 16.16 holds; converting that would be undefined.
// NaN (a host's zero denominator) goes to the low bound. SSE2's maximum and minimum (whose second operand wins over
// a NaN) clamp without a branch; left to itself the compiler splits the clamp into branches around the conversion.
[[gnu::always_inline]] inline PF_Fixed SaturateToFixed(double value) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128d aboveLow = _mm_max_sd(_mm_set_sd(value), _mm_set_sd(-2147483648.0));
  return _mm_cvttsd_si32(_mm_min_sd(aboveLow, _mm_set_sd(2147483647.0)));
#else
  const double aboveLow = value > -2147483648.0 ? value : -2147483648.0;
  return static_cast<PF_Fixed>(aboveLow < 2147483647.0 ? aboveLow : 2147483647.0);
#endif
}

[[gnu::always_inline]] inline bool Likely(bool condition) {
#if defined(__GNUC__)
  return __builtin_expect(condition, 1);
#else
  return condition;
#endif
}

// A pixel's alpha: the first of its four, or the last in a float world over an image that lies red first.
template <class Pixel>
[[gnu::always_inline]] inline auto& AlphaOf(const OpeningContext& c, Pixel* pixel) {
  return c.alphaLast ? pixel->blue : pixel->alpha;
}

// The hole: straight pixels keep their colour with alpha 0, as the compositing host's layers do; premultiplied ones
// are cleared whole, since colour at alpha 0 would still add light there.
template <class Pixel>
[[gnu::always_inline]] inline void MakeHole(const OpeningContext& c, Pixel* pixel) {
  if (c.premultiplied) {
    *pixel = Pixel{};
  } else {
    AlphaOf(c, pixel) = 0;
  }
}

// The soft edge, keep below 1: straight pixels fade by their alpha alone, premultiplied ones by every channel alike.
template <class Pixel>
[[gnu::always_inline]] inline void FadeEdge(const OpeningContext& c, double keep, Pixel* pixel) {
  using Channel = decltype(pixel->alpha);
  if (!c.premultiplied) {
    auto& alpha = AlphaOf(c, pixel);
    alpha = static_cast<Channel>(alpha * keep);
    return;
  }
  pixel->alpha = static_cast<Channel>(pixel->alpha * keep);
  pixel->red = static_cast<Channel>(pixel->red * keep);
  pixel->green = static_cast<Channel>(pixel->green * keep);
  pixel->blue = static_cast<Channel>(pixel->blue * keep);
}

// kHigh is the frame's quality, fixed for a whole iterate: a kernel of its own per quality keeps the other's work
// and tests off each pixel.
template <class Depth, bool kHigh>
[[gnu::always_inline]] inline PF_Err OpeningPixel(const OpeningContext& c, A_long x, A_long y,
                                                  const typename Depth::Pixel* in, typename Depth::Pixel* out) {
  *out = *in;

  // Outside the band's box, in one unsigned compare per axis and before any floating point: most pixels of a frame
  // leave here, so this return is laid out as the straight path.
  const bool inRows = static_cast<uint32_t>(y) - static_cast<uint32_t>(c.boxTop) <= c.boxHeight;
  const bool inColumns = static_cast<uint32_t>(x) - static_cast<uint32_t>(c.boxLeft) <= c.boxWidth;
  if (Likely(!inRows || !inColumns)) {
    return PF_Err_NONE;
  }

  const double px = x * c.invScaleX;
  const double py = y * c.invScaleY;
  const double rx = px - c.pointAX;
  const double ry = py - c.pointAY;

  // 0 at Point A, 1 at Point B. Many pixels of the box still leave here, so this return is the straight path.
  const double s = c.dirXOverLen * rx + c.dirYOverLen * ry;
  if (Likely(s <= 0.0 || s >= 1.0)) {
    return PF_Err_NONE;
  }
  // Distance from the axis in units of length.
  const double across = c.dirXOverLen * ry - c.dirYOverLen * rx;
  const double n = std::fabs(across);
  if (n >= 1.0) {
    return PF_Err_NONE;
  }

  // s in (0, 1) gives m in (0, 1]; n in [0, 1) gives 1 - n in (0, 1].
  const double twoS = 2.0 * s;
  const double m = twoS > 1.0 ? 2.0 - twoS : twoS;
  const double v = SmoothInBand(m) * SmoothInBand(1.0 - n);

  double keep = 1.0;
  if (v * c.amount >= n) {
    if (!kHigh) {
      MakeHole(c, out);
      return PF_Err_NONE;
    }
    // How far inside the opening, in output pixels: the edge fades over about 1.414 of them.
    const double depth = (c.length * (v * c.amount) - c.length * n) * c.edgeScale;
    if (depth >= 1.0) {
      MakeHole(c, out);
      return PF_Err_NONE;
    }
    keep = std::min(1.0, 1.0 - depth);
  }

  // Fetch from nearer the axis, so the picture is pushed outward on both sides.
  const double pull = v * c.reach;
  const double shift = across < 0.0 ? -pull : pull;
  const PF_Fixed sourceX = SaturateToFixed((px + shift * c.dirY) * c.fixedScaleX);
  const PF_Fixed sourceY = SaturateToFixed((py - shift * c.dirX) * c.fixedScaleY);

  // Without high quality keep is 1 and the context's block, all zero but src, is what the sampler needs: the
  // sampler's answer is the pixel.
  if (!kHigh) {
    return Depth::Sample(c, sourceX, sourceY, &c.sample, out);
  }

  // A private copy for the footprint: the context is shared by every thread of the iteration.
  PF_SampPB sample = c.sample;
  const double w = 2.0 * (v > 0.5 ? 1.0 - v : v);
  // 32768 is half a pixel in 16.16: the footprint never shrinks below one pixel.
  sample.x_radius = SaturateToFixed(w * c.radiusX * c.fixedScaleX + 32768.0);
  sample.y_radius = SaturateToFixed(w * c.radiusY * c.fixedScaleY + 32768.0);
  sample.area = static_cast<PF_Fixed>(
      ((static_cast<int64_t>(sample.x_radius) * static_cast<int64_t>(sample.y_radius)) >> 16) * 4);

  const PF_Err err = Depth::Sample(c, sourceX, sourceY, &sample, out);
  // A keep of 1 leaves every pixel as it is.
  if (keep < 1.0) {
    FadeEdge(c, keep, out);
  }
  return err;
}

// Four neighbouring pixels of a row at once, in vectors the compiler lays out for the function's instruction set:
// lane by lane the same operations in the same order as OpeningPixel, compares that are false for NaN as its are,
// so every lane holds the bits the pixel kernel would work out.
// Passed between always-inlined functions alone, so no call ever takes one by the baseline's vector convention.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
typedef double Doubles4 __attribute__((vector_size(32)));
typedef int64_t Masks4 __attribute__((vector_size(32)));
typedef int32_t Fixed4 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Doubles4 Select(Masks4 mask, Doubles4 yes, Doubles4 no) {
  return reinterpret_cast<Doubles4>((mask & reinterpret_cast<Masks4>(yes)) | (~mask & reinterpret_cast<Masks4>(no)));
}

[[gnu::always_inline]] inline Doubles4 Splat(double value) { return Doubles4{value, value, value, value}; }

[[gnu::always_inline]] inline Doubles4 Smooth4(Doubles4 t) { return (Splat(3.0) - Splat(2.0) * t) * t * t; }

// SaturateToFixed's maximum and minimum: the bound wherever the value is NaN.
[[gnu::always_inline]] inline Fixed4 SaturateToFixed4(Doubles4 value) {
  const Doubles4 low = Splat(-2147483648.0);
  const Doubles4 high = Splat(2147483647.0);
  const Doubles4 aboveLow = Select(value > low, value, low);
  return __builtin_convertvector(Select(aboveLow < high, aboveLow, high), Fixed4);
}

struct PlanOfFour {
  Masks4 sample;  // the sampler fills the pixel
  Masks4 hole;    // fully transparent; neither: the pixel is its input
  Fixed4 x;
  Fixed4 y;
  Fixed4 xRadius;
  Fixed4 yRadius;
  Doubles4 keep;
};

template <bool kHigh>
[[gnu::always_inline]] inline PlanOfFour PlanFour(const OpeningContext& c, A_long x, A_long y) {
  const auto first = static_cast<double>(x);
  const Doubles4 px = Doubles4{first, first + 1.0, first + 2.0, first + 3.0} * Splat(c.invScaleX);
  const double py = y * c.invScaleY;
  const double ry = py - c.pointAY;
  const Doubles4 rx = px - Splat(c.pointAX);
  const Doubles4 s = Splat(c.dirXOverLen) * rx + Splat(c.dirYOverLen * ry);
  const Doubles4 across = Splat(c.dirXOverLen * ry) - Splat(c.dirYOverLen) * rx;
  const Doubles4 n =
      reinterpret_cast<Doubles4>(reinterpret_cast<Masks4>(across) & ~reinterpret_cast<Masks4>(Splat(-0.0)));
  const Masks4 outside = (s <= Splat(0.0)) | (s >= Splat(1.0)) | (n >= Splat(1.0));
  const Doubles4 twoS = Splat(2.0) * s;
  const Doubles4 m = Select(twoS > Splat(1.0), Splat(2.0) - twoS, twoS);
  const Doubles4 v = Smooth4(m) * Smooth4(Splat(1.0) - n);
  const Doubles4 va = v * Splat(c.amount);
  const Masks4 opening = va >= n;

  PlanOfFour plan;
  plan.keep = Splat(1.0);
  if (kHigh) {
    const Doubles4 depth = (Splat(c.length) * va - Splat(c.length) * n) * Splat(c.edgeScale);
    plan.hole = ~outside & opening & (depth >= Splat(1.0));
    const Doubles4 left = Splat(1.0) - depth;
    plan.keep = Select(opening, Select(left < Splat(1.0), left, Splat(1.0)), Splat(1.0));
  } else {
    plan.hole = ~outside & opening;
  }
  plan.sample = ~outside & ~plan.hole;
  const Doubles4 pull = v * Splat(c.reach);
  const Doubles4 shift = Select(across < Splat(0.0), -pull, pull);
  plan.x = SaturateToFixed4((px + shift * Splat(c.dirY)) * Splat(c.fixedScaleX));
  plan.y = SaturateToFixed4((Splat(py) - shift * Splat(c.dirX)) * Splat(c.fixedScaleY));
  if (kHigh) {
    const Doubles4 w = Splat(2.0) * Select(v > Splat(0.5), Splat(1.0) - v, v);
    plan.xRadius = SaturateToFixed4(w * Splat(c.radiusX) * Splat(c.fixedScaleX) + Splat(32768.0));
    plan.yRadius = SaturateToFixed4(w * Splat(c.radiusY) * Splat(c.fixedScaleY) + Splat(32768.0));
  } else {
    plan.xRadius = Fixed4{0, 0, 0, 0};
    plan.yRadius = Fixed4{0, 0, 0, 0};
  }
  return plan;
}

// Narrows [first, last) to the columns x whose k x + b can lie strictly between lo and hi, give or take slack and
// two columns: the kernel's own tests, in its own order of operations, decide every column kept. A coefficient that
// is not finite, or a bound past what the columns hold, leaves the span as it is.
inline void ClipColumns(double k, double b, double lo, double hi, double slack, int64_t& first, int64_t& last) {
  if (k == 0.0) {
    if (!(b > lo - slack && b < hi + slack)) {
      last = first;
    }
    return;
  }
  const double x0 = (lo - slack - b) / k;
  const double x1 = (hi + slack - b) / k;
  const double from = std::floor(std::min(x0, x1)) - 2.0;
  const double to = std::ceil(std::max(x0, x1)) + 3.0;
  if (from > static_cast<double>(first)) {
    first = from >= static_cast<double>(last) ? last : static_cast<int64_t>(from);
  }
  if (to < static_cast<double>(last)) {
    last = to <= static_cast<double>(first) ? first : static_cast<int64_t>(to);
  }
}

struct Columns {
  int64_t first;
  int64_t last;  // one past
};

// The columns of row y, within [left, right), that can lie in the band: s in (0, 1) and the distance across below
// 1. Both are linear along the row; the slack, a billionth of the terms' size, is far beyond the kernel's rounding.
inline Columns BandColumns(const OpeningContext& c, A_long y, A_long left, A_long right) {
  if (static_cast<uint32_t>(y) - static_cast<uint32_t>(c.boxTop) > c.boxHeight) {
    return Columns{left, left};
  }
  int64_t first = std::max<int64_t>(left, c.boxLeft);
  int64_t last = std::min<int64_t>(right, int64_t{c.boxLeft} + c.boxWidth + 1);
  if (first >= last) {
    return Columns{left, left};
  }
  const double ry = y * c.invScaleY - c.pointAY;
  const double widest =
      std::max(std::fabs(static_cast<double>(first)), std::fabs(static_cast<double>(last))) * std::fabs(c.invScaleX);
  // s = dirXOverLen (px - ax) + dirYOverLen ry and across = dirXOverLen ry - dirYOverLen (px - ax), px = x invScaleX.
  const double sAtZero = c.dirYOverLen * ry - c.dirXOverLen * c.pointAX;
  const double acrossAtZero = c.dirXOverLen * ry + c.dirYOverLen * c.pointAX;
  const double size =
      (std::fabs(c.dirXOverLen) + std::fabs(c.dirYOverLen)) * (widest + std::fabs(ry) + std::fabs(c.pointAX)) + 1.0;
  const double slack = size * 1e-9;
  ClipColumns(c.dirXOverLen * c.invScaleX, sAtZero, 0.0, 1.0, slack, first, last);
  ClipColumns(-c.dirYOverLen * c.invScaleX, acrossAtZero, -1.0, 1.0, slack, first, last);
  return first < last ? Columns{first, last} : Columns{left, left};
}

// One row: the columns that cannot reach the band are their input, copied whole; the rest go through the pixel
// kernel, left to right and stopping at the first error, as the pixel iterate would.
template <class Depth, bool kHigh>
[[gnu::always_inline]] inline PF_Err OpeningRow(const OpeningContext& c, A_long y, A_long left, A_long right,
                                                const void* inRow, void* outRow) {
  using Pixel = typename Depth::Pixel;
  const auto* in = static_cast<const Pixel*>(inRow);
  auto* out = static_cast<Pixel*>(outRow);
  const Columns band = BandColumns(c, y, left, right);
  const auto copy = [&](int64_t from, int64_t to) {
    if (to > from && in != out) {
      std::memcpy(out + (from - left), in + (from - left), static_cast<size_t>(to - from) * sizeof(Pixel));
    }
  };
  copy(left, band.first);
  // The samples of up to sixteen fours go in one call of the row suite's sampler, their footprints set in high
  // quality: a call a four, its checks and lookups took a seventh of a draft render's time.
  constexpr int kBatch = 64;
  PF_Fixed sx[kBatch], sy[kBatch], rx[kBatch], ry[kBatch];
  Pixel* targets[kBatch];
  double keep[kBatch];
  int count = 0;
  const auto flush = [&]() -> PF_Err {
    if (count == 0) {
      return PF_Err_NONE;
    }
    const PF_Err err = (c.rows->*Depth::kMany)(c.inData->effect_ref, &c.sample, count, sx, sy, kHigh ? rx : nullptr,
                                               kHigh ? ry : nullptr, targets);
    if (kHigh) {
      for (int k = 0; k < count; ++k) {
        // A keep of 1 leaves every pixel as it is.
        if (keep[k] < 1.0) {
          FadeEdge(c, keep[k], targets[k]);
        }
      }
    }
    count = 0;
    return err;
  };
  int64_t x = band.first;
  for (; x + 4 <= band.last; x += 4) {
    const PlanOfFour plan = PlanFour<kHigh>(c, static_cast<A_long>(x), y);
    // Inside the band nearly every four is sampled whole: its lanes go into the batch as they stand.
    if ((plan.sample[0] & plan.sample[1] & plan.sample[2] & plan.sample[3]) != 0) {
      for (int i = 0; i < 4; ++i) {
        out[x + i - left] = in[x + i - left];
        targets[count + i] = out + (x + i - left);
      }
      std::memcpy(sx + count, &plan.x, sizeof plan.x);
      std::memcpy(sy + count, &plan.y, sizeof plan.y);
      std::memcpy(rx + count, &plan.xRadius, sizeof plan.xRadius);
      std::memcpy(ry + count, &plan.yRadius, sizeof plan.yRadius);
      std::memcpy(keep + count, &plan.keep, sizeof plan.keep);
      count += 4;
      if (count + 4 > kBatch) {
        if (const PF_Err err = flush(); err != PF_Err_NONE) {
          return err;
        }
      }
      continue;
    }
    for (int i = 0; i < 4; ++i) {
      Pixel* pixel = out + (x + i - left);
      *pixel = in[x + i - left];
      if (plan.hole[i] != 0) {
        MakeHole(c, pixel);
      } else if (plan.sample[i] != 0) {
        sx[count] = plan.x[i];
        sy[count] = plan.y[i];
        rx[count] = plan.xRadius[i];
        ry[count] = plan.yRadius[i];
        keep[count] = plan.keep[i];
        targets[count++] = pixel;
      }
    }
    if (count + 4 > kBatch) {
      if (const PF_Err err = flush(); err != PF_Err_NONE) {
        return err;
      }
    }
  }
  if (const PF_Err err = flush(); err != PF_Err_NONE) {
    return err;
  }
  for (; x < band.last; ++x) {
    const PF_Err err = OpeningPixel<Depth, kHigh>(c, static_cast<A_long>(x), y, in + (x - left), out + (x - left));
    if (err != PF_Err_NONE) {
      return err;
    }
  }
  copy(band.last, right);
  return PF_Err_NONE;
}

}  // namespace

PF_Err OpeningPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
  return OpeningPixel<Depth8, false>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

PF_Err OpeningPixel8High(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
  return OpeningPixel<Depth8, true>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

PF_Err OpeningPixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return OpeningPixel<Depth16, false>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

PF_Err OpeningPixel16High(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return OpeningPixel<Depth16, true>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

PF_Err OpeningPixelFloat(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out) {
  return OpeningPixel<DepthFloat, false>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

PF_Err OpeningPixelFloatHigh(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out) {
  return OpeningPixel<DepthFloat, true>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

#if defined(SKARVEL_SIMD_VERSIONS)
// The same kernels for x86-64-v3: the template is inlined into each and compiled for it.
SKARVEL_TARGET_V3 PF_Err OpeningPixel8V3(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
  return OpeningPixel<Depth8, false>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

SKARVEL_TARGET_V3 PF_Err OpeningPixel8HighV3(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
  return OpeningPixel<Depth8, true>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

SKARVEL_TARGET_V3 PF_Err OpeningPixel16V3(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return OpeningPixel<Depth16, false>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

SKARVEL_TARGET_V3 PF_Err OpeningPixel16HighV3(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return OpeningPixel<Depth16, true>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

SKARVEL_TARGET_V3 PF_Err OpeningPixelFloatV3(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in,
                                             SkarvelPixelFloat* out) {
  return OpeningPixel<DepthFloat, false>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

SKARVEL_TARGET_V3 PF_Err OpeningPixelFloatHighV3(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in,
                                                 SkarvelPixelFloat* out) {
  return OpeningPixel<DepthFloat, true>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}
#endif

// The row functions, each with the pixel kernel of its depth and quality inlined.
#define SKARVEL_ROW(name, depth, high, target)                                                            \
  target PF_Err name(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out) {      \
    return OpeningRow<depth, high>(*static_cast<const OpeningContext*>(refcon), y, left, right, in, out); \
  }
SKARVEL_ROW(OpeningRow8, Depth8, false, )
SKARVEL_ROW(OpeningRow8High, Depth8, true, )
SKARVEL_ROW(OpeningRow16, Depth16, false, )
SKARVEL_ROW(OpeningRow16High, Depth16, true, )
SKARVEL_ROW(OpeningRowFloat, DepthFloat, false, )
SKARVEL_ROW(OpeningRowFloatHigh, DepthFloat, true, )
#if defined(SKARVEL_SIMD_VERSIONS)
SKARVEL_ROW(OpeningRow8V3, Depth8, false, SKARVEL_TARGET_V3)
SKARVEL_ROW(OpeningRow8HighV3, Depth8, true, SKARVEL_TARGET_V3)
SKARVEL_ROW(OpeningRow16V3, Depth16, false, SKARVEL_TARGET_V3)
SKARVEL_ROW(OpeningRow16HighV3, Depth16, true, SKARVEL_TARGET_V3)
SKARVEL_ROW(OpeningRowFloatV3, DepthFloat, false, SKARVEL_TARGET_V3)
SKARVEL_ROW(OpeningRowFloatHighV3, DepthFloat, true, SKARVEL_TARGET_V3)
#endif
#undef SKARVEL_ROW
