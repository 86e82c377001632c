// The per-pixel functions the host's iterate suites call, one per depth and quality.
#pragma once

#include "host/FloatWorlds.h"
#include "host/HostBasics.h"
#include "render/SimdLevel.h"

// refcon is the frame's OpeningContext. Draft first, then high quality, per depth.
PF_Err OpeningPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err OpeningPixel8High(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err OpeningPixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err OpeningPixel16High(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err OpeningPixelFloat(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out);
PF_Err OpeningPixelFloatHigh(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out);

#if defined(SKARVEL_SIMD_VERSIONS)
// The same, compiled for x86-64-v3: byte for byte the same pixels.
PF_Err OpeningPixel8V3(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err OpeningPixel8HighV3(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err OpeningPixel16V3(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err OpeningPixel16HighV3(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err OpeningPixelFloatV3(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out);
PF_Err OpeningPixelFloatHighV3(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out);
#endif
