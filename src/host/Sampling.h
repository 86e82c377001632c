// The sampling block handed to the host's area samplers.
#pragma once

#include "EffectWorld.h"
#include "HostBasics.h"

struct PF_CompositeMode {
  PF_TransferMode xfer;
  A_long rand_seed;
  A_u_char opacity;
  PF_Boolean rgb_only;
  A_u_short opacitySu;
};

struct PF_SampPB {
  PF_Fixed x_radius;  // half the footprint's width, 16.16 world pixels; 0 asks for a point sample
  PF_Fixed y_radius;
  PF_Fixed area;  // footprint area, 16.16
  PF_EffectWorld* src;
  PF_SampleEdgeBehav samp_behave;
  A_long allow_asynch;
  A_long motion_blur;
  PF_CompositeMode comp_mode;
  PF_PixelPtr mask0;
  A_u_char* fcm_table;
  A_u_char* fcd_table;
  A_long reserved[8];
};
