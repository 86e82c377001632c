#include "Division.h"

#include <benchmark/benchmark.h>
#include <libdivide.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "SharedDivisor.h"

namespace skarvelbench {

namespace {

// One footprint's four channel sums and its area, as the 8-bit area sampler divides them.
struct Case {
  uint64_t sums[4];
  uint64_t area;
};

// High quality's footprints: radii from half a pixel to two in 16.16, sums of a picture's channels.
std::vector<Case> MakeCases() {
  std::mt19937_64 random(24);
  std::vector<Case> cases(4096);
  for (Case& c : cases) {
    const uint64_t rx = 32768 + random() % (3 * 65536 / 2);
    const uint64_t ry = 32768 + random() % (3 * 65536 / 2);
    c.area = 4 * rx * ry;
    for (uint64_t& s : c.sums) {
      s = random() % (255 * c.area + 1);
    }
  }
  return cases;
}

void Division(const uint64_t sums[4], uint64_t area, unsigned char out[4]) {
  for (int k = 0; k < 4; ++k) {
    out[k] = static_cast<unsigned char>((sums[k] + area / 2) / area);
  }
}

void Libdivide(const uint64_t sums[4], uint64_t area, unsigned char out[4]) {
  const libdivide::libdivide_u64_t divider = libdivide::libdivide_u64_gen(area);
  for (int k = 0; k < 4; ++k) {
    out[k] = static_cast<unsigned char>(libdivide::libdivide_u64_do(sums[k] + area / 2, &divider));
  }
}

void LibdivideBranchfree(const uint64_t sums[4], uint64_t area, unsigned char out[4]) {
  const libdivide::libdivide_u64_branchfree_t divider = libdivide::libdivide_u64_branchfree_gen(area);
  for (int k = 0; k < 4; ++k) {
    out[k] = static_cast<unsigned char>(libdivide::libdivide_u64_branchfree_do(sums[k] + area / 2, &divider));
  }
}

// The area's reciprocal as a double, each quotient from it, then one exact step for the quotients one short
// (an exact multiple whose product rounds down): numerators below 2^48 keep every product exact.
void Reciprocal(const uint64_t sums[4], uint64_t area, unsigned char out[4]) {
  const uint64_t half = area / 2;
  const double d = static_cast<double>(area);
  const double inverse = 1.0 / d;
#if defined(__SSE2__)
  const __m128i exponent = _mm_set1_epi64x(0x4330000000000000);
  const __m128d twoTo52 = _mm_set1_pd(4503599627370496.0);
  const __m128i halves = _mm_set1_epi64x(static_cast<int64_t>(half));
  const auto quotients = [&](const uint64_t* pair) {
    const __m128i n = _mm_add_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair)), halves);
    const __m128d nd = _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(n, exponent)), twoTo52);
    const __m128d q = _mm_cvtepi32_pd(_mm_cvttpd_epi32(_mm_mul_pd(nd, _mm_set1_pd(inverse))));
    const __m128d next = _mm_add_pd(q, _mm_set1_pd(1.0));
    const __m128d oneShort = _mm_cmple_pd(_mm_mul_pd(next, _mm_set1_pd(d)), nd);
    return _mm_cvttpd_epi32(_mm_add_pd(q, _mm_and_pd(oneShort, _mm_set1_pd(1.0))));
  };
  const __m128i all = _mm_unpacklo_epi64(quotients(sums), quotients(sums + 2));
  const __m128i words = _mm_packs_epi32(all, all);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, sizeof bytes);
#else
  for (int k = 0; k < 4; ++k) {
    const uint64_t n = sums[k] + half;
    auto q = static_cast<uint64_t>(static_cast<double>(n) * inverse);
    q += (q + 1) * area <= n ? 1 : 0;
    out[k] = static_cast<unsigned char>(q);
  }
#endif
}

template <void (*Divide)(const uint64_t*, uint64_t, unsigned char*)>
void Run(benchmark::State& state) {
  static const std::vector<Case> cases = MakeCases();
  std::vector<unsigned char> out(cases.size() * 4);
  for (auto _ : state) {
    // Enough footprints a run to time in milliseconds, as the table shows every figure.
    for (int round = 0; round < 64; ++round) {
      for (size_t i = 0; i < cases.size(); ++i) {
        Divide(cases[i].sums, cases[i].area, &out[i * 4]);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void Register(const char* name, void (*fn)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, fn)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterDivisions() {
  Register("division/64-bit", Run<Division>);
  Register("division/libdivide", Run<Libdivide>);
  Register("division/libdivide-branchfree", Run<LibdivideBranchfree>);
  Register("division/double", Run<effecthost::RoundedQuotients>);
  Register("division/reciprocal", Run<Reciprocal>);
}

}  // namespace skarvelbench
