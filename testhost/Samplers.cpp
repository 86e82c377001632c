// The host's area samplers. Pixel centres lie on integer coordinates; everything outside the world is transparent
// black. All arithmetic is integer, so a sample is the same on every platform and every thread.
#include <algorithm>
#include <cstdint>

#include "HostCallbacks.h"

namespace testhost {

namespace {

// Sums of many weighted 16-bit samples outgrow 64 bits for large footprints.
__extension__ typedef unsigned __int128 Wide;

constexpr int64_t kOne = 65536;   // one pixel in 16.16
constexpr int64_t kHalf = 32768;  // half a pixel

template <class Pixel>
const Pixel* RowOf(const PF_EffectWorld& world, A_long y) {
  return reinterpret_cast<const Pixel*>(static_cast<const char*>(world.data) +
                                        static_cast<ptrdiff_t>(y) * world.rowbytes);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

struct Channels {
  uint64_t a = 0, r = 0, g = 0, b = 0;
};

template <class Pixel>
void Accumulate(Channels& sum, const Pixel& p, uint64_t weight) {
  sum.a += p.alpha * weight;
  sum.r += p.red * weight;
  sum.g += p.green * weight;
  sum.b += p.blue * weight;
}

// Weights of the four neighbours in 16 bits each: their products sum to 2^32.
template <class Pixel>
void SampleBilinear(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, Pixel* out) {
  const int64_t x0 = FloorDiv(x, kOne);
  const int64_t y0 = FloorDiv(y, kOne);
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
    const Pixel* line = RowOf<Pixel>(world, static_cast<A_long>(row));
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

// Box average over [x - rx, x + rx] x [y - ry, y + ry], each pixel weighted by the part of it the box covers and
// the whole divided by the box's area, so what lies outside the world darkens the average.
template <class Pixel>
void SampleBox(const PF_EffectWorld& world, PF_Fixed x, PF_Fixed y, PF_Fixed rx, PF_Fixed ry, Pixel* out) {
  const int64_t left = static_cast<int64_t>(x) - rx;
  const int64_t right = static_cast<int64_t>(x) + rx;
  const int64_t top = static_cast<int64_t>(y) - ry;
  const int64_t bottom = static_cast<int64_t>(y) + ry;
  const int64_t i0 = std::max<int64_t>(FloorDiv(left + kHalf, kOne), 0);
  const int64_t i1 = std::min<int64_t>(FloorDiv(right + kHalf - 1, kOne), world.width - 1);
  const int64_t j0 = std::max<int64_t>(FloorDiv(top + kHalf, kOne), 0);
  const int64_t j1 = std::min<int64_t>(FloorDiv(bottom + kHalf - 1, kOne), world.height - 1);

  Wide total[4] = {0, 0, 0, 0};
  for (int64_t j = j0; j <= j1; ++j) {
    const int64_t coverY = Coverage(j, top, bottom);
    if (coverY == 0) {
      continue;
    }
    const Pixel* line = RowOf<Pixel>(world, static_cast<A_long>(j));
    Channels row;
    for (int64_t i = i0; i <= i1; ++i) {
      // Only the first and last columns can be partly covered.
      const int64_t coverX = (i == i0 || i == i1) ? Coverage(i, left, right) : kOne;
      Accumulate(row, line[i], static_cast<uint64_t>(coverX));
    }
    const auto wy = static_cast<Wide>(coverY);
    total[0] += row.a * wy;
    total[1] += row.r * wy;
    total[2] += row.g * wy;
    total[3] += row.b * wy;
  }
  const auto area = static_cast<Wide>(right - left) * static_cast<Wide>(bottom - top);
  using Channel = decltype(out->alpha);
  const auto average = [&](Wide sum) { return static_cast<Channel>((sum + area / 2) / area); };
  out->alpha = average(total[0]);
  out->red = average(total[1]);
  out->green = average(total[2]);
  out->blue = average(total[3]);
}

template <class Pixel>
PF_Err AreaSample(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, Pixel* out) {
  Host* host = HostOf(effectRef);
  if (host == nullptr || params == nullptr || params->src == nullptr || out == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const int64_t call = ++host->counters.samples;
  if (host->faults.failSampleAtCall != 0 && call == host->faults.failSampleAtCall) {
    return host->faults.sampleError;
  }
  // A footprint needs both radii; anything less is a point sample.
  if (params->x_radius > 0 && params->y_radius > 0) {
    SampleBox(*params->src, x, y, params->x_radius, params->y_radius, out);
  } else {
    SampleBilinear(*params->src, x, y, out);
  }
  return PF_Err_NONE;
}

}  // namespace

PF_Err AreaSample8(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel8* out) {
  return AreaSample(effectRef, x, y, params, out);
}

PF_Err AreaSample16(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel16* out) {
  return AreaSample(effectRef, x, y, params, out);
}

}  // namespace testhost
