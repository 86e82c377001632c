// What a render window reads: the output of an area is the same whatever the input holds outside ReadArea of it,
// and the kernel changes nothing outside ChangedArea.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "ModuleFixture.h"
#include "render/OpeningArea.h"
#include "render/ParamIndices.h"

namespace {

using effecthost::PixelDepth;
using effecthost::World;
using skarveltest::ModuleTest;

// Each pixel a hash of its position, so a pixel read from the wrong place shows.
void FillHashed(World& world, uint32_t seed) {
  std::mt19937 random(seed);
  for (A_long y = 0; y < world.height(); ++y) {
    auto* row = reinterpret_cast<uint8_t*>(world.Row8(y));
    for (A_long x = 0; x < world.width(); ++x) {
      if (world.depth() == PixelDepth::kFloat) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        world.AtFloat(x, y) = SkarvelPixelFloat{unit(random), unit(random), unit(random), unit(random)};
      } else {
        for (A_long i = 0; i < world.pixelBytes(); ++i) {
          row[x * world.pixelBytes() + i] = static_cast<uint8_t>(random());
        }
      }
    }
  }
}

// Outside area every pixel becomes something the area must not depend on: NaN in float, the bytes inverted else.
void Spoil(World& world, const PF_LRect& area) {
  for (A_long y = 0; y < world.height(); ++y) {
    for (A_long x = 0; x < world.width(); ++x) {
      if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
        continue;
      }
      if (world.depth() == PixelDepth::kFloat) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        world.AtFloat(x, y) = SkarvelPixelFloat{nan, nan, nan, nan};
      } else {
        auto* pixel = reinterpret_cast<uint8_t*>(world.Row8(y)) + x * world.pixelBytes();
        for (A_long i = 0; i < world.pixelBytes(); ++i) {
          pixel[i] = static_cast<uint8_t>(~pixel[i]);
        }
      }
    }
  }
}

bool SamePixel(const World& a, const World& b, A_long x, A_long y) {
  const auto bytes = static_cast<size_t>(a.pixelBytes());
  return std::memcmp(reinterpret_cast<const uint8_t*>(a.Row8(y)) + x * bytes,
                     reinterpret_cast<const uint8_t*>(b.Row8(y)) + x * bytes, bytes) == 0;
}

struct Geometry {
  const char* name;
  double ax, ay, bx, by;  // layer pixels, exact in 16.16 at every downsample below
  double slider;
  PF_RationalScale down;
  PF_RationalScale aspect;
  PF_LRect area;  // world pixels of the output
};

// Areas beside the axis, across it, at its ends, far from it, and whole; steep, flat and slanted axes; sliders from
// small to past the axis' length; half resolution and wide pixels.
const Geometry kGeometries[] = {
    {"flat, area above the axis", 40, 60, 150, 60, 100, {1, 1}, {1, 1}, {60, 0, 90, 20}},
    {"flat, area across the axis", 40, 60, 150, 60, 180, {1, 1}, {1, 1}, {70, 50, 100, 70}},
    {"flat, area below, slider 250", 40, 60, 150, 60, 250, {1, 1}, {1, 1}, {90, 100, 120, 120}},
    {"steep, area beside", 100, 10, 96, 115, 150, {1, 1}, {1, 1}, {70, 40, 95, 60}},
    {"slanted, area at Point A", 30, 20, 140, 100, 120, {1, 1}, {1, 1}, {20, 10, 45, 35}},
    {"slanted, area over Point B", 30, 20, 140, 100, 200, {1, 1}, {1, 1}, {125, 85, 150, 110}},
    {"slanted, small slider", 30, 100, 150, 30, 8, {1, 1}, {1, 1}, {80, 55, 100, 75}},
    {"half resolution", 40, 60, 150, 70, 140, {1, 2}, {1, 2}, {30, 10, 50, 30}},
    {"wide pixels", 20, 50, 90, 70, 160, {1, 1}, {2, 1}, {40, 20, 70, 45}},
    {"whole world", 30, 20, 140, 100, 120, {1, 1}, {1, 1}, {0, 0, 160, 120}},
    {"points outside the world", -80, 60, 250, 70, 100, {1, 1}, {1, 1}, {50, 0, 110, 40}},
};

TEST_F(ModuleTest, AnAreaReadsNothingOutsideItsReadArea) {
  constexpr A_long kWidth = 160;
  constexpr A_long kHeight = 120;
  for (const Geometry& g : kGeometries) {
    for (const PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat}) {
      for (const bool high : {false, true}) {
        SCOPED_TRACE(std::string(g.name) + (depth == PixelDepth::k8 ? ", 8-bit" : depth == PixelDepth::k16 ? ", 16-bit" : ", float") +
                     (high ? ", high" : ", draft"));
        const auto ratio = [](PF_RationalScale r) { return static_cast<double>(r.num) / r.den; };
        const A_long w = static_cast<A_long>(kWidth * ratio(g.down));
        const A_long h = static_cast<A_long>(kHeight * ratio(g.down));
        host.SetQuality(high);
        host.SetDownsample(g.down, g.down);
        host.SetPixelAspect(g.aspect);
        host.SetPoint(PARAM_POINT_A, g.ax, g.ay);
        host.SetPoint(PARAM_POINT_B, g.bx, g.by);
        host.SetSlider(PARAM_AMOUNT, g.slider);

        // The geometry frame setup works out, from the points as they reach the effect: in world pixels.
        OpeningContext context{};
        ASSERT_TRUE(OpeningGeometry(ComputeRenderScale(host.inData()), g.ax * ratio(g.down), g.ay * ratio(g.down),
                                    g.bx * ratio(g.down), g.by * ratio(g.down), g.slider,
                                    [](A_FpLong v) { return std::sqrt(v); }, &context));
        const PF_LRect area{g.area.left, g.area.top, std::min(g.area.right, w), std::min(g.area.bottom, h)};
        const PF_LRect read = ReadArea(context, area, w, h);
        const PF_LRect changed = ChangedArea(context, w, h);

        World input(w, h, depth);
        FillHashed(input, 7);
        World whole(w, h, depth);
        ASSERT_EQ(host.Render(input, whole), PF_Err_NONE);
        // The kernel's band: nothing outside it moves.
        for (A_long y = 0; y < h; ++y) {
          for (A_long x = 0; x < w; ++x) {
            const bool inChanged = x >= changed.left && x < changed.right && y >= changed.top && y < changed.bottom;
            if (!inChanged && !SamePixel(input, whole, x, y)) {
              FAIL() << "pixel (" << x << ", " << y << ") changed outside the changed area";
            }
          }
        }

        World spoiled = input;
        Spoil(spoiled, read);
        World part(w, h, depth);
        part.SetExtent(area);
        ASSERT_EQ(host.Render(spoiled, part), PF_Err_NONE);
        for (A_long y = area.top; y < area.bottom; ++y) {
          for (A_long x = area.left; x < area.right; ++x) {
            if (!SamePixel(whole, part, x, y)) {
              FAIL() << "pixel (" << x << ", " << y << ") reads outside its read area (" << read.left << ", "
                     << read.top << ", " << read.right << ", " << read.bottom << ")";
            }
          }
        }
        // The bound is worth having: an area away from the whole world reads less than all of it.
        if (area.right - area.left < w / 2) {
          EXPECT_LT(int64_t{read.right - read.left} * (read.bottom - read.top), int64_t{w} * h);
        }
      }
    }
  }
}

}  // namespace
