#include "PixelOrder.h"

#include <cstddef>
#include <cstring>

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

}  // namespace

void RgbaRowsToWorld(const uint32_t* frame, PF_EffectWorld& world, A_long top, A_long bottom) {
  const size_t width = static_cast<size_t>(world.width);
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
