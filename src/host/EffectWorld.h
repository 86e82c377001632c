// A frame buffer as the host hands it over: the input layer and the output are both worlds.
#pragma once

#include "HostBasics.h"

struct PF_EffectWorld {
  PF_WorldFlags world_flags;  // PF_WorldFlag_DEEP marks 16 bits per channel
  void* data;                 // first pixel of the top row
  A_long rowbytes;            // bytes from one row to the next, at least width x pixel size
  A_long width;
  A_long height;
  PF_LRect extent_hint;  // (left, top, right, bottom) of the part the host needs
  PF_RationalScale pix_aspect_ratio;
  A_long origin_x;
  A_long origin_y;
  void* platform_ref;
};
using PF_LayerDef = PF_EffectWorld;
