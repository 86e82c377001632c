// Whole rows handed to the effect: an extension of our own host, for the programs that link the effect. The
// compositing host has no such suite; there the effect iterates pixel by pixel, with the same bytes.
#pragma once

#include <cstdint>

#include "EffectWorld.h"
#include "HostBasics.h"

struct PF_InData;

// in and out point at pixel left of row y of the source and destination worlds; the pixels are of the destination
// world's depth (8-bit, 16-bit or float by its flags), and right is one past the last.
using SkarvelIterateRowFunc = PF_Err (*)(void* refcon, A_long y, A_long left, A_long right, const void* in, void* out);

#define kSkarvelHostRowSuite "Skarvel Host Row Suite"
constexpr int32_t kSkarvelHostRowSuiteVersion1 = 1;

// iterate_rows covers area as the iterate suites do, on the same threads and with the same progress, calling the
// row function once per row of it.
struct SkarvelHostRowSuite1 {
  PF_Err (*iterate_rows)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                         const PF_Rect* area, void* refcon, SkarvelIterateRowFunc row_fn, PF_EffectWorld* dst);
};
