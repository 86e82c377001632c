// The sampling block handed to the host's area samplers.
#pragma once

#include "EffectWorld.h"
#include "HostBasics.h"

struct PF_SampPB {
  PF_Fixed x_radius;  // half the footprint's width, 16.16 world pixels; 0 asks for a point sample
  PF_Fixed area;      // footprint area, 16.16
  PF_Fixed y_radius;
  PF_EffectWorld* src;
  A_long samp_behave;
  A_long allow_asynch;
  A_long motion_blur;
  A_long comp_mode;
  PF_Pixel8 mask0;
  void* mask;
  A_long x_offset;
  A_long y_offset;
};
