// A world's pixel read out channel by channel, alpha first as the host stores it, the same for every depth.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "World.h"

namespace skarveltest {

struct Pixel {
  int alpha, red, green, blue;
  bool operator==(const Pixel& o) const { return alpha == o.alpha && SameColour(o); }
  bool SameColour(const Pixel& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "{" << p.alpha << ", " << p.red << ", " << p.green << ", " << p.blue << "}";
}

// A float world's channels come out as their bits: equal pixels compare equal, and any change shows.
inline Pixel At(const effecthost::World& world, A_long x, A_long y) {
  if (world.isFloat()) {
    const SkarvelPixelFloat& p = world.AtFloat(x, y);
    const auto bits = [](float v) {
      int32_t b;
      std::memcpy(&b, &v, sizeof b);
      return static_cast<int>(b);
    };
    return {bits(p.alpha), bits(p.red), bits(p.green), bits(p.blue)};
  }
  if (world.deep()) {
    const PF_Pixel16& p = world.At16(x, y);
    return {p.alpha, p.red, p.green, p.blue};
  }
  const PF_Pixel8& p = world.At8(x, y);
  return {p.alpha, p.red, p.green, p.blue};
}

}  // namespace skarveltest
