// A frame buffer as the host hands it over: the input layer and the output are both worlds.
#pragma once

#include "HostBasics.h"

struct PF_LayerDef {
  void* reserved0;
  void* reserved1;
  PF_WorldFlags world_flags;  // PF_WorldFlag_DEEP marks 16 bits per channel
  PF_PixelPtr data;           // first pixel of the top row; PF_Pixel16 in a deep world
  A_long rowbytes;            // bytes from one row to the next, at least width x pixel size
  A_long width;
  A_long height;
  PF_LRect extent_hint;  // (left, top, right, bottom) of the part the host needs
  void* platform_ref;
  A_long reserved_long1;
  void* reserved_long4;
  PF_RationalScale pix_aspect_ratio;
  void* reserved_long2;
  A_long origin_x;
  A_long origin_y;
  A_long reserved_long3;
  A_long dephault;
};
using PF_EffectWorld = PF_LayerDef;
