#include "render/OpeningKernel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "host/InOutData.h"
#include "render/OpeningContext.h"

namespace {

// What differs between depths: the pixel type, its alpha and the host sampler of that depth.
struct Depth8 {
  using Pixel = PF_Pixel8;
  using Alpha = A_u_char;
  static PF_Err Sample(const OpeningContext& c, PF_Fixed x, PF_Fixed y, const PF_SampPB* sample, Pixel* out) {
    return c.inData->utils->area_sample(c.inData->effect_ref, x, y, sample, out);
  }
};

struct Depth16 {
  using Pixel = PF_Pixel16;
  using Alpha = A_u_short;
  static PF_Err Sample(const OpeningContext& c, PF_Fixed x, PF_Fixed y, const PF_SampPB* sample, Pixel* out) {
    return c.inData->utils->area_sample16(c.inData->effect_ref, x, y, sample, out);
  }
};

// Colours pass unclamped; alpha times the edge stays a float, not truncated to a step.
struct DepthFloat {
  using Pixel = SkarvelPixelFloat;
  using Alpha = float;
  static PF_Err Sample(const OpeningContext& c, PF_Fixed x, PF_Fixed y, const PF_SampPB* sample, Pixel* out) {
    return c.areaSampleFloat(c.inData->effect_ref, x, y, sample, out);
  }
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
      out->alpha = 0;
      return PF_Err_NONE;
    }
    // How far inside the opening, in output pixels: the edge fades over about 1.414 of them.
    const double depth = (c.length * (v * c.amount) - c.length * n) * c.edgeScale;
    if (depth >= 1.0) {
      out->alpha = 0;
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
  // A keep of 1 leaves every alpha as it is.
  if (keep < 1.0) {
    out->alpha = static_cast<typename Depth::Alpha>(out->alpha * keep);
  }
  return err;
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
