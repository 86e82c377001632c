#include "FloorPixels.h"

#include <cstdint>

PF_Err SkarvelBenchCopyPixel8(void* /*refcon*/, A_long /*x*/, A_long /*y*/, PF_Pixel8* in, PF_Pixel8* out) {
  *out = *in;
  return PF_Err_NONE;
}

PF_Err SkarvelBenchCopyPixel16(void* /*refcon*/, A_long /*x*/, A_long /*y*/, PF_Pixel16* in, PF_Pixel16* out) {
  *out = *in;
  return PF_Err_NONE;
}

// Four independent chains, so that it keeps a core as busy as the effect's kernel does, for about as long as the
// kernel's work on a pixel of the band.
PF_Err SkarvelBenchArithmeticPixel16(void* /*refcon*/, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  uint32_t h[4];
  for (uint32_t k = 0; k < 4; ++k) {
    h[k] = (static_cast<uint32_t>(x) + k) * 2654435761u ^ static_cast<uint32_t>(y);
  }
  for (int i = 0; i < 8; ++i) {
    for (uint32_t& value : h) {
      value = (value * 1664525u + 1013904223u) ^ (value >> 13);
    }
  }
  *out = *in;
  out->alpha = static_cast<A_u_short>(h[0] ^ h[1] ^ h[2] ^ h[3]);
  return PF_Err_NONE;
}
