// Everything the opening kernel needs for one frame; filled once, then only read (by several threads at once).
#pragma once

#include <cstdint>

#include "host/FloatWorlds.h"
#include "host/InOutData.h"
#include "host/RowIterate.h"
#include "host/Sampling.h"

struct OpeningContext {
  double pointAX;  // Point A, frame units
  double pointAY;
  double dirY;  // unit vector from Point A to Point B, y first
  double dirX;
  double dirYOverLen;
  double dirXOverLen;
  double radiusX;  // sampler footprint per unit of w, frame units
  double radiusY;
  double amount;  // slider x 0.005
  double reach;   // length x amount
  double length;  // distance from Point A to Point B, frame units
  double invScaleX;
  double invScaleY;
  double fixedScaleX;
  double fixedScaleY;
  double edgeScale;  // depth in frame units to output pixels at the soft edge
  PF_SampPB sample;  // zero but for src; each pixel takes its own copy
  const PF_InData* inData;
  // World pixels that can lie in the band, widened for rounding: the kernel rejects the rest with integer compares.
  A_long boxLeft;
  A_long boxTop;
  uint32_t boxWidth;  // last column minus boxLeft
  uint32_t boxHeight;
  // Float frames only: the float suite's sampler, which the utility callbacks have no slot for.
  decltype(SkarvelHostFloatSuite1::area_sample) areaSampleFloat;
  // Our own host's row suite, whose sampler takes several samples a call; null in any other host.
  const SkarvelHostRowSuite1* rows;
  // The worlds are premultiplied (our own host alone marks them): the hole clears colour with alpha, and the soft
  // edge scales both alike.
  bool premultiplied;
  // Float worlds whose pixels lie red first (our own host alone marks them): alpha is the last of the four.
  bool alphaLast;
};
