#include "PixelOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace skarvelfrei0r {

namespace {

// A pixel read as one 32-bit word: moving alpha from the last byte to the first is a rotation by a byte, whose
// direction depends on the machine's byte order.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline uint32_t RgbaToArgb(uint32_t v) { return (v >> 8) | (v << 24); }
inline uint32_t ArgbToRgba(uint32_t v) { return (v << 8) | (v >> 24); }
#else
inline uint32_t RgbaToArgb(uint32_t v) { return (v << 8) | (v >> 24); }
inline uint32_t ArgbToRgba(uint32_t v) { return (v >> 8) | (v << 24); }
#endif

static_assert(sizeof(PF_Pixel8) == sizeof(uint32_t), "an 8-bit pixel is one 32-bit word");

char* RowBytes(const PF_EffectWorld& world, A_long y) {
  return reinterpret_cast<char*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowbytes;
}

#if defined(__SSE2__) && !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
// Four pixels at once, each word rotated as ArgbToRgba does.
inline __m128i RotateRight8(__m128i v) { return _mm_or_si128(_mm_srli_epi32(v, 8), _mm_slli_epi32(v, 24)); }

// A row of width words from src into dst, each rotated, streamed past the caches from dst's first 16-byte boundary
// on.
template <uint32_t (*kOne)(uint32_t), __m128i (*kFour)(__m128i)>
void StreamRow(const char* src, char* dst, size_t width) {
  const auto one = [&](size_t x) {
    uint32_t v;
    std::memcpy(&v, src + x * 4, 4);
    v = kOne(v);
    std::memcpy(dst + x * 4, &v, 4);
  };
  size_t x = 0;
  for (; x < width && reinterpret_cast<uintptr_t>(dst + x * 4) % 16 != 0; ++x) {
    one(x);
  }
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + x * 4), kFour(v));
  }
  for (; x < width; ++x) {
    one(x);
  }
}

// Frames larger than this are more than the processor's caches hold, so the output frame written has left them
// before the host reads it: it goes straight to memory, sparing the read of each line before it is written. Inside
// ffmpeg, 24 4K frames in high quality took 0.97 of the time. Smaller frames stay in the caches for whoever reads
// them next.
constexpr int64_t kStreamedFrameBytes = int64_t{16} << 20;

bool Streamed(const PF_EffectWorld& world) {
  return int64_t{world.rowbytes} * world.height > kStreamedFrameBytes;
}
#define SKARVEL_STREAM_ROWS 1
#endif

}  // namespace

void RgbaRowsToWorld(const uint32_t* frame, PF_EffectWorld& world, A_long top, A_long bottom) {
  const size_t width = static_cast<size_t>(world.width);
  // Never streamed: the render samples the input world as soon as it is made, and what of it the caches still hold
  // it finds there (inside ffmpeg, 24 4K frames took 0.91 of the time in draft, 0.92 in high quality).
  for (A_long y = top; y < bottom; ++y) {
    const uint32_t* src = frame + static_cast<size_t>(y) * width;
    char* dst = RowBytes(world, y);
    for (size_t x = 0; x < width; ++x) {
      const uint32_t v = RgbaToArgb(src[x]);
      std::memcpy(dst + x * sizeof v, &v, sizeof v);
    }
  }
}

void WorldRowsToRgba(const PF_EffectWorld& world, uint32_t* frame, A_long top, A_long bottom) {
  const size_t width = static_cast<size_t>(world.width);
#if defined(SKARVEL_STREAM_ROWS)
  if (Streamed(world)) {
    for (A_long y = top; y < bottom; ++y) {
      StreamRow<ArgbToRgba, RotateRight8>(RowBytes(world, y),
                                          reinterpret_cast<char*>(frame + static_cast<size_t>(y) * width), width);
    }
    _mm_sfence();
    return;
  }
#endif
  for (A_long y = top; y < bottom; ++y) {
    const char* src = RowBytes(world, y);
    uint32_t* dst = frame + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) {
      uint32_t v;
      std::memcpy(&v, src + x * sizeof v, sizeof v);
      dst[x] = ArgbToRgba(v);
    }
  }
}

}  // namespace skarvelfrei0r
