#include "ImageRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/FloatWorlds.h"

namespace skarvelofx {

namespace {

// The 16-bit world holds 0..32768; OpenFX's short images 0..65535. Both ways round to the nearest, as skarvel-host
// reads and writes 16-bit PNG files, so that the same picture gives the same world and the same file.
inline A_u_short ShortToWorld(uint32_t v) { return static_cast<A_u_short>((v * 32768u + 32767u) / 65535u); }
inline unsigned short WorldToShort(uint32_t v) {
  return static_cast<unsigned short>((std::min(v, 32768u) * 65535u + 16384u) / 32768u);
}

// Integer premultiplication in the image's own range, rounded to the nearest. A pixel of alpha 0 keeps its colour:
// there is nothing to divide it by.
template <uint32_t kMax>
inline uint32_t Unpremultiplied(uint32_t c, uint32_t a) {
  if (a == 0) {
    return c;
  }
  return static_cast<uint32_t>(std::min<uint64_t>(kMax, (uint64_t{c} * kMax + a / 2) / a));
}
template <uint32_t kMax>
inline uint32_t Premultiplied(uint32_t c, uint32_t a) {
  return static_cast<uint32_t>((uint64_t{c} * a + kMax / 2) / kMax);
}

struct ByteDepth {
  using Image = OfxRGBAColourB;
  using World = PF_Pixel8;
  static World In(const Image& p, bool premultiplied) {
    if (!premultiplied) {
      return World{p.a, p.r, p.g, p.b};
    }
    return World{p.a, static_cast<A_u_char>(Unpremultiplied<255>(p.r, p.a)),
                 static_cast<A_u_char>(Unpremultiplied<255>(p.g, p.a)),
                 static_cast<A_u_char>(Unpremultiplied<255>(p.b, p.a))};
  }
  static Image Out(const World& w, bool premultiply) {
    if (!premultiply) {
      return Image{w.red, w.green, w.blue, w.alpha};
    }
    return Image{static_cast<unsigned char>(Premultiplied<255>(w.red, w.alpha)),
                 static_cast<unsigned char>(Premultiplied<255>(w.green, w.alpha)),
                 static_cast<unsigned char>(Premultiplied<255>(w.blue, w.alpha)), w.alpha};
  }
};

struct ShortDepth {
  using Image = OfxRGBAColourS;
  using World = PF_Pixel16;
  static World In(const Image& p, bool premultiplied) {
    if (!premultiplied) {
      return World{ShortToWorld(p.a), ShortToWorld(p.r), ShortToWorld(p.g), ShortToWorld(p.b)};
    }
    return World{ShortToWorld(p.a), ShortToWorld(Unpremultiplied<65535>(p.r, p.a)),
                 ShortToWorld(Unpremultiplied<65535>(p.g, p.a)), ShortToWorld(Unpremultiplied<65535>(p.b, p.a))};
  }
  static Image Out(const World& w, bool premultiply) {
    const uint32_t a = WorldToShort(w.alpha);
    const uint32_t r = WorldToShort(w.red);
    const uint32_t g = WorldToShort(w.green);
    const uint32_t b = WorldToShort(w.blue);
    if (!premultiply) {
      return Image{static_cast<unsigned short>(r), static_cast<unsigned short>(g), static_cast<unsigned short>(b),
                   static_cast<unsigned short>(a)};
    }
    return Image{static_cast<unsigned short>(Premultiplied<65535>(r, a)),
                 static_cast<unsigned short>(Premultiplied<65535>(g, a)),
                 static_cast<unsigned short>(Premultiplied<65535>(b, a)), static_cast<unsigned short>(a)};
  }
};

// Float colour is never clamped; alpha 0 (or below, or not a number) leaves colour as it is.
struct FloatDepth {
  using Image = OfxRGBAColourF;
  using World = SkarvelPixelFloat;
  static World In(const Image& p, bool premultiplied) {
    if (!premultiplied || !(p.a > 0.0f)) {
      return World{p.a, p.r, p.g, p.b};
    }
    return World{p.a, p.r / p.a, p.g / p.a, p.b / p.a};
  }
  static Image Out(const World& w, bool premultiply) {
    if (!premultiply) {
      return Image{w.red, w.green, w.blue, w.alpha};
    }
    return Image{w.red * w.alpha, w.green * w.alpha, w.blue * w.alpha, w.alpha};
  }
};

template <class D>
typename D::World* WorldRow(const PF_EffectWorld& world, A_long y) {
  return reinterpret_cast<typename D::World*>(reinterpret_cast<char*>(world.data) +
                                              static_cast<ptrdiff_t>(y) * world.rowbytes);
}

// A float pixel is 16 bytes, one store. A float frame is several times the processor's caches, so what is written
// here is not read again before it has left them: such rows go straight to memory, which spares reading each line
// in before it is written (a sixth of a float render's traffic each way). The values are the same either way.
template <class D, class Pixel>
void Store(void* out, const Pixel& pixel, bool stream) {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<D, FloatDepth>) {
    static_assert(sizeof(Pixel) == 16, "four floats");
    if (stream) {
      _mm_stream_ps(static_cast<float*>(out), _mm_loadu_ps(reinterpret_cast<const float*>(&pixel)));
      return;
    }
  }
#endif
  (void)stream;
  std::memcpy(out, &pixel, sizeof pixel);
}

template <class D>
bool Streams(const void* row) {
  return std::is_same_v<D, FloatDepth> && reinterpret_cast<uintptr_t>(row) % 16 == 0;
}

// Streamed rows are seen by other threads only after this.
template <class D>
void EndStreams() {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<D, FloatDepth>) {
    _mm_sfence();
  }
#endif
}

template <class D>
void ToWorld(const ImageView& source, bool premultiplied, PF_EffectWorld& world, A_long left, A_long right, A_long top,
             A_long bottom) {
  const auto width = static_cast<size_t>(right - left);
  for (A_long y = top; y < bottom; ++y) {
    const char* in = PixelAt(source, source.bounds.x1 + left, source.bounds.y2 - 1 - y);
    typename D::World* out = WorldRow<D>(world, y) + left;
    const bool stream = Streams<D>(out);
    for (size_t x = 0; x < width; ++x) {
      typename D::Image p;
      std::memcpy(&p, in + x * sizeof p, sizeof p);
      Store<D>(out + x, D::In(p, premultiplied), stream);
    }
  }
  EndStreams<D>();
}

template <class D>
void ToImage(const PF_EffectWorld& world, int originX, int originTop, const ImageView& output, bool premultiply,
             const OfxRectI& window, int y1, int y2) {
  // The columns of the window that the world covers; the rest of each row is transparent black.
  const int coveredLeft = std::clamp(originX, window.x1, window.x2);
  const int coveredRight = std::clamp(originX + world.width, coveredLeft, window.x2);
  for (int y = y1; y < y2; ++y) {
    char* out = PixelAt(output, window.x1, y);
    const int wy = originTop - 1 - y;
    if (wy < 0 || wy >= world.height) {
      std::memset(out, 0, static_cast<size_t>(window.x2 - window.x1) * sizeof(typename D::Image));
      continue;
    }
    std::memset(out, 0, static_cast<size_t>(coveredLeft - window.x1) * sizeof(typename D::Image));
    const typename D::World* in = WorldRow<D>(world, wy) + (coveredLeft - originX);
    char* covered = out + static_cast<size_t>(coveredLeft - window.x1) * sizeof(typename D::Image);
    const auto count = static_cast<size_t>(coveredRight - coveredLeft);
    // The host's image: not read here again.
    const bool stream = Streams<D>(covered);
    for (size_t x = 0; x < count; ++x) {
      Store<D>(covered + x * sizeof(typename D::Image), D::Out(in[x], premultiply), stream);
    }
    std::memset(covered + count * sizeof(typename D::Image), 0,
                static_cast<size_t>(window.x2 - coveredRight) * sizeof(typename D::Image));
  }
  EndStreams<D>();
}

}  // namespace

void SourceRowsToWorld(const ImageView& source, bool premultiplied, PF_EffectWorld& world, A_long left, A_long right,
                       A_long top, A_long bottom) {
  switch (source.depth) {
    case Depth::kByte:
      ToWorld<ByteDepth>(source, premultiplied, world, left, right, top, bottom);
      break;
    case Depth::kShort:
      ToWorld<ShortDepth>(source, premultiplied, world, left, right, top, bottom);
      break;
    case Depth::kFloat:
      ToWorld<FloatDepth>(source, premultiplied, world, left, right, top, bottom);
      break;
  }
}

void WorldRowsToImage(const PF_EffectWorld& world, int originX, int originTop, const ImageView& output,
                      bool premultiply, const OfxRectI& window, int y1, int y2) {
  switch (output.depth) {
    case Depth::kByte:
      ToImage<ByteDepth>(world, originX, originTop, output, premultiply, window, y1, y2);
      break;
    case Depth::kShort:
      ToImage<ShortDepth>(world, originX, originTop, output, premultiply, window, y1, y2);
      break;
    case Depth::kFloat:
      ToImage<FloatDepth>(world, originX, originTop, output, premultiply, window, y1, y2);
      break;
  }
}

}  // namespace skarvelofx
