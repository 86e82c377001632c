/*
 * Turns the host's downsample and pixel aspect fractions into per-axis scales, then derives the
 * inverses and 16.16 multiples from those.
 */
#include "render/RenderScale.h"

RenderScale ComputeRenderScale(const PF_InData& inData) {
  RenderScale scale{};
  // Den over num, since wider pixels mean fewer columns per frame unit.
  const double aspect =
      static_cast<double>(inData.pixel_aspect_ratio.den) / static_cast<double>(inData.pixel_aspect_ratio.num);
  // Half resolution with 2:1 pixels gives 1 * 0.5 / 2 = 0.25, hence invScaleX 4 and fixedScaleX
  // 16384.
  scale.scaleX = static_cast<double>(inData.downsample_x.num) * aspect / static_cast<double>(inData.downsample_x.den);
  scale.scaleY = static_cast<double>(inData.downsample_y.num) / static_cast<double>(inData.downsample_y.den);
  scale.invScaleX = 1.0 / scale.scaleX;
  scale.invScaleY = 1.0 / scale.scaleY;
  scale.fixedScaleX = scale.scaleX * 65536.0;
  scale.fixedScaleY = scale.scaleY * 65536.0;
  return scale;
}
