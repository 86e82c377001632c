// OpenFX images and the host library's worlds, both ways, a band of rows at a time so that threads can share a
// frame. Images are RGBA with rows going up and any row bytes, negative included; worlds are ARGB with rows going
// down, but for a float Source read where it lies, whose worlds keep the image's order (WindowRows::imageOrder).
// World pixel (x, y) is image pixel (originX + x, originTop - 1 - y).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "api/OfxCore.h"
#include "host/EffectWorld.h"

namespace skarvelofx {

enum class Depth { kByte, kShort, kFloat };

struct ImageView {
  char* data = nullptr;  // pixel (bounds.x1, bounds.y1), the bottom-left one
  OfxRectI bounds{};
  int rowBytes = 0;
  Depth depth = Depth::kByte;
};

inline int PixelBytes(Depth depth) { return depth == Depth::kByte ? 4 : depth == Depth::kShort ? 8 : 16; }

// Image rows are addressed in signed 64-bit: row bytes may be negative.
inline char* PixelAt(const ImageView& image, int x, int y) {
  return image.data + static_cast<ptrdiff_t>(y - image.bounds.y1) * image.rowBytes +
         static_cast<ptrdiff_t>(x - image.bounds.x1) * PixelBytes(image.depth);
}

// World rows [top, bottom), columns [left, right), from the source image, which the world covers exactly. The
// values pass as they are, premultiplied or not: the world is marked as the image is, and nothing is divided by
// alpha.
void SourceRowsToWorld(const ImageView& source, PF_EffectWorld& world, A_long left, A_long right, A_long top,
                       A_long bottom);

// What becomes of colour on the way to an Output image whose premultiplication is not the world's: only a host that
// disregards the clip preferences asks for either.
enum class AlphaChange { kNone, kPremultiply, kUnpremultiply };

// Which pixels of a Source image an input world holds, so that the renders of one frame after another (a host's
// tiles) convert each pixel once. An image is the one held only when the host names it by the same unique
// identifier, which it changes with the content, at the same place with the same layout; a host that names
// its images by no identifier has every render convert what it reads.
class HeldSource {
 public:
  // Keeps what world holds when it holds this image's pixels, else forgets it; throws std::bad_alloc.
  void Take(const std::string& id, const ImageView& image, const PF_EffectWorld& world);
  void Forget() { id_.clear(); }
  // The windows of the image held rendered through this slot, the one being rendered included.
  int Windows() const { return windows_; }
  // The pixels of [left, right) x [top, bottom) not yet held.
  int64_t Missing(A_long left, A_long right, A_long top, A_long bottom) const;
  // Converts what row y lacks of [left, right), and anything between that and what it holds, and holds it.
  void Load(const ImageView& image, PF_EffectWorld& world, A_long left, A_long right, A_long y);

 private:
  std::string id_;
  const void* data_ = nullptr;
  OfxRectI bounds_{};
  int rowBytes_ = 0;
  Depth depth_ = Depth::kByte;
  const void* world_ = nullptr;
  std::vector<std::pair<A_long, A_long>> columns_;  // per world row, [first, second) held
  int windows_ = 0;
};

// A render's window on its way into the Output image. World pixel (x, y) is image pixel (originX + x,
// originTop - 1 - y) of both images, which have the same depth.
struct WindowRows {
  const PF_EffectWorld* input;   // the Source as converted, at least over area
  const PF_EffectWorld* output;  // the render's output
  const ImageView* source;
  const ImageView* image;  // the Output image
  int originX;
  int originTop;
  PF_LRect area;       // the world pixels rendered; the window's other pixels of the Source are its own
  AlphaChange change;  // for an Output of the other premultiplication than the Source's
  bool exact;  // the Output takes the Source's values as they are: where the effect left one, it is the Source's
  OfxRectI window;
  bool imageOrder = false;  // the worlds hold the images' own channel order: rendered pixels are copied as they are
};

// Image rows [y1, y2) of the window: the pixels of area from the output world, the Source's other pixels as they
// are, and those the Source does not cover transparent black.
void WindowRowsToImage(const WindowRows& rows, int y1, int y2);

}  // namespace skarvelofx
