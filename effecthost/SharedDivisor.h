// The rounded averages of an 8-bit footprint's four channel sums over its one area, as two double divisions of
// two lanes each. Hardware 64-bit divisions, one per channel, cost about three times as much; libdivide's and a
// double reciprocal with a correction step lie between (the benchmark's division figures).
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/SimdLevel.h"
#if defined(SKARVEL_SIMD_VERSIONS)
#include <immintrin.h>
#endif

namespace effecthost {

// Exact for every sum of up to 255 x the area: numerators and the area are then doubles without rounding, and
// area x 256 stays below 2^53, so a correctly rounded n / d short of an integer q + 1 by at least 1 / d never
// rounds up to it, while an exact multiple divides exactly.
constexpr uint64_t kMaxSharedDivisor = uint64_t{1} << 40;

// Each byte is (sums[k] + area / 2) / area, for area in [1, kMaxSharedDivisor] and sums at most 255 x area.
inline void RoundedQuotients(const uint64_t sums[4], uint64_t area, unsigned char out[4]) {
  const uint64_t half = area / 2;
#if defined(__SSE2__)
  // Integers below 2^52 as doubles: their bits under the exponent of 2^52, less 2^52.
  const __m128i exponent = _mm_set1_epi64x(0x4330000000000000);
  const __m128d twoTo52 = _mm_set1_pd(4503599627370496.0);
  const __m128i halves = _mm_set1_epi64x(static_cast<int64_t>(half));
  const __m128d d = _mm_set1_pd(static_cast<double>(area));
  const auto quotients = [&](const uint64_t* pair) {
    const __m128i n = _mm_add_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair)), halves);
    const __m128d nd = _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(n, exponent)), twoTo52);
    return _mm_cvttpd_epi32(_mm_div_pd(nd, d));
  };
  const __m128i all = _mm_unpacklo_epi64(quotients(sums), quotients(sums + 2));
  const __m128i words = _mm_packs_epi32(all, all);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, sizeof bytes);
#else
  const auto d = static_cast<double>(area);
  for (int k = 0; k < 4; ++k) {
    out[k] = static_cast<unsigned char>(static_cast<double>(sums[k] + half) / d);
  }
#endif
}

#if defined(SKARVEL_SIMD_VERSIONS)
// The same bytes from the four sums in one vector, in one division of four lanes.
[[gnu::always_inline]] SKARVEL_TARGET_V3 inline void RoundedQuotientsV3(__m256i sums, int64_t area, void* out) {
  const __m256i n = _mm256_add_epi64(sums, _mm256_set1_epi64x(area / 2));
  const __m256d nd = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(n, _mm256_set1_epi64x(0x4330000000000000))),
                                   _mm256_set1_pd(4503599627370496.0));
  const __m128i quotients = _mm256_cvttpd_epi32(_mm256_div_pd(nd, _mm256_set1_pd(static_cast<double>(area))));
  const __m128i words = _mm_packs_epi32(quotients, quotients);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, sizeof bytes);
}
#endif

}  // namespace effecthost
