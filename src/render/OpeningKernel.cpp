#include "render/OpeningKernel.h"

#include <algorithm>
#include <cstdint>

#include "host/InOutData.h"
#include "render/OpeningContext.h"

namespace {

// What differs between depths: the pixel type, its alpha and the host sampler of that depth.
struct Depth8 {
  using Pixel = PF_Pixel8;
  using Alpha = A_u_char;
  static PF_Err Sample(const PF_InData* inData, PF_Fixed x, PF_Fixed y, const PF_SampPB* sample, Pixel* out) {
    return inData->utils->area_sample(inData->effect_ref, x, y, sample, out);
  }
};

struct Depth16 {
  using Pixel = PF_Pixel16;
  using Alpha = A_u_short;
  static PF_Err Sample(const PF_InData* inData, PF_Fixed x, PF_Fixed y, const PF_SampPB* sample, Pixel* out) {
    return inData->utils->area_sample16(inData->effect_ref, x, y, sample, out);
  }
};

double Smooth(double t) {
  if (t <= 0.0) {
    return 0.0;
  }
  if (t >= 1.0) {
    return 1.0;
  }
  return (3.0 - 2.0 * t) * t * t;
}

// Points far outside the layer can push a position past what 16.16 holds; converting that would be undefined.
// The operand order sends NaN (a host's zero denominator) to the low bound.
PF_Fixed SaturateToFixed(double value) {
  return static_cast<PF_Fixed>(std::min(std::max(-2147483648.0, value), 2147483647.0));
}

template <class Depth>
PF_Err OpeningPixel(const OpeningContext& c, A_long x, A_long y, const typename Depth::Pixel* in,
                    typename Depth::Pixel* out) {
  *out = *in;

  const double px = x * c.invScaleX;
  const double py = y * c.invScaleY;
  const double rx = px - c.pointAX;
  const double ry = py - c.pointAY;

  // 0 at Point A, 1 at Point B.
  const double s = c.dirXOverLen * rx + c.dirYOverLen * ry;
  if (s <= 0.0 || s >= 1.0) {
    return PF_Err_NONE;
  }
  // Distance from the axis in units of length.
  double n = c.dirXOverLen * ry - c.dirYOverLen * rx;
  double side = 1.0;
  if (n < 0.0) {
    n = -n;
    side = -1.0;
  }
  if (n >= 1.0) {
    return PF_Err_NONE;
  }

  double m = 2.0 * s;
  if (m > 1.0) {
    m = 2.0 - m;
  }
  const double v = Smooth(m) * Smooth(1.0 - n);

  double keep = 1.0;
  if (v * c.amount >= n) {
    if (!c.highQuality) {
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
  const double shift = v * c.reach * side;
  const PF_Fixed sourceX = SaturateToFixed((px + shift * c.dirY) * c.fixedScaleX);
  const PF_Fixed sourceY = SaturateToFixed((py - shift * c.dirX) * c.fixedScaleY);

  // A private copy: the context is shared by every thread of the iteration.
  PF_SampPB sample = c.sample;
  if (c.highQuality) {
    double w = v;
    if (w > 0.5) {
      w = 1.0 - w;
    }
    w = 2.0 * w;
    // 32768 is half a pixel in 16.16: the footprint never shrinks below one pixel.
    sample.x_radius = SaturateToFixed(w * c.radiusX * c.fixedScaleX + 32768.0);
    sample.y_radius = SaturateToFixed(w * c.radiusY * c.fixedScaleY + 32768.0);
    sample.area = static_cast<PF_Fixed>(
        ((static_cast<int64_t>(sample.x_radius) * static_cast<int64_t>(sample.y_radius)) >> 16) * 4);
  }

  const PF_Err err = Depth::Sample(c.inData, sourceX, sourceY, &sample, out);
  out->alpha = static_cast<typename Depth::Alpha>(out->alpha * keep);
  return err;
}

}  // namespace

PF_Err OpeningPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
  return OpeningPixel<Depth8>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}

PF_Err OpeningPixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  return OpeningPixel<Depth16>(*static_cast<const OpeningContext*>(refcon), x, y, in, out);
}
