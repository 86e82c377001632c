// 32-bit float worlds: an extension of our own host, for the programs that link the effect. The compositing host
// defines none of this and never hands the effect a float world, since the effect announces none to it.
#pragma once

#include <cstdint>

#include "EffectWorld.h"
#include "HostBasics.h"
#include "Sampling.h"

struct PF_InData;

// Alpha first, as in the other depths, 16 bytes. 0 to 1 is the host's range, but any value passes: nothing clamps.
struct SkarvelPixelFloat {
  float alpha;
  float red;
  float green;
  float blue;
};

// Marks a float world in world_flags, with PF_WorldFlag_DEEP clear; set by our host alone. A world that carried it
// from any other host would fail at the float suite, which only our host serves, before a pixel is read.
constexpr PF_WorldFlags SKARVEL_WorldFlag_FLOAT = 0x00010000;

// Marks a float world whose pixels lie red, green, blue, alpha in memory, as an OpenFX image holds them, rather than
// alpha first: our host renders such an image where it lies. Alpha is then the last of SkarvelPixelFloat's four.
// Set by our host alone, on the input and the output of a render alike.
constexpr PF_WorldFlags SKARVEL_WorldFlag_ALPHA_LAST = 0x00080000;

using SkarvelIteratePixelFloatFunc = PF_Err (*)(void* refcon, A_long x, A_long y, SkarvelPixelFloat* in,
                                                SkarvelPixelFloat* out);

#define kSkarvelHostFloatSuite "Skarvel Host Float Suite"
constexpr int32_t kSkarvelHostFloatSuiteVersion1 = 1;

// iterate as the other depths' iterate suites run it; area_sample as area_sample16 samples, the same footprint and
// weights, without rounding.
struct SkarvelHostFloatSuite1 {
  PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, SkarvelIteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, SkarvelPixelFloat* out);
};
