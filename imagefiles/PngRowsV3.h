// The PNG writer's work on each row at x86-64-v3, 32 bytes at a time: the same bytes as its baseline code, which
// finishes each row from where these stop. Picked as the stand-in host's samplers are (effecthost::ChosenSimdLevel),
// so that SKARVEL_SIMD holds both to the baseline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/EffectWorld.h"
#include "render/SimdLevel.h"

namespace skarveltool {

#if defined(SKARVEL_SIMD_VERSIONS)
// The row's first pixels as the file holds them, four 16-bit or eight 8-bit pixels at a time; returns how many.
size_t PngRow16V3(const PF_Pixel16* in, size_t width, unsigned char* p);
size_t PngRow8V3(const PF_Pixel8* in, size_t width, unsigned char* p);

// to[i] = raw[i] - prior[i] for the first bytes; returns how many.
size_t SubtractRowV3(const unsigned char* raw, const unsigned char* prior, size_t n, unsigned char* to);

// The Sub, Up, Average and Paeth rows of the first bytes, and each filter's sum of costs added to sums (None,
// Sub, Up, Average, Paeth), as RowFilters::Run makes them; returns how many bytes. raw and prior hold bpp bytes
// before the row.
size_t FilterRowV3(const unsigned char* raw, const unsigned char* prior, size_t n, size_t bpp, unsigned char* sub,
                   unsigned char* up, unsigned char* average, unsigned char* paeth, uint64_t sums[5]);
#endif

}  // namespace skarveltool
