// A world the stand-in host owns: padded rows, so that row arithmetic faults show, and a settable extent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZeroedAllocator.h"
#include "host/EffectWorld.h"
#include "host/FloatWorlds.h"
#include "host/PremultipliedWorlds.h"

namespace effecthost {

// The largest world the library makes: 16.16 positions reach 32768 pixels, and 2^28 pixels keep a 16-bit world
// within 2 GiB (a float world within 4 GiB).
constexpr A_long kMaxWorldSide = 32768;
constexpr int64_t kMaxWorldPixels = int64_t{1} << 28;

enum class PixelDepth { k8, k16, kFloat };

// Marks a straight world whose samples average each channel on its own, as premultiplied worlds' do, rather than
// colour weighted by alpha: the host's setting, on the input layer it hands a render. The effect never reads it.
constexpr PF_WorldFlags kWorldFlagChannelAverage = 0x00040000;

class World {
 public:
  using Bytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

  static constexpr A_long kDefaultPadPixels = 3;

  // Whether the constructor fills the padding, or leaves it (and so every page) untouched for FillPadding.
  enum class Padding { kFilled, kUnfilled };

  // Rows are padded by padPixels pixels beyond the width, filled with kPadByte.
  World(A_long width, A_long height, PixelDepth depth, A_long padPixels = kDefaultPadPixels,
        Padding padding = Padding::kFilled);
  World(A_long width, A_long height, bool deep, A_long padPixels = kDefaultPadPixels,
        Padding padding = Padding::kFilled)
      : World(width, height, deep ? PixelDepth::k16 : PixelDepth::k8, padPixels, padding) {}
  // A world over pixels it does not own, as pixels describes them (an image a host lends, its rows going either
  // way): nothing is allocated, the pixels must outlive it, and they are reached through world() alone. Not to be
  // copied.
  static World Over(const PF_EffectWorld& pixels) {
    World view;
    view.world_ = pixels;
    return view;
  }
  World(const World& other);
  World& operator=(const World& other);
  World(World&&) = default;
  World& operator=(World&&) = default;

  static constexpr uint8_t kPadByte = 0xA5;

  PF_EffectWorld& world() { return world_; }
  const PF_EffectWorld& world() const { return world_; }
  A_long width() const { return world_.width; }
  A_long height() const { return world_.height; }
  // 16 bits a channel; a float world is not deep.
  bool deep() const { return (world_.world_flags & PF_WorldFlag_DEEP) != 0; }
  bool isFloat() const { return (world_.world_flags & SKARVEL_WorldFlag_FLOAT) != 0; }
  PixelDepth depth() const { return isFloat() ? PixelDepth::kFloat : deep() ? PixelDepth::k16 : PixelDepth::k8; }
  A_long pixelBytes() const { return PixelBytes(depth()); }
  static A_long PixelBytes(PixelDepth depth) {
    return depth == PixelDepth::kFloat ? 16 : depth == PixelDepth::k16 ? 8 : 4;
  }

  // Colour premultiplied by alpha: the samplers average each channel on its own and the effect renders it as such.
  // Both worlds of a render are marked alike.
  void SetPremultiplied(bool premultiplied) {
    world_.world_flags = premultiplied ? world_.world_flags | SKARVEL_WorldFlag_PREMULTIPLIED
                                       : world_.world_flags & ~SKARVEL_WorldFlag_PREMULTIPLIED;
  }
  bool premultiplied() const { return (world_.world_flags & SKARVEL_WorldFlag_PREMULTIPLIED) != 0; }
  // A float world's pixels lie red first, as an OpenFX image's, alpha last. Both worlds of a render are marked alike.
  void SetAlphaLast(bool alphaLast) {
    world_.world_flags = alphaLast ? world_.world_flags | SKARVEL_WorldFlag_ALPHA_LAST
                                   : world_.world_flags & ~SKARVEL_WorldFlag_ALPHA_LAST;
  }

  void SetExtent(const PF_LRect& extent) { world_.extent_hint = extent; }
  // Fills the padding of rows top to bottom - 1 with kPadByte, as the constructor does: rows apart may be filled
  // on threads apart.
  void FillPadding(A_long top, A_long bottom);

  PF_Pixel8* Row8(A_long y) { return reinterpret_cast<PF_Pixel8*>(RowBytes(y)); }
  const PF_Pixel8* Row8(A_long y) const { return reinterpret_cast<const PF_Pixel8*>(RowBytes(y)); }
  PF_Pixel16* Row16(A_long y) { return reinterpret_cast<PF_Pixel16*>(RowBytes(y)); }
  const PF_Pixel16* Row16(A_long y) const { return reinterpret_cast<const PF_Pixel16*>(RowBytes(y)); }
  PF_Pixel8& At8(A_long x, A_long y) { return Row8(y)[x]; }
  const PF_Pixel8& At8(A_long x, A_long y) const { return Row8(y)[x]; }
  PF_Pixel16& At16(A_long x, A_long y) { return Row16(y)[x]; }
  const PF_Pixel16& At16(A_long x, A_long y) const { return Row16(y)[x]; }
  SkarvelPixelFloat* RowFloat(A_long y) { return reinterpret_cast<SkarvelPixelFloat*>(RowBytes(y)); }
  const SkarvelPixelFloat* RowFloat(A_long y) const { return reinterpret_cast<const SkarvelPixelFloat*>(RowBytes(y)); }
  SkarvelPixelFloat& AtFloat(A_long x, A_long y) { return RowFloat(y)[x]; }
  const SkarvelPixelFloat& AtFloat(A_long x, A_long y) const { return RowFloat(y)[x]; }

  // Every byte, padding included: what a test compares to prove a world untouched.
  const Bytes& bytes() const { return storage_; }

 private:
  uint8_t* RowBytes(A_long y) { return storage_.data() + static_cast<size_t>(y) * world_.rowbytes; }
  const uint8_t* RowBytes(A_long y) const { return storage_.data() + static_cast<size_t>(y) * world_.rowbytes; }
  void Rebind() { world_.data = reinterpret_cast<PF_PixelPtr>(storage_.data()); }

  World() = default;

  PF_EffectWorld world_{};
  Bytes storage_;
};

// Fills every pixel with a value made from its position, so a misplaced pixel shows.
void FillPositionRamp(World& world);

}  // namespace effecthost
