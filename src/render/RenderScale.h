// How world pixels relate to frame units (full-resolution square pixels) for one frame.
#pragma once

#include "host/InOutData.h"

struct RenderScale {
  double scaleX;  // world pixels per frame unit, across
  double scaleY;
  double invScaleX;  // frame units per world pixel
  double invScaleY;
  double fixedScaleX;  // 16.16 world units per frame unit
  double fixedScaleY;
};

// The pixel aspect ratio enters the horizontal scale only.
RenderScale ComputeRenderScale(const PF_InData& inData);
