// Pixel functions of the benchmark's own floors. They live in a shared library of their own, so that the host's
// iterate reaches them as it reaches the effect's kernel, in another module, and the floors pay what any module pays
// for being called.
#pragma once

#include "host/HostBasics.h"

extern "C" {
PF_Err SkarvelBenchCopyPixel8(void* refcon, A_long x, A_long y, PF_Pixel8* in, PF_Pixel8* out);
PF_Err SkarvelBenchCopyPixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err SkarvelBenchArithmeticPixel16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
}
