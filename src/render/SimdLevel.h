// The instruction sets the kernels and the stand-in host's samplers have versions for. Each version gives the same
// bytes: no multiply and add is fused (-ffp-contract=off), and integer work is exact in every one. The Windows
// builds stay at the baseline.
#pragma once

#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define SKARVEL_SIMD_VERSIONS 1
// x86-64-v3's instructions, named one by one: a function for arch=x86-64-v3 would not have the baseline's small
// functions inlined into it, since g++ inlines across a change of arch only what must be.
#define SKARVEL_TARGET_V3 __attribute__((target("avx2,bmi,bmi2,fma,f16c,lzcnt,movbe,popcnt,sse4.2,cx16,sahf,xsave")))
#else
#define SKARVEL_TARGET_V3
#endif

enum class SimdLevel { kBaseline = 0, kV3 = 3 };

inline const char* SimdLevelName(SimdLevel level) { return level == SimdLevel::kV3 ? "x86-64-v3" : "x86-64"; }

// x86-64-v3 where the processor and the system run it: AVX2, FMA, BMI1 and 2, F16C, LZCNT and MOVBE, and the
// system saving the AVX registers. Read from cpuid each time, so that the module keeps no data. Measured, the
// x86-64-v4 versions (AVX-512) were no faster than these, so there are none.
inline SimdLevel ProcessorSimdLevel() {
#if defined(SKARVEL_SIMD_VERSIONS)
  // The cpuid instruction itself: clang's __get_cpuid_max returns the highest extended leaf through an int.
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid(0, a, b, c, d);
  if (a < 7) {
    return SimdLevel::kBaseline;
  }
  __cpuid(1, a, b, c, d);
  const bool leaf1 = (c & bit_FMA) && (c & bit_MOVBE) && (c & bit_OSXSAVE) && (c & bit_AVX) && (c & bit_F16C);
  if (!leaf1) {
    return SimdLevel::kBaseline;
  }
  unsigned xcr0 = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
  __cpuid_count(7, 0, a, b, c, d);
  const bool leaf7 = (b & bit_BMI) && (b & bit_AVX2) && (b & bit_BMI2);
  __cpuid(0x80000000u, a, b, c, d);
  const unsigned extended = a;
  __cpuid(0x80000001u, a, b, c, d);
  const bool lzcnt = extended >= 0x80000001u && (c & bit_LZCNT);
  return (xcr0 & 6) == 6 && leaf7 && lzcnt ? SimdLevel::kV3 : SimdLevel::kBaseline;
#else
  return SimdLevel::kBaseline;
#endif
}
