// The per-pixel functions the host's iterate suites call, one per depth and quality, and the row functions our own
// host's row suite calls: the same pixels, a row at a time.
#pragma once

#include "host/FloatWorlds.h"
#include "host/HostBasics.h"
#include "host/RowIterate.h"
#include "render/SimdLevel.h"

// refcon is the frame's OpeningContext. Draft first, then high quality, per depth.
PF_Err OpeningPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err OpeningPixel8High(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err OpeningPixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err OpeningPixel16High(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err OpeningPixelFloat(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out);
PF_Err OpeningPixelFloatHigh(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out);

// Row functions (SkarvelIterateRowFunc), in the same order.
PF_Err OpeningRow8(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRow8High(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRow16(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRow16High(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRowFloat(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRowFloatHigh(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);

#if defined(SKARVEL_SIMD_VERSIONS)
// The same, compiled for x86-64-v3: byte for byte the same pixels.
PF_Err OpeningPixel8V3(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err OpeningPixel8HighV3(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err OpeningPixel16V3(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err OpeningPixel16HighV3(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err OpeningPixelFloatV3(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out);
PF_Err OpeningPixelFloatHighV3(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in, SkarvelPixelFloat* out);
PF_Err OpeningRow8V3(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRow8HighV3(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRow16V3(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRow16HighV3(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRowFloatV3(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
PF_Err OpeningRowFloatHighV3(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);
#endif
