// The host's area samplers. Pixel centres lie on integer coordinates; everything outside the world is transparent
// black. The 8- and 16-bit arithmetic is integer and the float arithmetic plain IEEE, so a sample is the same on
// every platform and every thread.
//
// A straight world's colour is averaged weighted by alpha, Σ(w a c) / Σ(w a), and its alpha by the weights alone,
// Σ(w a) / Σ(w): transparent pixels, inside the world or beyond its edges, add nothing to colour, so a shape's edge
// keeps its colour while its alpha falls off; colour is 0 where no alpha is. Where every alpha is at its maximum
// and nothing lies beyond the edges that is each channel's average, and those samples take its shorter way. A
// premultiplied world, or one whose host asked for it, averages each channel on its own.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "HostCallbacks.h"
#if defined(SKARVEL_SIMD_VERSIONS)
#include <immintrin.h>
#endif
#include "SharedDivisor.h"

namespace effecthost {

namespace {

// Sums of many weighted 16-bit samples outgrow 64 bits for large footprints.
__extension__ typedef unsigned __int128 Wide;

constexpr int64_t kOne = 65536;   // one pixel in 16.16
constexpr int64_t kHalf = 32768;  // half a pixel

// This thread's sampler calls for the command whose iterate band it is running (ScopedSampleTally); call is null
// while the host is set to fail a sampler call, so the common path need not look at faults.
struct SampleTally {
  CommandCall* call = nullptr;
  int64_t calls = 0;
};
// Not initial-exec: that takes the static TLS space the loader keeps for objects opened late, which a host that has
// loaded many objects may have used up, and then the frei0r filter would not load at all. Inside the filter the
// tally is found through a TLS descriptor where the compiler has them (-mtls-dialect=gnu2, see CMakeLists.txt): a
// call that keeps every register but its result, so the point samples still save few. The sampler benchmark builds
// an initial-exec filter as its baseline.
#if defined(SKARVEL_TALLY_INITIAL_EXEC)
[[gnu::tls_model("initial-exec")]]
#endif
thread_local SampleTally tTally;

template <class Pixel>
const Pixel* RowOf(const PF_EffectWorld& world, int64_t y) {
  return reinterpret_cast<const Pixel*>(reinterpret_cast<const char*>(world.data) +
                                        static_cast<ptrdiff_t>(y) * world.rowbytes);
}

// Floor of a 16.16 value in pixels: the shift of a negative value rounds down.
int64_t FloorPixel(int64_t fixed) { return fixed >> 16; }

// Whether all four neighbours of a point sample lie inside the world. x >> 16 is the floor in pixels, 16 bits wide,
// so x0 + 1 cannot overflow; a width and height above the neighbours' are positive.
[[gnu::always_inline]] inline bool NeighboursInside(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y) {
  const A_long x0 = x >> 16;
  const A_long y0 = y >> 16;
  return (x0 | y0) >= 0 && x0 + 1 < world.width && y0 + 1 < world.height;
}

struct Channels {
  uint64_t a = 0, r = 0, g = 0, b = 0;
};

// Whether colour is weighted by alpha in this world's samples.
[[gnu::always_inline]] inline bool WeighsByAlpha(const PF_EffectWorld& world) {
  return (world.world_flags & (SKARVEL_WorldFlag_PREMULTIPLIED | kWorldFlagChannelAverage)) == 0;
}

template <class Pixel>
constexpr uint32_t kOpaque = std::is_same_v<Pixel, PF_Pixel8> ? PF_MAX_CHAN8 : PF_MAX_CHAN16;

// Sums of pixels weighted by w for alpha and by w x alpha for colour. Sum holds (w x alpha x colour) summed.
template <class Sum>
struct AlphaWeighted {
  Sum a = 0, r = 0, g = 0, b = 0;

  template <class Pixel>
  void Add(const Pixel& p, Sum weight) {
    const Sum wa = weight * p.alpha;
    a += wa;
    r += wa * p.red;
    g += wa * p.green;
    b += wa * p.blue;
  }
  void Add(const AlphaWeighted& row, Sum weight) {
    a += row.a * weight;
    r += row.r * weight;
    g += row.g * weight;
    b += row.b * weight;
  }
  // alpha rounded against the weights' whole; colour against the alpha found, 0 where none is.
  template <class Pixel>
  void Store(Sum whole, Pixel* out) const {
    using Channel = decltype(out->alpha);
    out->alpha = static_cast<Channel>((a + whole / 2) / whole);
    const auto colour = [&](Sum c) { return a == 0 ? Channel{0} : static_cast<Channel>((c + a / 2) / a); };
    out->red = colour(r);
    out->green = colour(g);
    out->blue = colour(b);
  }
};

// A point sample of straight pixels weighted by alpha, its four neighbours' weights summing to 2^32; neighbours
// outside the world, or of weight 0, add nothing. 16-bit products of weight, alpha and colour outgrow 64 bits.
template <class Pixel>
[[gnu::noinline]] void BlendWeighted(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, Pixel* out) {
  using Sum = std::conditional_t<std::is_same_v<Pixel, PF_Pixel8>, uint64_t, Wide>;
  const int64_t x0 = FloorPixel(x);
  const int64_t y0 = FloorPixel(y);
  const uint64_t fx = static_cast<uint64_t>(x - x0 * kOne);
  const uint64_t fy = static_cast<uint64_t>(y - y0 * kOne);
  const uint64_t wx[2] = {kOne - fx, fx};
  const uint64_t wy[2] = {kOne - fy, fy};
  AlphaWeighted<Sum> sum;
  for (int j = 0; j < 2; ++j) {
    const int64_t row = y0 + j;
    if (row < 0 || row >= world.height || wy[j] == 0) {
      continue;
    }
    const Pixel* line = RowOf<Pixel>(world, row);
    for (int i = 0; i < 2; ++i) {
      const int64_t col = x0 + i;
      if (col < 0 || col >= world.width || wx[i] == 0) {
        continue;
      }
      sum.Add(line[col], static_cast<Sum>(wx[i] * wy[j]));
    }
  }
  sum.Store(Sum{1} << 32, out);
}

template <class Pixel>
void Accumulate(Channels& sum, const Pixel& p, uint64_t weight) {
  sum.a += p.alpha * weight;
  sum.r += p.red * weight;
  sum.g += p.green * weight;
  sum.b += p.blue * weight;
}

#if defined(__SSE2__)
void Store(__m128i lanes, PF_Pixel8* out) {
  const __m128i words = _mm_packs_epi32(lanes, lanes);
  const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, sizeof bytes);
}

// Lanes 0 and 2 of a times w0 plus those of b times w1, as two 64-bit sums.
__m128i Weigh(__m128i a, __m128i b, __m128i w0, __m128i w1) {
  return _mm_add_epi64(_mm_mul_epu32(a, w0), _mm_mul_epu32(b, w1));
}

// A row's two pixels weighted across, per channel as 32 bits: left x (65536 - fx) + right x fx, below 2^32. The
// words hold the left pixel's channels then the right one's, against a weight word each: a product is its low word
// and its high word, so 16-bit multiplies give it whole. fx of 0 would need a weight of 65536: the left pixel's
// channels moved up a word are then the row.
__m128i AcrossRow(__m128i words, __m128i weights, bool onColumn) {
  if (onColumn) {
    return _mm_unpacklo_epi16(_mm_setzero_si128(), words);
  }
  const __m128i low = _mm_mullo_epi16(words, weights);
  const __m128i high = _mm_mulhi_epu16(words, weights);
  return _mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high));
}

// The exact sums of the scalar blend below: each row across in 32-bit lanes, then down in 64-bit ones, alpha and
// green in the even lanes, red and blue in the odd ones. Returns whether all four pixels are opaque.
[[gnu::always_inline]] inline bool BlendFour(const PF_Pixel16* top, const PF_Pixel16* bottom, uint32_t fx, uint32_t fy,
                                             PF_Pixel16* out) {
  const bool onColumn = fx == 0;
  const __m128i pair = _mm_cvtsi32_si128(static_cast<int>((65536 - fx) | (fx << 16)));
  const __m128i weights = _mm_shuffle_epi32(_mm_unpacklo_epi16(pair, pair), 0x50);
  const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
  const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom));
  const __m128i full = _mm_set1_epi16(static_cast<short>(PF_MAX_CHAN16));
  // Alpha is each pixel's first word: bytes 0, 1, 8 and 9 of the mask.
  const int opaque = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(upper, full), _mm_cmpeq_epi16(lower, full)));
  const __m128i hTop = AcrossRow(upper, weights, onColumn);
  const __m128i hBottom = AcrossRow(lower, weights, onColumn);
  const __m128i wy0 = _mm_set1_epi32(static_cast<int>(65536 - fy));
  const __m128i wy1 = _mm_set1_epi32(static_cast<int>(fy));
  const __m128i round = _mm_set1_epi64x(int64_t{1} << 31);
  const __m128i even = _mm_add_epi64(Weigh(hTop, hBottom, wy0, wy1), round);
  const __m128i odd = _mm_add_epi64(Weigh(_mm_srli_epi64(hTop, 32), _mm_srli_epi64(hBottom, 32), wy0, wy1), round);
  // Each channel is its lane's upper half: alpha, green, red, blue as 32-bit lanes, then red and blue moved up a
  // word beside alpha and green.
  const __m128i channels = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), 0xDD));
  const __m128i words = _mm_or_si128(channels, _mm_slli_epi32(_mm_unpackhi_epi64(channels, channels), 16));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), words);
  return (opaque & 0x0303) == 0x0303;
}

// A 16-bit fraction f as the signed word pair (f >> 1, f & 1): against a pair (2d, d), pmaddwd gives d x f exactly.
__m128i HalvedWeight(uint32_t f) { return _mm_set1_epi32(static_cast<int>((f >> 1) | ((f & 1) << 16))); }

// The same exact sum for 8-bit pixels, all four channels at once and every step within 32 bits.
// Across: h = left x 65536 + (right - left) x fx, below 2^24. Down: the sum is S = hTop x 65536 + e x fy with
// e = hBottom - hTop; split e = eHigh x 65536 + eLow (eLow unsigned 16 bits), and
// (S + 2^31) >> 32 = (hTop + eHigh x fy + ((eLow x fy) >> 16) + 32768) >> 16, since the bits dropped from the
// low part's product never reach a multiple of 65536. Returns whether all four pixels are opaque.
[[gnu::always_inline]] inline bool BlendFour(const PF_Pixel8* top, const PF_Pixel8* bottom, uint32_t fx, uint32_t fy,
                                             PF_Pixel8* out) {
  const __m128i zero = _mm_setzero_si128();
  // The upper left, lower left, upper right and lower right pixels.
  const __m128i corners = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)));
  // Alpha is each pixel's first byte.
  const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi8(corners, _mm_set1_epi8(static_cast<char>(0xFF))));
  const __m128i left = _mm_unpacklo_epi8(corners, zero);  // upper then lower, channels as words
  __m128i hTop = _mm_unpacklo_epi16(zero, left);
  __m128i hBottom = _mm_unpackhi_epi16(zero, left);
  // On a column the right pixels weigh nothing.
  if (fx != 0) {
    const __m128i d = _mm_sub_epi16(_mm_unpackhi_epi8(corners, zero), left);
    const __m128i twiceD = _mm_add_epi16(d, d);
    const __m128i wx = HalvedWeight(fx);
    hTop = _mm_add_epi32(hTop, _mm_madd_epi16(_mm_unpacklo_epi16(twiceD, d), wx));
    hBottom = _mm_add_epi32(hBottom, _mm_madd_epi16(_mm_unpackhi_epi16(twiceD, d), wx));
  }

  const __m128i e = _mm_sub_epi32(hBottom, hTop);
  // (2 x eHigh, eHigh) as a word pair: eHigh is e's upper word, its double e's bits 16 to 30 moved up one.
  const __m128i eHighPair = _mm_or_si128(_mm_and_si128(e, _mm_set1_epi32(static_cast<int>(0xFFFF0000u))),
                                         _mm_and_si128(_mm_srli_epi32(e, 15), _mm_set1_epi32(0xFFFE)));
  const __m128i eHighFy = _mm_madd_epi16(eHighPair, HalvedWeight(fy));
  // The upper words meet a weight of 0, leaving (eLow x fy) >> 16 in each lane.
  const __m128i eLowFy = _mm_mulhi_epu16(e, _mm_set1_epi32(static_cast<int>(fy)));
  const __m128i sum = _mm_add_epi32(_mm_add_epi32(hTop, eHighFy), _mm_add_epi32(eLowFy, _mm_set1_epi32(32768)));
  Store(_mm_srai_epi32(sum, 16), out);
  return (opaque & 0x1111) == 0x1111;
}
#endif

// Weights of the four neighbours in 16 bits each: their products sum to 2^32. Where all four neighbours lie inside
// the world, each row is weighted across first: every partial sum is exact and fits 32 bits, so the total is the
// same as weighting each neighbour by its product of weights. top is the upper left neighbour. Returns whether all
// four are opaque.
template <class Pixel>
[[gnu::always_inline]] inline bool BlendInside(const Pixel* top, A_long rowbytes, PF_Fixed x, PF_Fixed y, Pixel* out) {
  const auto fx = static_cast<uint32_t>(x & 0xFFFF);
  const auto fy = static_cast<uint32_t>(y & 0xFFFF);
  const Pixel* bottom = reinterpret_cast<const Pixel*>(reinterpret_cast<const char*>(top) + rowbytes);
#if defined(__SSE2__)
  return BlendFour(top, bottom, fx, fy, out);
#else
  const uint32_t wx0 = 65536 - fx;
  const uint64_t wy0 = 65536 - fy;
  const auto blend = [&](uint32_t t0, uint32_t t1, uint32_t b0, uint32_t b1) {
    const uint64_t sum = (t0 * wx0 + t1 * fx) * wy0 + uint64_t{b0 * wx0 + b1 * fx} * fy;
    return static_cast<decltype(out->alpha)>((sum + (uint64_t{1} << 31)) >> 32);
  };
  out->alpha = blend(top[0].alpha, top[1].alpha, bottom[0].alpha, bottom[1].alpha);
  out->red = blend(top[0].red, top[1].red, bottom[0].red, bottom[1].red);
  out->green = blend(top[0].green, top[1].green, bottom[0].green, bottom[1].green);
  out->blue = blend(top[0].blue, top[1].blue, bottom[0].blue, bottom[1].blue);
  constexpr uint32_t kMax = kOpaque<Pixel>;
  return ((top[0].alpha ^ kMax) | (top[1].alpha ^ kMax) | (bottom[0].alpha ^ kMax) | (bottom[1].alpha ^ kMax)) == 0;
#endif
}

// Any neighbour outside the world counts as transparent black.
template <class Pixel>
[[gnu::noinline]] void SampleBilinearNearEdge(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, Pixel* out) {
  if (WeighsByAlpha(world)) {
    BlendWeighted(world, x, y, out);
    return;
  }
  const int64_t x0 = FloorPixel(x);
  const int64_t y0 = FloorPixel(y);
  const uint64_t fx = static_cast<uint64_t>(x - x0 * kOne);
  const uint64_t fy = static_cast<uint64_t>(y - y0 * kOne);
  const uint64_t wx[2] = {kOne - fx, fx};
  const uint64_t wy[2] = {kOne - fy, fy};
  Channels sum;
  for (int j = 0; j < 2; ++j) {
    const int64_t row = y0 + j;
    if (row < 0 || row >= world.height || wy[j] == 0) {
      continue;
    }
    const Pixel* line = RowOf<Pixel>(world, row);
    for (int i = 0; i < 2; ++i) {
      const int64_t col = x0 + i;
      if (col < 0 || col >= world.width || wx[i] == 0) {
        continue;
      }
      Accumulate(sum, line[col], wx[i] * wy[j]);
    }
  }
  constexpr uint64_t kRound = uint64_t{1} << 31;
  using Channel = decltype(out->alpha);
  out->alpha = static_cast<Channel>((sum.a + kRound) >> 32);
  out->red = static_cast<Channel>((sum.r + kRound) >> 32);
  out->green = static_cast<Channel>((sum.g + kRound) >> 32);
  out->blue = static_cast<Channel>((sum.b + kRound) >> 32);
}

// How much of pixel i's span [i - 1/2, i + 1/2] lies within [lo, hi], in 16.16.
int64_t Coverage(int64_t i, int64_t lo, int64_t hi) {
  const int64_t start = std::max(lo, i * kOne - kHalf);
  const int64_t end = std::min(hi, i * kOne + kHalf);
  return end > start ? end - start : 0;
}

// The box of AverageBox below, colour weighted by alpha. 8-bit sums fit where the plain ones do; 16-bit ones, a
// product of weight, alpha and colour apiece, are held wide.
// The box's bounds are worked out again rather than kept from the plain average, which is then the same code as
// where nothing is weighted.
template <class Sum, class Pixel>
void AverageBoxWeighted(const PF_EffectWorld& world, int64_t left, int64_t right, int64_t top, int64_t bottom,
                        Pixel* out) {
  using WeightedSum = std::conditional_t<std::is_same_v<Pixel, PF_Pixel8>, Sum, Wide>;
  const int64_t i0 = std::max<int64_t>(FloorPixel(left + kHalf), 0);
  const int64_t i1 = std::min<int64_t>(FloorPixel(right + kHalf - 1), world.width - 1);
  const int64_t j0 = std::max<int64_t>(FloorPixel(top + kHalf), 0);
  const int64_t j1 = std::min<int64_t>(FloorPixel(bottom + kHalf - 1), world.height - 1);
  const auto firstCover = static_cast<uint64_t>(Coverage(i0, left, right));
  const auto lastCover = static_cast<uint64_t>(Coverage(i1, left, right));
  AlphaWeighted<WeightedSum> total;
  for (int64_t j = j0; j <= j1; ++j) {
    const int64_t coverY = Coverage(j, top, bottom);
    if (coverY == 0) {
      continue;
    }
    const Pixel* line = RowOf<Pixel>(world, j);
    AlphaWeighted<WeightedSum> row;
    if (i0 <= i1) {
      row.Add(line[i0], firstCover);
    }
    for (int64_t i = i0 + 1; i < i1; ++i) {
      row.Add(line[i], kOne);
    }
    if (i0 < i1) {
      row.Add(line[i1], lastCover);
    }
    total.Add(row, static_cast<WeightedSum>(coverY));
  }
  total.Store(static_cast<WeightedSum>(right - left) * static_cast<WeightedSum>(bottom - top), out);
}

template <class Pixel>
[[gnu::noinline]] void AverageBoxWeighted(const PF_EffectWorld& world, int64_t left, int64_t right, int64_t top,
                                          int64_t bottom, bool narrow, Pixel* out) {
  if (narrow) {
    AverageBoxWeighted<uint64_t>(world, left, right, top, bottom, out);
  } else {
    AverageBoxWeighted<Wide>(world, left, right, top, bottom, out);
  }
}

// Sum is wide enough for 65535 x the box's area. Returns whether alpha is at its maximum over the whole box, none of
// it beyond the world: then the plain average is also the one weighted by alpha.
template <class Sum, class Pixel>
bool AverageBox(const PF_EffectWorld& world, int64_t left, int64_t right, int64_t top, int64_t bottom, Pixel* out) {
  const int64_t i0 = std::max<int64_t>(FloorPixel(left + kHalf), 0);
  const int64_t i1 = std::min<int64_t>(FloorPixel(right + kHalf - 1), world.width - 1);
  const int64_t j0 = std::max<int64_t>(FloorPixel(top + kHalf), 0);
  const int64_t j1 = std::min<int64_t>(FloorPixel(bottom + kHalf - 1), world.height - 1);
  // Only the first and last columns can be partly covered.
  const auto firstCover = static_cast<uint64_t>(Coverage(i0, left, right));
  const auto lastCover = static_cast<uint64_t>(Coverage(i1, left, right));

  Sum total[4] = {0, 0, 0, 0};
  for (int64_t j = j0; j <= j1; ++j) {
    const int64_t coverY = Coverage(j, top, bottom);
    if (coverY == 0) {
      continue;
    }
    const Pixel* line = RowOf<Pixel>(world, j);
    Channels row;
    if (i0 <= i1) {
      Accumulate(row, line[i0], firstCover);
    }
    for (int64_t i = i0 + 1; i < i1; ++i) {
      Accumulate(row, line[i], kOne);
    }
    if (i0 < i1) {
      Accumulate(row, line[i1], lastCover);
    }
    const auto wy = static_cast<Sum>(coverY);
    total[0] += row.a * wy;
    total[1] += row.r * wy;
    total[2] += row.g * wy;
    total[3] += row.b * wy;
  }
  const auto area = static_cast<Sum>(right - left) * static_cast<Sum>(bottom - top);
  const bool opaque = total[0] == static_cast<Sum>(kOpaque<Pixel>) * area;
  // A box's weights add up to at most its area, so 8-bit sums are within 255 x the area.
  if constexpr (std::is_same_v<Pixel, PF_Pixel8> && std::is_same_v<Sum, uint64_t>) {
    if (area <= kMaxSharedDivisor) {
      const uint64_t sums[4] = {total[0], total[1], total[2], total[3]};
      unsigned char bytes[4];
      RoundedQuotients(sums, area, bytes);
      std::memcpy(out, bytes, sizeof bytes);
      return opaque;
    }
  }
  using Channel = decltype(out->alpha);
  const auto average = [&](Sum sum) { return static_cast<Channel>((sum + area / 2) / area); };
  out->alpha = average(total[0]);
  out->red = average(total[1]);
  out->green = average(total[2]);
  out->blue = average(total[3]);
  return opaque;
}

// Box average over [x - rx, x + rx] x [y - ry, y + ry], each pixel weighted by the part of it the box covers and
// the whole divided by the box's area: what lies outside the world lowers alpha, and colour too where each channel
// is averaged on its own.
template <class Pixel>
[[gnu::noinline]] void SampleBox(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed rx, PF_Fixed ry,
                                 Pixel* out) {
  const int64_t left = static_cast<int64_t>(x) - rx;
  const int64_t right = static_cast<int64_t>(x) + rx;
  const int64_t top = static_cast<int64_t>(y) - ry;
  const int64_t bottom = static_cast<int64_t>(y) + ry;
  // Below 2^23 on each side (128 pixels) 65535 x the area fits 64 bits, whose division is far cheaper.
  constexpr int64_t kNarrowSide = int64_t{1} << 23;
  const bool narrow = right - left < kNarrowSide && bottom - top < kNarrowSide;
  const bool opaque = narrow ? AverageBox<uint64_t>(world, left, right, top, bottom, out)
                             : AverageBox<Wide>(world, left, right, top, bottom, out);
  if (__builtin_expect(!opaque, 0) && WeighsByAlpha(world)) {
    AverageBoxWeighted(world, left, right, top, bottom, narrow, out);
  }
}

#if defined(__SSE2__)
// A small box's edges in 16.16 and the first and last pixels it reaches across and down.
struct SmallBoxEdges {
  int64_t left, right, top, bottom;
  int64_t i0, i1, j0, j1;
};

// Whether the box spans at most 4 x 4 pixels wholly inside the world, with 4 pixels from its first column in the
// row, as both versions of the small box read it; its edges in box.
[[gnu::always_inline]] inline bool SmallBoxFits(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed rx,
                                                PF_Fixed ry, SmallBoxEdges* box) {
  box->left = static_cast<int64_t>(x) - rx;
  box->right = static_cast<int64_t>(x) + rx;
  box->top = static_cast<int64_t>(y) - ry;
  box->bottom = static_cast<int64_t>(y) + ry;
  box->i0 = FloorPixel(box->left + kHalf);
  box->i1 = FloorPixel(box->right + kHalf - 1);
  box->j0 = FloorPixel(box->top + kHalf);
  box->j1 = FloorPixel(box->bottom + kHalf - 1);
  return box->i0 >= 0 && box->j0 >= 0 && box->i0 + 4 <= world.width && box->j1 < world.height &&
         box->i1 - box->i0 <= 3 && box->j1 - box->j0 <= 3;
}

// An 8-bit box of at most 4 x 4 pixels wholly inside the world, whose 4 pixels from the first column lie in the
// row: the same exact sums as AverageBox, all four channels at once. Returns false, doing nothing, for any other,
// and for a box of a straight world whose alpha is not at its maximum throughout.
// A channel c against a weight w up to 65536 is the word pair (2c, c) against (h, w - 2h), h = min(w / 2, 32767),
// so pmaddwd gives c x w; a row's four products stay below 2^26 and its weight down takes them to 64 bits.
[[gnu::always_inline]] inline bool SampleSmallBox(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed rx,
                                                  PF_Fixed ry, PF_Pixel8* out) {
  SmallBoxEdges box;
  if (!SmallBoxFits(world, x, y, rx, ry, &box)) {
    return false;
  }
  const auto [left, right, top, bottom, i0, i1, j0, j1] = box;
  __m128i weights[4];
  for (int k = 0; k < 4; ++k) {
    const auto w = static_cast<uint32_t>(i0 + k <= i1 ? Coverage(i0 + k, left, right) : 0);
    const uint32_t h = std::min(w >> 1, 32767u);
    weights[k] = _mm_set1_epi32(static_cast<int>(h | ((w - 2 * h) << 16)));
  }
  const __m128i zero = _mm_setzero_si128();
  __m128i even = zero;  // 64-bit sums of lanes 0 and 2
  __m128i odd = zero;   // and of lanes 1 and 3
  for (int64_t j = j0; j <= j1; ++j) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(RowOf<PF_Pixel8>(world, j) + i0));
    const __m128i first = _mm_unpacklo_epi8(pixels, zero);  // pixels 0 and 1, channels as words
    const __m128i second = _mm_unpackhi_epi8(pixels, zero);
    const __m128i first2 = _mm_add_epi16(first, first);
    const __m128i second2 = _mm_add_epi16(second, second);
    const __m128i row = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(first2, first), weights[0]),
                                                    _mm_madd_epi16(_mm_unpackhi_epi16(first2, first), weights[1])),
                                      _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(second2, second), weights[2]),
                                                    _mm_madd_epi16(_mm_unpackhi_epi16(second2, second), weights[3])));
    const __m128i wy = _mm_set1_epi32(static_cast<int>(Coverage(j, top, bottom)));
    even = _mm_add_epi64(even, _mm_mul_epu32(row, wy));
    odd = _mm_add_epi64(odd, _mm_mul_epu32(_mm_srli_epi64(row, 32), wy));
  }
  uint64_t sums[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums), _mm_unpacklo_epi64(even, odd));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + 2), _mm_unpackhi_epi64(even, odd));
  // At most 4 pixels a side, the area is at most 2^36. The lanes, and so sums, keep the channels' order in memory.
  const auto area = static_cast<uint64_t>(right - left) * static_cast<uint64_t>(bottom - top);
  // Colour weighted by alpha is the long way's, unless every alpha is at its maximum.
  if (sums[0] != PF_MAX_CHAN8 * area && WeighsByAlpha(world)) {
    return false;
  }
  unsigned char bytes[4];
  RoundedQuotients(sums, area, bytes);
  std::memcpy(out, bytes, sizeof bytes);
  return true;
}
#endif

// clang keeps SampleSmallBoxV3 below out of line, a call a sample, so its builds take the baseline's box, inlined,
// in both versions.
#if defined(SKARVEL_SIMD_VERSIONS) && !defined(__clang__)
#define SKARVEL_SMALL_BOX_V3 1
#endif

#if defined(SKARVEL_SMALL_BOX_V3)
// Coverage of the four pixels from first by [lo, hi], measured from that one's start: lo lies within the first
// pixel and hi within four of it, and a pixel past hi covers nothing.
[[gnu::always_inline]] SKARVEL_TARGET_V3 inline __m128i CoverFour(int64_t lo, int64_t hi, int64_t first) {
  const __m128i steps = _mm_setr_epi32(0, kOne, 2 * kOne, 3 * kOne);
  const int64_t start = first * kOne - kHalf;
  const __m128i from = _mm_max_epi32(_mm_set1_epi32(static_cast<int>(lo - start)), steps);
  const __m128i to =
      _mm_min_epi32(_mm_set1_epi32(static_cast<int>(hi - start)), _mm_add_epi32(steps, _mm_set1_epi32(kOne)));
  return _mm_max_epi32(_mm_sub_epi32(to, from), _mm_setzero_si128());
}

// Four pixels of a row, their channels times the row's weight, added to the columns' sums.
[[gnu::always_inline]] SKARVEL_TARGET_V3 inline void AddRow(const unsigned char* row, __m256i weight, __m256i& down01,
                                                            __m256i& down23) {
  const __m256i p01 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)));
  const __m256i p23 = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + 8)));
  down01 = _mm256_add_epi32(down01, _mm256_mullo_epi32(p01, weight));
  down23 = _mm256_add_epi32(down23, _mm256_mullo_epi32(p23, weight));
}

// SampleSmallBox for x86-64-v3, the same exact sums and the same answer: down first, each column's channels times
// the rows' coverage in 32 bits (at most 255 x 4 pixels' worth), then across in 64. Every box takes three rows,
// those past its last one at weight 0 and read from that last row, so that no branch hangs on a height of one to
// three; a fourth is rarer. Not always_inline, which the templates of both versions that reach it could not take:
// g++ inlines it into the v3 functions they are inlined into.
SKARVEL_TARGET_V3 inline bool SampleSmallBoxV3(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed rx,
                                               PF_Fixed ry, PF_Pixel8* out) {
  SmallBoxEdges box;
  if (!SmallBoxFits(world, x, y, rx, ry, &box)) {
    return false;
  }
  const auto [left, right, top, bottom, i0, i1, j0, j1] = box;
  const __m128i wx = CoverFour(left, right, i0);
  const __m128i wy = CoverFour(top, bottom, j0);
  // Rows past the box's last one are that row again, at weight 0.
  const auto* row0 = reinterpret_cast<const unsigned char*>(RowOf<PF_Pixel8>(world, j0) + i0);
  const int64_t lastRow = j1 - j0;
  const ptrdiff_t rowbytes = world.rowbytes;
  const unsigned char* row1 = lastRow >= 1 ? row0 + rowbytes : row0;
  const unsigned char* row2 = lastRow >= 2 ? row1 + rowbytes : row1;
  const unsigned char* row3 = lastRow >= 3 ? row2 + rowbytes : row2;
  // Columns 0 and 1, and 2 and 3, four channels each.
  __m256i down01 = _mm256_setzero_si256();
  __m256i down23 = _mm256_setzero_si256();
  AddRow(row0, _mm256_broadcastd_epi32(wy), down01, down23);
  AddRow(row1, _mm256_broadcastd_epi32(_mm_shuffle_epi32(wy, 0x55)), down01, down23);
  AddRow(row2, _mm256_broadcastd_epi32(_mm_shuffle_epi32(wy, 0xAA)), down01, down23);
  if (lastRow == 3) {
    AddRow(row3, _mm256_broadcastd_epi32(_mm_shuffle_epi32(wy, 0xFF)), down01, down23);
  }
  const __m256i wide = _mm256_castsi128_si256(wx);
  const __m256i w01 = _mm256_permutevar8x32_epi32(wide, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
  const __m256i w23 = _mm256_permutevar8x32_epi32(wide, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3));
  // Alpha and green in the even lanes, red and blue in the odd ones; a column's weight fills its four lanes.
  const __m256i even = _mm256_add_epi64(_mm256_mul_epu32(down01, w01), _mm256_mul_epu32(down23, w23));
  const __m256i odd = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(down01, 32), w01),
                                       _mm256_mul_epu32(_mm256_srli_epi64(down23, 32), w23));
  const __m128i ag = _mm_add_epi64(_mm256_castsi256_si128(even), _mm256_extracti128_si256(even, 1));
  const __m128i rb = _mm_add_epi64(_mm256_castsi256_si128(odd), _mm256_extracti128_si256(odd, 1));
  // At most 4 pixels a side, the area is at most 2^36.
  const int64_t area = (right - left) * (bottom - top);
  if (_mm_cvtsi128_si64(ag) != PF_MAX_CHAN8 * area && WeighsByAlpha(world)) {
    return false;
  }
  const __m256i sums = _mm256_set_m128i(_mm_unpackhi_epi64(ag, rb), _mm_unpacklo_epi64(ag, rb));
  RoundedQuotientsV3(sums, area, out);
  return true;
}
#endif

#if defined(__SSE2__)
// The small box of the version kV3 names.
template <bool kV3>
[[gnu::always_inline]] inline bool SmallBox(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed rx,
                                            PF_Fixed ry, PF_Pixel8* out) {
#if defined(SKARVEL_SMALL_BOX_V3)
  if constexpr (kV3) {
    return SampleSmallBoxV3(world, x, y, rx, ry, out);
  }
#endif
  return SampleSmallBox(world, x, y, rx, ry, out);
}
#endif

// Float worlds: the footprints and weights of the integer samplers above, in floating point and unrounded, so that
// values below 0 and above 1 pass as they are. A neighbour of weight 0 is left out of the sum rather than weighted
// by 0, so that a sample on a pixel is that pixel exactly, even beside an infinity.

// A float world over an image whose pixels lie red first keeps alpha last: its pixels are weighed in the order of
// the effect's own, alpha first, and the sample put back in the world's.
bool AlphaLast(const PF_EffectWorld& world) { return (world.world_flags & SKARVEL_WorldFlag_ALPHA_LAST) != 0; }
SkarvelPixelFloat AlphaFirst(const SkarvelPixelFloat& p, bool alphaLast) {
  return alphaLast ? SkarvelPixelFloat{p.blue, p.alpha, p.red, p.green} : p;
}
SkarvelPixelFloat InWorldOrder(const SkarvelPixelFloat& p, bool alphaLast) {
  return alphaLast ? SkarvelPixelFloat{p.red, p.green, p.blue, p.alpha} : p;
}
float AlphaOf(const SkarvelPixelFloat& p, bool alphaLast) { return alphaLast ? p.blue : p.alpha; }

// Four neighbours inside the world, each row weighted across, then the two rows down. Returns whether every
// neighbour of a weight above 0 is opaque.
bool BlendInside(const SkarvelPixelFloat* top, A_long rowbytes, PF_Fixed x, PF_Fixed y, SkarvelPixelFloat* out,
                 bool alphaLast) {
  constexpr float kStep = 1.0f / 65536.0f;
  const float fx = static_cast<float>(x & 0xFFFF) * kStep;
  const float fy = static_cast<float>(y & 0xFFFF) * kStep;
  const auto* bottom = reinterpret_cast<const SkarvelPixelFloat*>(reinterpret_cast<const char*>(top) + rowbytes);
#if defined(__SSE2__)
  __m128 opaque = _mm_set1_ps(1.0f);
  const auto load = [&opaque](const SkarvelPixelFloat* p) {
    const __m128 v = _mm_loadu_ps(&p->alpha);
    opaque = _mm_and_ps(opaque, _mm_cmpeq_ps(v, _mm_set1_ps(1.0f)));
    return v;
  };
  const auto across = [fx, &load](const SkarvelPixelFloat* left) {
    const __m128 l = load(left);
    if (fx == 0.0f) {
      return l;
    }
    return _mm_add_ps(_mm_mul_ps(l, _mm_set1_ps(1.0f - fx)), _mm_mul_ps(load(left + 1), _mm_set1_ps(fx)));
  };
  __m128 sum = across(top);
  if (fy != 0.0f) {
    sum = _mm_add_ps(_mm_mul_ps(sum, _mm_set1_ps(1.0f - fy)), _mm_mul_ps(across(bottom), _mm_set1_ps(fy)));
  }
  _mm_storeu_ps(&out->alpha, sum);
  // Alpha is lane 0, or lane 3 in a world that lies red first; 1.0f's bits there, a true compare's where every
  // alpha was 1.
  return _mm_cvtss_f32(alphaLast ? _mm_shuffle_ps(opaque, opaque, _MM_SHUFFLE(3, 3, 3, 3)) : opaque) != 0.0f;
#else
  const auto across = [fx](const SkarvelPixelFloat* left, float SkarvelPixelFloat::*channel) {
    return fx == 0.0f ? left[0].*channel : left[0].*channel * (1.0f - fx) + left[1].*channel * fx;
  };
  const auto blend = [&](float SkarvelPixelFloat::*channel) {
    const float upper = across(top, channel);
    return fy == 0.0f ? upper : upper * (1.0f - fy) + across(bottom, channel) * fy;
  };
  *out = SkarvelPixelFloat{blend(&SkarvelPixelFloat::alpha), blend(&SkarvelPixelFloat::red),
                           blend(&SkarvelPixelFloat::green), blend(&SkarvelPixelFloat::blue)};
  return AlphaOf(top[0], alphaLast) == 1.0f && (fx == 0.0f || AlphaOf(top[1], alphaLast) == 1.0f) &&
         (fy == 0.0f ||
          (AlphaOf(bottom[0], alphaLast) == 1.0f && (fx == 0.0f || AlphaOf(bottom[1], alphaLast) == 1.0f)));
#endif
}

struct FloatChannels {
  double a = 0, r = 0, g = 0, b = 0;
};

void Accumulate(FloatChannels& sum, const SkarvelPixelFloat& p, double weight) {
  sum.a += p.alpha * weight;
  sum.r += p.red * weight;
  sum.g += p.green * weight;
  sum.b += p.blue * weight;
}

// Float sums weighted by w for alpha and by w x alpha for colour. Alpha below 0 (or not a number) weighs nothing
// in colour, which so stays within the colours summed; alpha itself is summed as it is, so a negative one is
// carried through.
struct FloatWeighted {
  double a = 0, weight = 0, r = 0, g = 0, b = 0;

  void Add(const SkarvelPixelFloat& p, double w) {
    a += p.alpha * w;
    const double wa = p.alpha > 0.0f ? p.alpha * w : 0.0;
    weight += wa;
    r += p.red * wa;
    g += p.green * wa;
    b += p.blue * wa;
  }
  void Add(const FloatWeighted& row, double w) {
    a += row.a * w;
    weight += row.weight * w;
    r += row.r * w;
    g += row.g * w;
    b += row.b * w;
  }
  void Store(double whole, SkarvelPixelFloat* out) const {
    const auto colour = [&](double c) { return weight > 0.0 ? static_cast<float>(c / weight) : 0.0f; };
    *out = SkarvelPixelFloat{static_cast<float>(a / whole), colour(r), colour(g), colour(b)};
  }
};

// Any neighbour outside the world counts as transparent black.
[[gnu::noinline]] void SampleBilinearNearEdge(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y,
                                              SkarvelPixelFloat* out) {
  const int64_t x0 = FloorPixel(x);
  const int64_t y0 = FloorPixel(y);
  const int64_t fx = x - x0 * kOne;
  const int64_t fy = y - y0 * kOne;
  const int64_t wx[2] = {kOne - fx, fx};
  const int64_t wy[2] = {kOne - fy, fy};
  const bool weighs = WeighsByAlpha(world);
  const bool alphaLast = AlphaLast(world);
  FloatChannels sum;
  FloatWeighted weighted;
  for (int j = 0; j < 2; ++j) {
    const int64_t row = y0 + j;
    if (row < 0 || row >= world.height || wy[j] == 0) {
      continue;
    }
    const SkarvelPixelFloat* line = RowOf<SkarvelPixelFloat>(world, row);
    for (int i = 0; i < 2; ++i) {
      const int64_t col = x0 + i;
      if (col < 0 || col >= world.width || wx[i] == 0) {
        continue;
      }
      const auto w = static_cast<double>(wx[i] * wy[j]);
      if (weighs) {
        weighted.Add(AlphaFirst(line[col], alphaLast), w);
      } else {
        Accumulate(sum, line[col], w);
      }
    }
  }
  constexpr double kWhole = 4294967296.0;  // the weights' products sum to 2^32
  if (weighs) {
    SkarvelPixelFloat sample;
    weighted.Store(kWhole, &sample);
    *out = InWorldOrder(sample, alphaLast);
    return;
  }
  constexpr double kPerWeight = 1.0 / kWhole;
  *out = SkarvelPixelFloat{static_cast<float>(sum.a * kPerWeight), static_cast<float>(sum.r * kPerWeight),
                           static_cast<float>(sum.g * kPerWeight), static_cast<float>(sum.b * kPerWeight)};
}

// Four neighbours inside the world, of which some are not opaque: colour weighted by alpha, in doubles.
[[gnu::noinline]] void BlendWeighted(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, SkarvelPixelFloat* out) {
  SampleBilinearNearEdge(world, x, y, out);
}

// The box average of SampleBox, each pixel weighted by the part of it the box covers, the sum divided by the
// box's area; in doubles, whose 53 bits hold every weight and product of weights exactly.
[[gnu::noinline]] void SampleBox(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed rx, PF_Fixed ry,
                                 SkarvelPixelFloat* out) {
  const int64_t left = static_cast<int64_t>(x) - rx;
  const int64_t right = static_cast<int64_t>(x) + rx;
  const int64_t top = static_cast<int64_t>(y) - ry;
  const int64_t bottom = static_cast<int64_t>(y) + ry;
  const int64_t i0 = std::max<int64_t>(FloorPixel(left + kHalf), 0);
  const int64_t i1 = std::min<int64_t>(FloorPixel(right + kHalf - 1), world.width - 1);
  const int64_t j0 = std::max<int64_t>(FloorPixel(top + kHalf), 0);
  const int64_t j1 = std::min<int64_t>(FloorPixel(bottom + kHalf - 1), world.height - 1);
  const auto firstCover = static_cast<double>(Coverage(i0, left, right));
  const auto lastCover = static_cast<double>(Coverage(i1, left, right));
  // Whether every pixel summed is opaque, and with the box inside the world the plain average is the weighted one.
  bool opaque = i0 == FloorPixel(left + kHalf) && i1 == FloorPixel(right + kHalf - 1) &&
                j0 == FloorPixel(top + kHalf) && j1 == FloorPixel(bottom + kHalf - 1);
  const bool alphaLast = AlphaLast(world);
  FloatChannels total;
  for (int64_t j = j0; j <= j1; ++j) {
    const int64_t coverY = Coverage(j, top, bottom);
    if (coverY == 0) {
      continue;
    }
    const SkarvelPixelFloat* line = RowOf<SkarvelPixelFloat>(world, j);
    FloatChannels row;
    if (i0 <= i1) {
      Accumulate(row, line[i0], firstCover);
      opaque = opaque && AlphaOf(line[i0], alphaLast) == 1.0f;
    }
    for (int64_t i = i0 + 1; i < i1; ++i) {
      Accumulate(row, line[i], static_cast<double>(kOne));
      opaque = opaque && AlphaOf(line[i], alphaLast) == 1.0f;
    }
    if (i0 < i1) {
      Accumulate(row, line[i1], lastCover);
      opaque = opaque && AlphaOf(line[i1], alphaLast) == 1.0f;
    }
    const auto wy = static_cast<double>(coverY);
    total.a += row.a * wy;
    total.r += row.r * wy;
    total.g += row.g * wy;
    total.b += row.b * wy;
  }
  const double area = static_cast<double>(right - left) * static_cast<double>(bottom - top);
  if (!opaque && WeighsByAlpha(world)) {
    FloatWeighted weighted;
    for (int64_t j = j0; j <= j1; ++j) {
      const int64_t coverY = Coverage(j, top, bottom);
      if (coverY == 0) {
        continue;
      }
      const SkarvelPixelFloat* line = RowOf<SkarvelPixelFloat>(world, j);
      FloatWeighted row;
      if (i0 <= i1) {
        row.Add(AlphaFirst(line[i0], alphaLast), firstCover);
      }
      for (int64_t i = i0 + 1; i < i1; ++i) {
        row.Add(AlphaFirst(line[i], alphaLast), static_cast<double>(kOne));
      }
      if (i0 < i1) {
        row.Add(AlphaFirst(line[i1], alphaLast), lastCover);
      }
      weighted.Add(row, static_cast<double>(coverY));
    }
    SkarvelPixelFloat sample;
    weighted.Store(area, &sample);
    *out = InWorldOrder(sample, alphaLast);
    return;
  }
  *out = SkarvelPixelFloat{static_cast<float>(total.a / area), static_cast<float>(total.r / area),
                           static_cast<float>(total.g / area), static_cast<float>(total.b / area)};
}

// A point sample with all four neighbours inside the world: the plain blend, which stands where colour is not
// weighted by alpha or the neighbours are opaque.
template <class Pixel>
[[gnu::always_inline]] inline void BlendPoint(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, Pixel* out) {
  bool opaque = false;
  if constexpr (std::is_same_v<Pixel, SkarvelPixelFloat>) {
    opaque = BlendInside(RowOf<Pixel>(world, y >> 16) + (x >> 16), world.rowbytes, x, y, out, AlphaLast(world));
  } else {
    opaque = BlendInside(RowOf<Pixel>(world, y >> 16) + (x >> 16), world.rowbytes, x, y, out);
  }
  if (__builtin_expect(!opaque, 0) && WeighsByAlpha(world)) {
    BlendWeighted(world, x, y, out);
  }
}

// Outside an iterate band, or with a host set to fail the Nth call, every call is counted on the host itself.
[[gnu::noinline]] PF_Err CountCall(Host* host) noexcept {
  const int64_t call = ++host->counters.samples;
  if (host->faults.failSampleAtCall != 0 && call == host->faults.failSampleAtCall) {
    return host->faults.sampleError;
  }
  return PF_Err_NONE;
}

// Every case: bad arguments, calls counted on the host, edges and footprints.
template <class Pixel>
[[gnu::noinline]] PF_Err AreaSampleAnyCase(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                           Pixel* out) noexcept {
  CommandCall* call = CallOf(effectRef);
  if (call == nullptr || params == nullptr || params->src == nullptr || out == nullptr ||
      !RowsHoldPixelsOf<Pixel>(*params->src)) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  if (tTally.call == call) {
    ++tTally.calls;
  } else {
    const PF_Err err = CountCall(call->host);
    if (err != PF_Err_NONE) {
      return err;
    }
  }
  // A footprint needs both radii; anything less is a point sample.
  const PF_EffectWorld& world = *params->src;
  if (params->x_radius <= 0 || params->y_radius <= 0) {
    if (NeighboursInside(world, x, y)) {
      BlendPoint(world, x, y, out);
    } else {
      SampleBilinearNearEdge(world, x, y, out);
    }
  } else {
    SampleBox(world, x, y, params->x_radius, params->y_radius, out);
  }
  return PF_Err_NONE;
}

// g++ would otherwise make a copy of the next function that finds the tally itself, a second descriptor call per
// footprint inside the filter; clang makes no such copies.
#if defined(__clang__)
#define SKARVEL_TALLY_PASSED
#else
#define SKARVEL_TALLY_PASSED [[gnu::noclone]]
#endif

// High quality's footprints, the band's host and the call's pointers checked: small 8-bit boxes inside the world
// take the short way, everything else the long one. Out of line, so that the point samples save no registers.
template <class Pixel, bool kV3>
[[gnu::always_inline]] inline PF_Err FootprintSample(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y,
                                                     const PF_SampPB* params, Pixel* out, SampleTally& tally) noexcept {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
    const PF_EffectWorld* world = params->src;
    if (world != nullptr && world->rowbytes > 0 && RowsHoldPixelsOf<Pixel>(*world) &&
        SmallBox<kV3>(*world, x, y, params->x_radius, params->y_radius, out)) {
      ++tally.calls;
      return PF_Err_NONE;
    }
  }
#else
  (void)tally;
#endif
  return AreaSampleAnyCase(effectRef, x, y, params, out);
}

// The footprint path of each version, out of line.
template <class Pixel, bool kV3>
struct Footprint {
  [[gnu::noinline]] SKARVEL_TALLY_PASSED static PF_Err Sample(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y,
                                                              const PF_SampPB* params, Pixel* out,
                                                              SampleTally& tally) noexcept {
    return FootprintSample<Pixel, false>(effectRef, x, y, params, out, tally);
  }
};

#if defined(SKARVEL_SIMD_VERSIONS)
template <class Pixel>
struct Footprint<Pixel, true> {
  [[gnu::noinline]] SKARVEL_TALLY_PASSED SKARVEL_TARGET_V3 static PF_Err Sample(PF_ProgPtr effectRef, PF_Fixed x,
                                                                                PF_Fixed y, const PF_SampPB* params,
                                                                                Pixel* out,
                                                                                SampleTally& tally) noexcept {
    return FootprintSample<Pixel, true>(effectRef, x, y, params, out, tally);
  }
};
#endif

// The common call: a point sample with all four neighbours inside, during an iterate band of a command whose host
// fails no call (the band's tally names the command). Its tests imply the world's checks: a width and height above
// the neighbours' are positive, and the row check is still made. Everything else goes the long way.
template <class Pixel, bool kV3>
[[gnu::always_inline]] inline PF_Err AreaSample(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                                Pixel* out) noexcept {
  const CommandCall* call = reinterpret_cast<const CommandCall*>(effectRef);
  SampleTally& tally = tTally;
  if (__builtin_expect(call == nullptr || call != tally.call || params == nullptr || out == nullptr, 0)) {
    return AreaSampleAnyCase(effectRef, x, y, params, out);
  }
  if (__builtin_expect(params->x_radius > 0 && params->y_radius > 0, 0)) {
    return Footprint<Pixel, kV3>::Sample(effectRef, x, y, params, out, tally);
  }
  const PF_EffectWorld* world = params->src;
  if (__builtin_expect(world == nullptr || !NeighboursInside(*world, x, y) || !RowsHoldPixelsOf<Pixel>(*world), 0)) {
    return AreaSampleAnyCase(effectRef, x, y, params, out);
  }
  ++tally.calls;
  BlendPoint(*world, x, y, out);
  return PF_Err_NONE;
}

// The sampler a command's utility callbacks name for a depth: the host's own unless a test or a benchmark put its
// own there; the float sampler has no callback and is the float suite's.
template <class Pixel>
auto CommandSampler(const CommandCall& call) {
  if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
    return call.inData.utils != nullptr ? call.inData.utils->area_sample : nullptr;
  } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
    return call.inData.utils != nullptr ? call.inData.utils->area_sample16 : nullptr;
  } else {
    return FloatSuite()->area_sample;
  }
}

// Whether fn is the host's own sampler of the depth, in the version kV3 names: a benchmark that puts the baseline
// version in the callbacks has every sample go through it.
template <class Pixel, bool kV3>
bool IsOwnSampler(PF_Err (*fn)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, Pixel*)) {
  static const SamplerVersion own = SamplersFor(kV3 ? SimdLevel::kV3 : SimdLevel::kBaseline);
  if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
    return fn == own.area8;
  } else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) {
    return fn == own.area16;
  } else {
    return fn == own.areaFloat;
  }
}

// How many samples ahead of the one being worked out a batch asks for the source rows: far enough to hide a miss
// to memory behind the samples between, near enough that the lines are still in the cache when they are read.
constexpr int32_t kAhead = 16;

// Asks the cache for the two rows around (x, y) at its column, clamped into the world: with every core rendering,
// a sample's first touch of a source row waits on memory, and a batch knows its positions before it reads them.
// A footprint's box lies mostly on the same two rows. The world has a column and two rows.
template <class Pixel>
[[gnu::always_inline]] inline void PrefetchNeighbours(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y) {
  const int64_t col = std::clamp<int64_t>(FloorPixel(x), 0, world.width - 1);
  const int64_t row = std::clamp<int64_t>(FloorPixel(y), 0, world.height - 2);
  const Pixel* line = RowOf<Pixel>(world, row) + col;
  __builtin_prefetch(line);
  __builtin_prefetch(reinterpret_cast<const char*>(line) + world.rowbytes);
}

// Several samples of one world in one call, each as the command's sampler of that depth would take it. The call's
// checks are made once; then, during an iterate band of a command whose host fails no call and whose sampler is the
// host's own, each sample takes the common paths inline. Anything else goes through the command's sampler, one by
// one, so that a replaced sampler or a failing host sees every call.
template <class Pixel, bool kV3>
[[gnu::always_inline]] inline PF_Err SampleMany(PF_ProgPtr effectRef, const PF_SampPB* params, int32_t count,
                                                const PF_Fixed* x, const PF_Fixed* y, const PF_Fixed* xRadius,
                                                const PF_Fixed* yRadius, Pixel* const* out) noexcept {
  CommandCall* call = CallOf(effectRef);
  if (call == nullptr || params == nullptr || count < 0 ||
      (count > 0 && (x == nullptr || y == nullptr || out == nullptr)) || (xRadius == nullptr) != (yRadius == nullptr)) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  PF_SampPB block = *params;
  const auto sampler = CommandSampler<Pixel>(*call);
  SampleTally& tally = tTally;
  const PF_EffectWorld* world = params->src;
  const bool inline_ =
      call == tally.call && world != nullptr && RowsHoldPixelsOf<Pixel>(*world) && IsOwnSampler<Pixel, kV3>(sampler);
  // The first samples' rows are asked for now, and each later one's kAhead samples before it is worked out.
  const bool ahead = inline_ && world->data != nullptr && world->width > 0 && world->height > 1;
  const PF_EffectWorld source = inline_ ? *world : PF_EffectWorld{};
  if (ahead) {
    for (int32_t k = 0; k < std::min(count, kAhead); ++k) {
      PrefetchNeighbours<Pixel>(*world, x[k], y[k]);
    }
  }
  // The calls taken inline, added to the band's tally once.
  int64_t calls = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (ahead && i + kAhead < count) {
      PrefetchNeighbours<Pixel>(source, x[i + kAhead], y[i + kAhead]);
    }
    Pixel* pixel = out[i];
    if (xRadius != nullptr) {
      block.x_radius = xRadius[i];
      block.y_radius = yRadius[i];
    }
    PF_Err err = PF_Err_NONE;
    if (!inline_ || pixel == nullptr) {
      err = sampler != nullptr ? sampler(effectRef, x[i], y[i], &block, pixel) : PF_Err_BAD_CALLBACK_PARAM;
    } else if (block.x_radius > 0 && block.y_radius > 0) {
      if constexpr (std::is_same_v<Pixel, PF_Pixel8>) {
#if defined(__SSE2__)
        // The world's checks are the ones made above; its copy is one that the pixels written cannot alias.
        if (SmallBox<kV3>(source, x[i], y[i], block.x_radius, block.y_radius, pixel)) {
          ++calls;
          continue;
        }
#endif
        err = AreaSampleAnyCase(effectRef, x[i], y[i], &block, pixel);
      } else {
        // The checks the long way would make are the ones made above.
        ++calls;
        SampleBox(source, x[i], y[i], block.x_radius, block.y_radius, pixel);
      }
    } else {
      if (NeighboursInside(source, x[i], y[i])) {
        ++calls;
        BlendPoint(source, x[i], y[i], pixel);
      } else {
        err = AreaSampleAnyCase(effectRef, x[i], y[i], &block, pixel);
      }
    }
    if (err != PF_Err_NONE) {
      tally.calls += calls;
      return err;
    }
  }
  tally.calls += calls;
  return PF_Err_NONE;
}

// Each depth's sampler of several samples, in each version.
template <class Pixel>
PF_Err SampleManyBaseline(PF_ProgPtr effectRef, const PF_SampPB* params, int32_t count, const PF_Fixed* x,
                          const PF_Fixed* y, const PF_Fixed* xRadius, const PF_Fixed* yRadius,
                          Pixel* const* out) noexcept {
  return SampleMany<Pixel, false>(effectRef, params, count, x, y, xRadius, yRadius, out);
}

#if defined(SKARVEL_SIMD_VERSIONS)
template <class Pixel>
SKARVEL_TARGET_V3 PF_Err SampleManyV3(PF_ProgPtr effectRef, const PF_SampPB* params, int32_t count, const PF_Fixed* x,
                                      const PF_Fixed* y, const PF_Fixed* xRadius, const PF_Fixed* yRadius,
                                      Pixel* const* out) noexcept {
  return SampleMany<Pixel, true>(effectRef, params, count, x, y, xRadius, yRadius, out);
}
#endif

}  // namespace

ScopedSampleTally::ScopedSampleTally(CommandCall* call) noexcept
    : previousCall_(tTally.call), previousCalls_(tTally.calls) {
  tTally = SampleTally{call != nullptr && call->host->faults.failSampleAtCall == 0 ? call : nullptr, 0};
}

ScopedSampleTally::~ScopedSampleTally() {
  if (tTally.call != nullptr) {
    tTally.call->host->counters.samples.fetch_add(tTally.calls, std::memory_order_relaxed);
  }
  tTally = SampleTally{previousCall_, previousCalls_};
}

PF_Err AreaSample8(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel8* out) noexcept {
  return AreaSample<PF_Pixel8, false>(effectRef, x, y, params, out);
}

PF_Err AreaSample16(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel16* out) noexcept {
  return AreaSample<PF_Pixel16, false>(effectRef, x, y, params, out);
}

PF_Err AreaSampleFloat(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                       SkarvelPixelFloat* out) noexcept {
  return AreaSample<SkarvelPixelFloat, false>(effectRef, x, y, params, out);
}

#if defined(SKARVEL_SIMD_VERSIONS)
SKARVEL_TARGET_V3 PF_Err AreaSample8V3(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                       PF_Pixel8* out) noexcept {
  return AreaSample<PF_Pixel8, true>(effectRef, x, y, params, out);
}

SKARVEL_TARGET_V3 PF_Err AreaSample16V3(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                        PF_Pixel16* out) noexcept {
  return AreaSample<PF_Pixel16, true>(effectRef, x, y, params, out);
}

SKARVEL_TARGET_V3 PF_Err AreaSampleFloatV3(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                           SkarvelPixelFloat* out) noexcept {
  return AreaSample<SkarvelPixelFloat, true>(effectRef, x, y, params, out);
}
#endif

SamplerVersion SamplersFor(SimdLevel level) {
#if defined(SKARVEL_SIMD_VERSIONS)
  if (level == SimdLevel::kV3) {
    return SamplerVersion{AreaSample8V3,           AreaSample16V3,           AreaSampleFloatV3,
                          SampleManyV3<PF_Pixel8>, SampleManyV3<PF_Pixel16>, SampleManyV3<SkarvelPixelFloat>};
  }
#else
  (void)level;
#endif
  return SamplerVersion{AreaSample8,
                        AreaSample16,
                        AreaSampleFloat,
                        SampleManyBaseline<PF_Pixel8>,
                        SampleManyBaseline<PF_Pixel16>,
                        SampleManyBaseline<SkarvelPixelFloat>};
}

}  // namespace effecthost
