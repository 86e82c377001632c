#include "World.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace effecthost {

namespace {

// Samples reach across rows, each a few pages apart in a large world: with pages of 4 KiB a 4K frame spans more
// pages than the processor keeps translations for. Asked before the memory is first touched, Linux backs the
// whole 2 MiB pieces of it with large pages; elsewhere, or when none are to be had, nothing changes.
void AskForLargePages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t{1} << 21;
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t last = (start + bytes) & ~(kLarge - 1);
  if (last > first) {
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace

World::World(A_long width, A_long height, PixelDepth depth, A_long padPixels, Padding padding) {
  const A_long pixelSize = PixelBytes(depth);
  world_.world_flags = PF_WorldFlag_WRITEABLE | (depth == PixelDepth::k16 ? PF_WorldFlag_DEEP : 0) |
                       (depth == PixelDepth::kFloat ? SKARVEL_WorldFlag_FLOAT : 0);
  world_.width = width;
  world_.height = height;
  world_.rowbytes = (width + padPixels) * pixelSize;
  world_.extent_hint = PF_LRect{0, 0, width, height};
  world_.pix_aspect_ratio = PF_RationalScale{1, 1};
  const size_t bytes = static_cast<size_t>(world_.rowbytes) * static_cast<size_t>(height);
  storage_.reserve(bytes);
  AskForLargePages(storage_.data(), bytes);
  // Zero as allocated: only the padding is written here.
  storage_.resize(bytes);
  if (padding == Padding::kFilled) {
    FillPadding(0, height);
  }
  Rebind();
}

void World::FillPadding(A_long top, A_long bottom) {
  const size_t rowBytes = static_cast<size_t>(world_.width) * static_cast<size_t>(pixelBytes());
  for (A_long y = std::max<A_long>(top, 0); y < std::min(bottom, world_.height); ++y) {
    uint8_t* row = RowBytes(y);
    std::fill(row + rowBytes, row + world_.rowbytes, kPadByte);
  }
}

World::World(const World& other) : world_(other.world_), storage_(other.storage_) { Rebind(); }

World& World::operator=(const World& other) {
  world_ = other.world_;
  storage_ = other.storage_;
  Rebind();
  return *this;
}

void FillPositionRamp(World& world) {
  for (A_long y = 0; y < world.height(); ++y) {
    for (A_long x = 0; x < world.width(); ++x) {
      if (world.isFloat()) {
        world.AtFloat(x, y) = SkarvelPixelFloat{1.0f, static_cast<float>((16 * x) % 32769) / PF_MAX_CHAN16,
                                                static_cast<float>((16 * y) % 32769) / PF_MAX_CHAN16,
                                                static_cast<float>((x * 7 + y * 13) % 32769) / PF_MAX_CHAN16};
      } else if (world.deep()) {
        world.At16(x, y) =
            PF_Pixel16{PF_MAX_CHAN16, static_cast<A_u_short>((16 * x) % 32769),
                       static_cast<A_u_short>((16 * y) % 32769), static_cast<A_u_short>((x * 7 + y * 13) % 32769)};
      } else {
        world.At8(x, y) =
            PF_Pixel8{255, static_cast<A_u_char>(x), static_cast<A_u_char>(y), static_cast<A_u_char>(x * 7 + y * 13)};
      }
    }
  }
}

}  // namespace effecthost
