// Whole rows handed to the effect: an extension of our own host, for the programs that link the effect. The
// compositing host has no such suite; there the effect iterates pixel by pixel, with the same bytes.
#pragma once

#include <cstdint>

#include "EffectWorld.h"
#include "FloatWorlds.h"
#include "HostBasics.h"
#include "Sampling.h"

struct PF_InData;

// in and out point at pixel left of row y of the source and destination worlds; the pixels are of the destination
// world's depth (8-bit, 16-bit or float by its flags), and right is one past the last.
using SkarvelIterateRowFunc = PF_Err (*)(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);

#define kSkarvelHostRowSuite "Skarvel Host Row Suite"
constexpr int32_t kSkarvelHostRowSuiteVersion1 = 1;

// iterate_rows covers area as the iterate suites do, on the same threads and with the same progress, calling the
// row function once per row of it. Each sample_many takes count samples of params->src as the sampler of its depth
// would, sample i at (x[i], y[i]) into out[i] with params' footprint replaced by (x_radius[i], y_radius[i]), or
// kept where both are null; it stops at the first error.
template <class Pixel>
using SkarvelSampleManyFunc = PF_Err (*)(PF_ProgPtr effect_ref, const PF_SampPB* params, int32_t count,
                                         const PF_Fixed* x, const PF_Fixed* y, const PF_Fixed* x_radius,
                                         const PF_Fixed* y_radius, Pixel* const* out);

struct SkarvelHostRowSuite1 {
  PF_Err (*iterate_rows)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                         const PF_Rect* area, void* refcon, SkarvelIterateRowFunc row_fn, PF_EffectWorld* dst);
  SkarvelSampleManyFunc<PF_Pixel8> sample8_many;
  SkarvelSampleManyFunc<PF_Pixel16> sample16_many;
  SkarvelSampleManyFunc<SkarvelPixelFloat> sample_float_many;
};
