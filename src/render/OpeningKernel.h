// The per-pixel functions the host's iterate suites call, one per depth.
#pragma once

#include "host/HostBasics.h"

// refcon is the frame's OpeningContext.
PF_Err OpeningPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err OpeningPixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
