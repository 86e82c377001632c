// The 8-bit footprint average's division against the integer one it stands for. The quotient it computes is
// monotonic in the numerator, so being right on both sides of every multiple of an area (q x area - 1 and
// q x area) makes it right for every numerator of that area; small areas are also tried with every numerator.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "SharedDivisor.h"
#include "render/SimdLevel.h"

namespace {

using effecthost::RoundedQuotients;

#if defined(SKARVEL_SIMD_VERSIONS)
SKARVEL_TARGET_V3 void RoundedQuotientsOfVector(const uint64_t sums[4], uint64_t area, unsigned char out[4]) {
  effecthost::RoundedQuotientsV3(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums)), static_cast<int64_t>(area),
                                 out);
}
#endif

// Whether this processor runs the v3 version, which is then checked beside the baseline's.
bool RunsV3() { return ProcessorSimdLevel() == SimdLevel::kV3; }

// Checks the sums four at a time, each sum passing through every lane, in every version; returns the first wrong
// one's numerator.
bool AllExact(uint64_t area, const std::vector<uint64_t>& sums, uint64_t* wrong) {
  static const bool v3 = RunsV3();
  for (size_t i = 0; i < sums.size(); ++i) {
    uint64_t four[4];
    for (size_t k = 0; k < 4; ++k) {
      four[k] = sums[(i + k) % sums.size()];
    }
    unsigned char got[4];
    RoundedQuotients(four, area, got);
    unsigned char gotV3[4] = {got[0], got[1], got[2], got[3]};
#if defined(SKARVEL_SIMD_VERSIONS)
    if (v3) {
      RoundedQuotientsOfVector(four, area, gotV3);
    }
#endif
    for (size_t k = 0; k < 4; ++k) {
      const uint64_t expected = (four[k] + area / 2) / area;
      if (got[k] != expected || gotV3[k] != expected) {
        *wrong = four[k] + area / 2;
        return false;
      }
    }
  }
  return true;
}

// Sums whose numerators lie on both sides of each multiple of the area, up to the largest sum, 255 x area.
std::vector<uint64_t> SumsAtMultiples(uint64_t area) {
  const uint64_t half = area / 2;
  std::vector<uint64_t> sums = {0, 255 * area};
  for (uint64_t q = 1; q <= 255; ++q) {
    for (const uint64_t n : {q * area - 1, q * area}) {
      if (n >= half) {
        sums.push_back(n - half);
      }
    }
  }
  return sums;
}

TEST(SharedDivisor, EverySumOfTheSmallAreasIsExact) {
  for (uint64_t area = 1; area <= 200; ++area) {
    std::vector<uint64_t> sums(255 * area + 1);
    for (uint64_t s = 0; s < sums.size(); ++s) {
      sums[s] = s;
    }
    uint64_t wrong = 0;
    ASSERT_TRUE(AllExact(area, sums, &wrong)) << "area " << area << ", numerator " << wrong;
  }
}

TEST(SharedDivisor, BothSidesOfEveryMultipleAreExact) {
  std::vector<uint64_t> areas;
  // Every area to 2^16, and every one just below the largest an in-world footprint reaches (4 pixels a side in
  // 16.16) and the bound the sampler allows.
  for (uint64_t a = 1; a <= (uint64_t{1} << 16); ++a) {
    areas.push_back(a);
  }
  for (const uint64_t top : {uint64_t{1} << 36, effecthost::kMaxSharedDivisor}) {
    for (uint64_t a = top - 4096; a <= top; ++a) {
      areas.push_back(a);
    }
  }
  // Each power of two and its neighbours, where doubles change exponent, and products of two sides as the
  // sampler forms them.
  for (int bit = 17; bit <= 40; ++bit) {
    const uint64_t p = uint64_t{1} << bit;
    areas.insert(areas.end(), {p - 1, p + 1});
  }
  std::mt19937_64 random(36);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t width = 1 + random() % (uint64_t{1} << 19);
    const uint64_t height = 1 + random() % (uint64_t{1} << 19);
    areas.push_back(width * height);
  }
  for (const uint64_t area : areas) {
    uint64_t wrong = 0;
    ASSERT_TRUE(AllExact(area, SumsAtMultiples(area), &wrong)) << "area " << area << ", numerator " << wrong;
  }
}

}  // namespace
