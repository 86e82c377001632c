#include "ImageRows.h"

#include <algorithm>
#include <cmath>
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

template <uint32_t kMax>
inline uint32_t Changed(uint32_t c, uint32_t a, AlphaChange change) {
  return change == AlphaChange::kNone          ? c
         : change == AlphaChange::kPremultiply ? Premultiplied<kMax>(c, a)
                                               : Unpremultiplied<kMax>(c, a);
}

struct ByteDepth {
  using Image = OfxRGBAColourB;
  using World = PF_Pixel8;
  static World In(const Image& p) { return World{p.a, p.r, p.g, p.b}; }
  static Image Out(const World& w, AlphaChange change) {
    if (change == AlphaChange::kNone) {
      return Image{w.red, w.green, w.blue, w.alpha};
    }
    return Image{static_cast<unsigned char>(Changed<255>(w.red, w.alpha, change)),
                 static_cast<unsigned char>(Changed<255>(w.green, w.alpha, change)),
                 static_cast<unsigned char>(Changed<255>(w.blue, w.alpha, change)), w.alpha};
  }
};

struct ShortDepth {
  using Image = OfxRGBAColourS;
  using World = PF_Pixel16;
  static World In(const Image& p) {
    return World{ShortToWorld(p.a), ShortToWorld(p.r), ShortToWorld(p.g), ShortToWorld(p.b)};
  }
  static Image Out(const World& w, AlphaChange change) {
    const uint32_t a = WorldToShort(w.alpha);
    return Image{static_cast<unsigned short>(Changed<65535>(WorldToShort(w.red), a, change)),
                 static_cast<unsigned short>(Changed<65535>(WorldToShort(w.green), a, change)),
                 static_cast<unsigned short>(Changed<65535>(WorldToShort(w.blue), a, change)),
                 static_cast<unsigned short>(a)};
  }
};

// Float colour is never clamped. Colour is divided only by an alpha above 0 that leaves it finite: any other (0,
// below, not a number, or so small that the quotient overflows) leaves colour as it is.
inline float Unpremultiplied(float c, float a) {
  if (!(a > 0.0f)) {
    return c;
  }
  const float q = c / a;
  return std::isfinite(q) ? q : c;
}

struct FloatDepth {
  using Image = OfxRGBAColourF;
  using World = SkarvelPixelFloat;
  static World In(const Image& p) { return World{p.a, p.r, p.g, p.b}; }
  static Image Out(const World& w, AlphaChange change) {
    switch (change) {
      case AlphaChange::kNone:
        break;
      case AlphaChange::kPremultiply:
        return Image{w.red * w.alpha, w.green * w.alpha, w.blue * w.alpha, w.alpha};
      case AlphaChange::kUnpremultiply:
        return Image{Unpremultiplied(w.red, w.alpha), Unpremultiplied(w.green, w.alpha),
                     Unpremultiplied(w.blue, w.alpha), w.alpha};
    }
    return Image{w.red, w.green, w.blue, w.alpha};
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
void ToWorld(const ImageView& source, PF_EffectWorld& world, A_long left, A_long right, A_long top, A_long bottom) {
  const auto width = static_cast<size_t>(right - left);
  for (A_long y = top; y < bottom; ++y) {
    const char* in = PixelAt(source, source.bounds.x1 + left, source.bounds.y2 - 1 - y);
    typename D::World* out = WorldRow<D>(world, y) + left;
    const bool stream = Streams<D>(out);
    for (size_t x = 0; x < width; ++x) {
      typename D::Image p;
      std::memcpy(&p, in + x * sizeof p, sizeof p);
      Store<D>(out + x, D::In(p), stream);
    }
  }
  EndStreams<D>();
}

// The image's values where the effect left a world's value as it was; they differ from the world's way back only at
// short depth, whose world holds 0..32768 for the image's 0..65535.
template <class D>
typename D::Image Kept(const typename D::World& out, const typename D::World& in, const typename D::Image& source,
                       typename D::Image converted) {
  if constexpr (std::is_same_v<D, ShortDepth>) {
    converted.r = out.red == in.red ? source.r : converted.r;
    converted.g = out.green == in.green ? source.g : converted.g;
    converted.b = out.blue == in.blue ? source.b : converted.b;
    converted.a = out.alpha == in.alpha ? source.a : converted.a;
  } else {
    (void)out;
    (void)in;
    (void)source;
  }
  return converted;
}

template <class D>
void ToImage(const WindowRows& r, int y1, int y2) {
  using Image = typename D::Image;
  constexpr size_t kBytes = sizeof(Image);
  const OfxRectI& window = r.window;
  const PF_EffectWorld& world = *r.output;
  // The columns of the window that the world covers; the rest of each row is transparent black.
  const int coveredLeft = std::clamp(r.originX, window.x1, window.x2);
  const int coveredRight = std::clamp(r.originX + world.width, coveredLeft, window.x2);
  const auto bytes = [](int from, int to) { return static_cast<size_t>(to - from) * kBytes; };
  for (int y = y1; y < y2; ++y) {
    char* out = PixelAt(*r.image, window.x1, y);
    const int wy = r.originTop - 1 - y;
    if (wy < 0 || wy >= world.height) {
      std::memset(out, 0, bytes(window.x1, window.x2));
      continue;
    }
    std::memset(out, 0, bytes(window.x1, coveredLeft));
    std::memset(out + bytes(window.x1, coveredRight), 0, bytes(coveredRight, window.x2));
    // The rendered columns of this row; the others the Source's own.
    const bool renderedRow = wy >= r.area.top && wy < r.area.bottom;
    const int renderedLeft = renderedRow ? std::clamp(r.originX + r.area.left, coveredLeft, coveredRight) : coveredLeft;
    const int renderedRight =
        renderedRow ? std::clamp(r.originX + r.area.right, renderedLeft, coveredRight) : coveredLeft;
    std::memcpy(out + bytes(window.x1, coveredLeft), PixelAt(*r.source, coveredLeft, y),
                bytes(coveredLeft, renderedLeft));
    std::memcpy(out + bytes(window.x1, renderedRight), PixelAt(*r.source, renderedRight, y),
                bytes(renderedRight, coveredRight));
    const typename D::World* rendered = WorldRow<D>(world, wy) + (renderedLeft - r.originX);
    const typename D::World* loaded = WorldRow<D>(*r.input, wy) + (renderedLeft - r.originX);
    const char* own = PixelAt(*r.source, renderedLeft, y);
    char* target = out + bytes(window.x1, renderedLeft);
    const auto count = static_cast<size_t>(renderedRight - renderedLeft);
    // The host's image: not read here again.
    const bool stream = Streams<D>(target);
    if (r.imageOrder) {
      for (size_t x = 0; x < count; ++x) {
        Store<D>(target + x * kBytes, rendered[x], stream);
      }
      continue;
    }
    for (size_t x = 0; x < count; ++x) {
      Image pixel = D::Out(rendered[x], r.change);
      if (r.exact) {
        Image original;
        std::memcpy(&original, own + x * kBytes, kBytes);
        pixel = Kept<D>(rendered[x], loaded[x], original, pixel);
      }
      Store<D>(target + x * kBytes, pixel, stream);
    }
  }
  EndStreams<D>();
}

}  // namespace

void SourceRowsToWorld(const ImageView& source, PF_EffectWorld& world, A_long left, A_long right, A_long top,
                       A_long bottom) {
  switch (source.depth) {
    case Depth::kByte:
      ToWorld<ByteDepth>(source, world, left, right, top, bottom);
      break;
    case Depth::kShort:
      ToWorld<ShortDepth>(source, world, left, right, top, bottom);
      break;
    case Depth::kFloat:
      ToWorld<FloatDepth>(source, world, left, right, top, bottom);
      break;
  }
}

void HeldSource::Take(const std::string& id, const ImageView& image, const PF_EffectWorld& world) {
  const bool same = !id.empty() && id == id_ && image.data == data_ && image.rowBytes == rowBytes_ &&
                    image.depth == depth_ && world.data == world_ && image.bounds.x1 == bounds_.x1 &&
                    image.bounds.y1 == bounds_.y1 && image.bounds.x2 == bounds_.x2 && image.bounds.y2 == bounds_.y2 &&
                    columns_.size() == static_cast<size_t>(world.height);
  if (same) {
    windows_ = windows_ < 1000000 ? windows_ + 1 : windows_;
    return;
  }
  windows_ = 1;
  id_.clear();
  columns_.assign(static_cast<size_t>(world.height), {0, 0});
  id_ = id;
  data_ = image.data;
  bounds_ = image.bounds;
  rowBytes_ = image.rowBytes;
  depth_ = image.depth;
  world_ = world.data;
}

int64_t HeldSource::Missing(A_long left, A_long right, A_long top, A_long bottom) const {
  int64_t missing = 0;
  for (A_long y = top; y < bottom; ++y) {
    const auto [first, second] = columns_[static_cast<size_t>(y)];
    missing += first >= second ? right - left : std::max(0, first - left) + std::max(0, right - second);
  }
  return missing;
}

void HeldSource::Load(const ImageView& image, PF_EffectWorld& world, A_long left, A_long right, A_long y) {
  auto& [first, second] = columns_[static_cast<size_t>(y)];
  if (first >= second) {
    SourceRowsToWorld(image, world, left, right, y, y + 1);
    first = left;
    second = right;
    return;
  }
  // Held columns stay one span: a gap between is converted with what is missing.
  if (left < first) {
    SourceRowsToWorld(image, world, left, first, y, y + 1);
    first = left;
  }
  if (right > second) {
    SourceRowsToWorld(image, world, second, right, y, y + 1);
    second = right;
  }
}

void WindowRowsToImage(const WindowRows& rows, int y1, int y2) {
  switch (rows.image->depth) {
    case Depth::kByte:
      ToImage<ByteDepth>(rows, y1, y2);
      break;
    case Depth::kShort:
      ToImage<ShortDepth>(rows, y1, y2);
      break;
    case Depth::kFloat:
      ToImage<FloatDepth>(rows, y1, y2);
      break;
  }
}

}  // namespace skarvelofx
