#include "PngRowsV3.h"

#if defined(SKARVEL_SIMD_VERSIONS)
#include <immintrin.h>
#endif

namespace skarveltool {

#if defined(SKARVEL_SIMD_VERSIONS)

namespace {

[[gnu::always_inline]] SKARVEL_TARGET_V3 inline __m256i Load(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::always_inline]] SKARVEL_TARGET_V3 inline void Store(unsigned char* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

// Sums of min(v, 256 - v) per byte, in four 64-bit lanes.
[[gnu::always_inline]] SKARVEL_TARGET_V3 inline __m256i CostSum(__m256i v) {
  const __m256i negated = _mm256_sub_epi8(_mm256_setzero_si256(), v);
  return _mm256_sad_epu8(_mm256_min_epu8(v, negated), _mm256_setzero_si256());
}

// The Paeth predictor of 16 bytes held in 16-bit lanes: pa <= pb and pa <= pc: a; else pb <= pc: b; else c.
[[gnu::always_inline]] SKARVEL_TARGET_V3 inline __m256i Paeth16(__m256i a, __m256i b, __m256i c) {
  const __m256i p = _mm256_sub_epi16(b, c);
  const __m256i q = _mm256_sub_epi16(a, c);
  const __m256i pa = _mm256_abs_epi16(p);
  const __m256i pb = _mm256_abs_epi16(q);
  const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(p, q));
  const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
  const __m256i bc = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
  return _mm256_blendv_epi8(a, bc, notA);
}

SKARVEL_TARGET_V3 uint64_t Total(__m256i v) {
  uint64_t lanes[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), v);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

}  // namespace

SKARVEL_TARGET_V3 size_t PngRow16V3(const PF_Pixel16* in, size_t width, unsigned char* p) {
  const __m256i top = _mm256_set1_epi16(static_cast<short>(32768));
  const __m256i belowHalf = _mm256_set1_epi16(16383);
  // alpha, red, green, blue, each low byte first, to red, green, blue, alpha, each high byte first
  const __m256i order = _mm256_setr_epi8(3, 2, 5, 4, 7, 6, 1, 0, 11, 10, 13, 12, 15, 14, 9, 8,  //
                                         3, 2, 5, 4, 7, 6, 1, 0, 11, 10, 13, 12, 15, 14, 9, 8);
  size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    __m256i v = Load(reinterpret_cast<const unsigned char*>(in + x));
    v = _mm256_min_epu16(v, top);
    // v * 65535 / 32768 rounded is 2v, less one above half way (2 x 32768 wraps to 0, less one 65535)
    v = _mm256_sub_epi16(_mm256_add_epi16(v, v), _mm256_srli_epi16(_mm256_add_epi16(v, belowHalf), 15));
    Store(p + 8 * x, _mm256_shuffle_epi8(v, order));
  }
  return x;
}

SKARVEL_TARGET_V3 size_t PngRow8V3(const PF_Pixel8* in, size_t width, unsigned char* p) {
  // alpha, red, green, blue to red, green, blue, alpha
  const __m256i order = _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12,  //
                                         1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
  size_t x = 0;
  for (; x + 8 <= width; x += 8) {
    Store(p + 4 * x, _mm256_shuffle_epi8(Load(reinterpret_cast<const unsigned char*>(in + x)), order));
  }
  return x;
}

SKARVEL_TARGET_V3 size_t SubtractRowV3(const unsigned char* raw, const unsigned char* prior, size_t n,
                                       unsigned char* to) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    Store(to + i, _mm256_sub_epi8(Load(raw + i), Load(prior + i)));
  }
  return i;
}

SKARVEL_TARGET_V3 size_t FilterRowV3(const unsigned char* raw, const unsigned char* prior, size_t n, size_t bpp,
                                     unsigned char* sub, unsigned char* up, unsigned char* average,
                                     unsigned char* paeth, uint64_t sums[5]) {
  const unsigned char* rawLeft = raw - bpp;
  const unsigned char* priorLeft = prior - bpp;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi8(1);
  __m256i sNone = zero, sSub = zero, sUp = zero, sAverage = zero, sPaeth = zero;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = Load(raw + i);
    const __m256i a = Load(rawLeft + i);
    const __m256i b = Load(prior + i);
    const __m256i c = Load(priorLeft + i);
    const __m256i dSub = _mm256_sub_epi8(x, a);
    const __m256i dUp = _mm256_sub_epi8(x, b);
    // floor((a + b) / 2): the rounded-up average less the odd bit
    const __m256i mean = _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), one));
    const __m256i dAverage = _mm256_sub_epi8(x, mean);
    // Unpacked and packed within each 128-bit half alike, so the bytes keep their places.
    const __m256i lo =
        Paeth16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(c, zero));
    const __m256i hi =
        Paeth16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(c, zero));
    const __m256i dPaeth = _mm256_sub_epi8(x, _mm256_packus_epi16(lo, hi));
    Store(sub + i, dSub);
    Store(up + i, dUp);
    Store(average + i, dAverage);
    Store(paeth + i, dPaeth);
    sNone = _mm256_add_epi64(sNone, CostSum(x));
    sSub = _mm256_add_epi64(sSub, CostSum(dSub));
    sUp = _mm256_add_epi64(sUp, CostSum(dUp));
    sAverage = _mm256_add_epi64(sAverage, CostSum(dAverage));
    sPaeth = _mm256_add_epi64(sPaeth, CostSum(dPaeth));
  }
  sums[0] += Total(sNone);
  sums[1] += Total(sSub);
  sums[2] += Total(sUp);
  sums[3] += Total(sAverage);
  sums[4] += Total(sPaeth);
  return i;
}

#endif

}  // namespace skarveltool
