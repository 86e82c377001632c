#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "PixelView.h"
#include "host/RowIterate.h"
#include "render/ParamIndices.h"

namespace {

using effecthost::PixelDepth;
using effecthost::World;
using skarveltest::At;
using skarveltest::ModuleTest;
using skarveltest::Pixel;
using skarveltest::SamePixels;

// Each channel a function of position: red x, green y, blue x + y (8-bit wraps at 256, 16-bit steps by 16, float
// the 16-bit values over 32768).
World Ramp(A_long width, A_long height, PixelDepth depth) {
  World world(width, height, depth);
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      if (depth == PixelDepth::kFloat) {
        const auto unit = [](A_long steps) { return static_cast<float>(steps) / PF_MAX_CHAN16; };
        world.AtFloat(x, y) = SkarvelPixelFloat{1.0f, unit(16 * x), unit(16 * y), unit(8 * (x + y))};
      } else if (depth == PixelDepth::k16) {
        world.At16(x, y) = PF_Pixel16{PF_MAX_CHAN16, static_cast<A_u_short>(16 * x), static_cast<A_u_short>(16 * y),
                                      static_cast<A_u_short>(8 * (x + y))};
      } else {
        world.At8(x, y) = PF_Pixel8{255, static_cast<A_u_char>(x & 255), static_cast<A_u_char>(y & 255),
                                    static_cast<A_u_char>((x + y) & 255)};
      }
    }
  }
  return world;
}

World Ramp(A_long width, A_long height, bool deep) {
  return Ramp(width, height, deep ? PixelDepth::k16 : PixelDepth::k8);
}

World Filled(A_long width, A_long height, PixelDepth depth, uint8_t byte) {
  World world(width, height, depth);
  for (A_long y = 0; y < height; ++y) {
    std::memset(world.Row8(y), byte, static_cast<size_t>(width * world.pixelBytes()));
  }
  return world;
}

World Filled(A_long width, A_long height, bool deep, uint8_t byte) {
  return Filled(width, height, deep ? PixelDepth::k16 : PixelDepth::k8, byte);
}

std::string DepthName(PixelDepth depth) {
  return depth == PixelDepth::kFloat ? "float" : depth == PixelDepth::k16 ? "16-bit" : "8-bit";
}

struct Case {
  PixelDepth depth;
  bool high;
};

std::string Name(const Case& c) { return DepthName(c.depth) + (c.high ? " high" : " draft"); }

const Case kAllCases[] = {{PixelDepth::k8, false}, {PixelDepth::k8, true},      {PixelDepth::k16, false},
                          {PixelDepth::k16, true}, {PixelDepth::kFloat, false}, {PixelDepth::kFloat, true}};

// A (250, 250), B (750, 250), slider 100: distance 500, amount 0.5.
TEST_F(ModuleTest, WorkedExample) {
  for (const Case& c : kAllCases) {
    SCOPED_TRACE(Name(c));
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetQuality(c.high);
    h.SetPoint(PARAM_POINT_A, 250, 250);
    h.SetPoint(PARAM_POINT_B, 750, 250);
    h.SetSlider(PARAM_AMOUNT, 100);
    World input = Ramp(1000, 500, c.depth);
    World output(1000, 500, c.depth);
    ASSERT_EQ(h.Render(input, output), PF_Err_NONE);

    // Inside the opening: transparent, the colour kept.
    const Pixel in300 = At(input, 500, 300);
    EXPECT_EQ(At(output, 500, 300), (Pixel{0, in300.red, in300.green, in300.blue}));
    // Outside it, sampled 162 units nearer the axis: v = smooth(0.6) = 0.648, shift = 0.648 x 250. In high
    // quality the footprint is symmetric about that point and the ramp linear there, so the average is the
    // centre's value too.
    EXPECT_EQ(At(output, 500, 450), At(input, 500, 288));
    EXPECT_EQ(At(output, 500, 50), At(input, 500, 212));
    // Beyond Point A: untouched.
    EXPECT_EQ(At(output, 100, 250), At(input, 100, 250));
  }
}

// A host places points never set at their default percentages of the layer: here the worked example's points.
TEST_F(ModuleTest, UnsetPointsStartAtAQuarterAndThreeQuartersAcross) {
  World input = Ramp(1000, 500, false);
  World explicitPoints(1000, 500, false);
  World defaults(1000, 500, false);
  effecthost::Host placed(skarveltest::LoadedModule());
  placed.SetPoint(PARAM_POINT_A, 250, 250);
  placed.SetPoint(PARAM_POINT_B, 750, 250);
  placed.SetSlider(PARAM_AMOUNT, 100);
  ASSERT_EQ(placed.Render(input, explicitPoints), PF_Err_NONE);
  host.SetSlider(PARAM_AMOUNT, 100);
  ASSERT_EQ(host.Render(input, defaults), PF_Err_NONE);
  EXPECT_TRUE(SamePixels(defaults, explicitPoints));
  EXPECT_EQ(At(defaults, 500, 300).alpha, 0);
}

// At the middle of the axis the hole reaches the n (in units of the distance) where amount x smooth(1 - n) = n,
// i.e. amount x (1 + 2n)(1 - n)^2 = n, found here by bisection.
double HalfOpening(double amount) {
  double lo = 0.0;
  double hi = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double n = 0.5 * (lo + hi);
    (amount * (1 + 2 * n) * (1 - n) * (1 - n) >= n ? lo : hi) = n;
  }
  return lo;
}

TEST_F(ModuleTest, OpeningWidthAtTheMiddleFollowsTheSlider) {
  struct Row {
    double slider;
    double approximateN;
  };
  for (const Row& row : {Row{50, 0.219}, Row{100, 0.355}, Row{200, 0.5}, Row{250, 0.544}}) {
    SCOPED_TRACE(row.slider);
    const double n = HalfOpening(row.slider * 0.005);
    EXPECT_NEAR(n, row.approximateN, 0.001);

    effecthost::Host h(skarveltest::LoadedModule());
    h.SetQuality(false);
    h.SetPoint(PARAM_POINT_A, 250, 400);
    h.SetPoint(PARAM_POINT_B, 750, 400);
    h.SetSlider(PARAM_AMOUNT, row.slider);
    World input = Filled(1000, 800, false, 0xFF);
    World output(1000, 800, false);
    output.SetExtent(PF_LRect{500, 0, 501, 800});
    ASSERT_EQ(h.Render(input, output), PF_Err_NONE);
    A_long above = 0;
    A_long below = 0;
    while (At(output, 500, 400 - above - 1).alpha == 0) {
      ++above;
    }
    while (At(output, 500, 400 + below + 1).alpha == 0) {
      ++below;
    }
    ASSERT_EQ(At(output, 500, 400).alpha, 0);
    EXPECT_NEAR(above, n * 500, 1.0);
    EXPECT_NEAR(below, n * 500, 1.0);
  }
}

// A (64, 200), B (192, 200): length 128, so every position below is exact in binary. One output pixel at a time.
TEST_F(ModuleTest, PixelsOnTheEdgesOfTheBandAndTheOpening) {
  enum class Expect { kUntouched, kHole, kSampled, kAlpha };
  struct Row {
    const char* name;
    double slider;
    bool high;
    A_long x, y;
    Expect expect;
    int alpha8, alpha16;  // for kAlpha; the float alpha is keep itself, unrounded
  };
  const Row rows[] = {
      {"exactly at Point A, draft", 100, false, 64, 200, Expect::kUntouched, 0, 0},
      {"exactly at Point A, high", 100, true, 64, 200, Expect::kUntouched, 0, 0},
      {"exactly at Point B, draft", 100, false, 192, 200, Expect::kUntouched, 0, 0},
      {"exactly at Point B, high", 100, true, 192, 200, Expect::kUntouched, 0, 0},
      {"a length below the axis", 250, true, 128, 328, Expect::kUntouched, 0, 0},
      {"a length above the axis", 250, false, 128, 72, Expect::kUntouched, 0, 0},
      // Slider 200 at the middle: v = smooth(1 - 0.5) = 0.5 = n, and equality counts as inside.
      {"slider 200, half a length off the middle", 200, false, 128, 136, Expect::kHole, 0, 0},
      {"slider 200, one pixel farther out", 200, false, 128, 135, Expect::kSampled, 0, 0},
      // On the axis 4 pixels past A: s = 1/32, v = smooth(1/16) = 2.875 / 256; depth = 128 x 0.5 x v / 1.414 =
      // 0.71875 / 1.414 = 0.50831, keep = 0.49169 of an opaque sample: 125.4 and 16111.7.
      {"soft edge on the axis near Point A, high", 100, true, 68, 200, Expect::kAlpha, 125, 16111},
      {"the same pixel in draft", 100, false, 68, 200, Expect::kHole, 0, 0},
      // 4 pixels before B: s = 31/32, m = 2 - 2s = 1/16 again.
      {"soft edge on the axis near Point B, high", 100, true, 188, 200, Expect::kAlpha, 125, 16111},
      // The band's outermost pixels: s = 1/128 or 127/128, n = 127/128.
      {"just inside the band's corner by Point A, above", 100, false, 65, 73, Expect::kSampled, 0, 0},
      {"just inside the band's corner by Point B, below", 100, true, 191, 327, Expect::kSampled, 0, 0},
      {"a pixel before Point A on the axis", 100, false, 63, 200, Expect::kUntouched, 0, 0},
      {"a pixel past the band's corner by Point B, below", 100, true, 191, 329, Expect::kUntouched, 0, 0},
  };
  // On the axis near either point: depth 128 x 0.5 x 2.875 / 256 x edgeScale, edgeScale 1 / 1.414.
  const double keepNearThePoints = 1.0 - 0.71875 / 1.414;
  for (const Row& row : rows) {
    for (const PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat}) {
      SCOPED_TRACE(std::string(row.name) + ", " + DepthName(depth));
      effecthost::Host h(skarveltest::LoadedModule());
      h.SetQuality(row.high);
      h.SetPoint(PARAM_POINT_A, 64, 200);
      h.SetPoint(PARAM_POINT_B, 192, 200);
      h.SetSlider(PARAM_AMOUNT, row.slider);
      World input = Ramp(256, 336, depth);
      World output(256, 336, depth);
      output.SetExtent(PF_LRect{row.x, row.y, row.x + 1, row.y + 1});
      ASSERT_EQ(h.Render(input, output), PF_Err_NONE);
      const Pixel in = At(input, row.x, row.y);
      const Pixel out = At(output, row.x, row.y);
      switch (row.expect) {
        case Expect::kUntouched:
          EXPECT_EQ(out, in);
          EXPECT_EQ(h.counters.samples, 0) << "outside the band the host is not called";
          break;
        case Expect::kHole:
          EXPECT_EQ(out, (Pixel{0, in.red, in.green, in.blue}));
          EXPECT_EQ(h.counters.samples, 0);
          break;
        case Expect::kSampled:
          EXPECT_EQ(h.counters.samples, 1);
          EXPECT_EQ(out.alpha, in.alpha);
          break;
        case Expect::kAlpha:
          EXPECT_EQ(h.counters.samples, 1);
          if (depth == PixelDepth::kFloat) {
            EXPECT_NEAR(output.AtFloat(row.x, row.y).alpha, keepNearThePoints, 1e-6);
          } else {
            EXPECT_EQ(out.alpha, depth == PixelDepth::k16 ? row.alpha16 : row.alpha8);
          }
          break;
      }
    }
  }
}

// Over a whole world, every pixel strictly inside a slanted band, and no other, calls the sampler once. With a slider
// this small no pixel off the axis is in the opening. A (20.25, 30.5), B (44.25, 62.5): d = B - A = (24, 32),
// |d|^2 = 1600. For four times the offset from A, e = (4x - 81, 4y - 122), a pixel is in the band when
// 0 < d . e < 6400 and |d x e| < 6400; the quarters keep every pixel off the band's edges and its axis.
TEST_F(ModuleTest, EveryPixelOfASlantedBandAndNoOtherIsSampled) {
  for (const bool high : {false, true}) {
    SCOPED_TRACE(high ? "high" : "draft");
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetQuality(high);
    h.SetPoint(PARAM_POINT_A, 20.25, 30.5);
    h.SetPoint(PARAM_POINT_B, 44.25, 62.5);
    h.SetSlider(PARAM_AMOUNT, 0.01);
    // The band reaches past the left edge: x from -11.75 to 76.25, y from 6.5 to 86.5.
    World input = Ramp(64, 80, false);
    World output(64, 80, false);
    ASSERT_EQ(h.Render(input, output), PF_Err_NONE);
    int64_t inBand = 0;
    for (int64_t y = 0; y < 80; ++y) {
      for (int64_t x = 0; x < 64; ++x) {
        const int64_t ex = 4 * x - 81;
        const int64_t ey = 4 * y - 122;
        const int64_t along = 24 * ex + 32 * ey;
        const int64_t across = 24 * ey - 32 * ex;
        if (along > 0 && along < 6400 && across > -6400 && across < 6400) {
          ++inBand;
        } else {
          ASSERT_EQ(At(output, static_cast<A_long>(x), static_cast<A_long>(y)),
                    At(input, static_cast<A_long>(x), static_cast<A_long>(y)))
              << x << ", " << y;
        }
      }
    }
    EXPECT_EQ(h.counters.samples, inBand);
  }
}

// A picture in whole steps of 32768, alpha included, as a 16-bit world and as the float world of the same values
// over 32768: what the two depths must render alike.
struct StepPicture {
  World deep;
  World floats;
};

StepPicture Steps(A_long width, A_long height, float colourScale = 1.0f) {
  StepPicture picture{World(width, height, true), World(width, height, effecthost::PixelDepth::kFloat)};
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      const auto step = [](int64_t v) { return static_cast<A_u_short>(v % (PF_MAX_CHAN16 + 1)); };
      const PF_Pixel16 p{step(PF_MAX_CHAN16 - (x * 37 + y * 11) % 6000), step(x * 331 + y * 7), step(y * 263 + x * 5),
                         step((x + y) * 149)};
      picture.deep.At16(x, y) = p;
      const auto unit = [](A_u_short v) { return static_cast<float>(v) / PF_MAX_CHAN16; };
      picture.floats.AtFloat(x, y) = SkarvelPixelFloat{unit(p.alpha), unit(p.red) * colourScale,
                                                       unit(p.green) * colourScale, unit(p.blue) * colourScale};
    }
  }
  return picture;
}

struct Geometry {
  const char* name;
  PF_RationalScale dsX, dsY, aspect;
  double ax, ay, bx, by;  // layer pixels
  double slider;
};

const Geometry kFloatGeometries[] = {
    {"full resolution", {1, 1}, {1, 1}, {1, 1}, 20, 30, 100, 50, 100},
    {"slanted, wide open", {1, 1}, {1, 1}, {1, 1}, 10.5, 70.25, 110.75, 8.5, 250},
    {"half resolution", {1, 2}, {1, 2}, {1, 1}, 40, 60, 200, 100, 120},
    {"pixel aspect 2/1", {1, 1}, {1, 1}, {2, 1}, 20, 30, 100, 60, 160},
    {"downsample 1/3 across, aspect 10/11", {1, 3}, {1, 1}, {10, 11}, 30, 20, 300, 70, 90},
};

void SetGeometry(effecthost::Host& h, const Geometry& g, bool high) {
  h.SetQuality(high);
  h.SetDownsample(g.dsX, g.dsY);
  h.SetPixelAspect(g.aspect);
  h.SetPoint(PARAM_POINT_A, g.ax, g.ay);
  h.SetPoint(PARAM_POINT_B, g.bx, g.by);
  h.SetSlider(PARAM_AMOUNT, g.slider);
}

// Our host's row suite skips the columns each row's band cannot reach: with it withheld every pixel goes through the
// kernel, which must give the same bytes, also where the band is a sliver, steep, flat or mostly off the layer.
TEST_F(ModuleTest, RowsAndPixelsRenderTheSameBytes) {
  const Geometry geometries[] = {
      {"slanted", {1, 1}, {1, 1}, {1, 1}, 20, 30, 130, 70, 150},
      {"nearly vertical", {1, 1}, {1, 1}, {1, 1}, 80, 5, 80.0004, 85, 200},
      {"nearly flat", {1, 1}, {1, 1}, {1, 1}, 5, 45, 155, 45.0003, 120},
      {"points 0.0011 apart", {1, 1}, {1, 1}, {1, 1}, 80, 45, 80.0011, 45, 250},
      {"both points far outside", {1, 1}, {1, 1}, {1, 1}, -20000, 40, 20000, 50, 100},
      {"steep, Point B outside", {1, 1}, {1, 1}, {1, 1}, 150, -40, 20, 130, 80},
      {"downsample 1/7 by 1/2, aspect 10/11", {1, 7}, {1, 2}, {10, 11}, 30, 20, 900, 160, 250},
  };
  for (const Geometry& g : geometries) {
    for (const Case& c : kAllCases) {
      SCOPED_TRACE(std::string(g.name) + ", " + Name(c));
      World input = Ramp(160, 90, c.depth);
      World byRows(160, 90, c.depth);
      World byPixels(160, 90, c.depth);
      effecthost::Host rows(skarveltest::LoadedModule());
      effecthost::Host pixels(skarveltest::LoadedModule());
      pixels.faults.withheldSuite = kSkarvelHostRowSuite;
      SetGeometry(rows, g, c.high);
      SetGeometry(pixels, g, c.high);
      ASSERT_EQ(rows.Render(input, byRows), PF_Err_NONE);
      ASSERT_EQ(pixels.Render(input, byPixels), PF_Err_NONE);
      EXPECT_EQ(byRows.bytes(), byPixels.bytes());
      EXPECT_EQ(rows.counters.samples.load(), pixels.counters.samples.load());
    }
  }
}

// The 16-bit sampler rounds each sample to the nearest step, which puts its colours within half a step of the
// float ones (a hair more for the float sums' own rounding). At the soft edge the 16-bit kernel also truncates that
// rounded alpha times the edge, less than a step more: a step and a half in all.
TEST_F(ModuleTest, FloatRenderIsWithinAStepOfTheSixteenBitRender) {
  StepPicture picture = Steps(128, 96);
  for (const Geometry& g : kFloatGeometries) {
    for (const bool high : {false, true}) {
      SCOPED_TRACE(std::string(g.name) + (high ? ", high" : ", draft"));
      effecthost::Host h(skarveltest::LoadedModule());
      SetGeometry(h, g, high);
      World deep(128, 96, true);
      World floats(128, 96, effecthost::PixelDepth::kFloat);
      ASSERT_EQ(h.Render(picture.deep, deep), PF_Err_NONE);
      const int64_t samples = h.counters.samples;
      ASSERT_EQ(h.Render(picture.floats, floats), PF_Err_NONE);
      EXPECT_GT(samples, 0);
      EXPECT_EQ(h.counters.samples, 2 * samples) << "the same pixels are sampled";
      for (A_long y = 0; y < 96; ++y) {
        for (A_long x = 0; x < 128; ++x) {
          const PF_Pixel16& d = deep.At16(x, y);
          const SkarvelPixelFloat& f = floats.AtFloat(x, y);
          const double got[4] = {f.alpha, f.red, f.green, f.blue};
          const int want[4] = {d.alpha, d.red, d.green, d.blue};
          for (int k = 0; k < 4; ++k) {
            ASSERT_LE(std::fabs(got[k] * PF_MAX_CHAN16 - want[k]), k == 0 ? 1.5 : 0.51)
                << "channel " << k << " at " << x << ", " << y;
          }
        }
      }
    }
  }
}

// Nothing clamps a float colour: four times the colour renders as four times the colour, alpha as it was.
TEST_F(ModuleTest, FloatColourScaledByFourRendersScaledByFour) {
  StepPicture picture = Steps(128, 96);
  StepPicture bright = Steps(128, 96, 4.0f);
  for (const Geometry& g : kFloatGeometries) {
    for (const bool high : {false, true}) {
      SCOPED_TRACE(std::string(g.name) + (high ? ", high" : ", draft"));
      effecthost::Host h(skarveltest::LoadedModule());
      SetGeometry(h, g, high);
      World plain(128, 96, effecthost::PixelDepth::kFloat);
      World scaled(128, 96, effecthost::PixelDepth::kFloat);
      ASSERT_EQ(h.Render(picture.floats, plain), PF_Err_NONE);
      ASSERT_EQ(h.Render(bright.floats, scaled), PF_Err_NONE);
      for (A_long y = 0; y < 96; ++y) {
        for (A_long x = 0; x < 128; ++x) {
          const SkarvelPixelFloat& p = plain.AtFloat(x, y);
          const SkarvelPixelFloat& q = scaled.AtFloat(x, y);
          ASSERT_EQ(q.alpha, p.alpha) << x << ", " << y;
          ASSERT_NEAR(q.red, 4 * p.red, 1e-6f * std::fabs(q.red)) << x << ", " << y;
          ASSERT_NEAR(q.green, 4 * p.green, 1e-6f * std::fabs(q.green)) << x << ", " << y;
          ASSERT_NEAR(q.blue, 4 * p.blue, 1e-6f * std::fabs(q.blue)) << x << ", " << y;
        }
      }
    }
  }
}

// A 16-bit or float output over an input whose flags claim 8 bits: the output's flags alone pick the path.
TEST_F(ModuleTest, DepthFollowsTheOutputWorldAlone) {
  for (const PixelDepth depth : {PixelDepth::k16, PixelDepth::kFloat}) {
    SCOPED_TRACE(DepthName(depth));
    World input = Ramp(64, 48, depth);
    World expected(64, 48, depth);
    effecthost::Host plain(skarveltest::LoadedModule());
    plain.SetSlider(PARAM_AMOUNT, 100);
    ASSERT_EQ(plain.Render(input, expected), PF_Err_NONE);

    World mislabelled = input;
    mislabelled.world().world_flags &= ~(PF_WorldFlag_DEEP | SKARVEL_WorldFlag_FLOAT);
    World output(64, 48, depth);
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetSlider(PARAM_AMOUNT, 100);
    ASSERT_EQ(h.Render(mislabelled, output), PF_Err_NONE);
    EXPECT_TRUE(SamePixels(output, expected));
  }
}

TEST_F(ModuleTest, SliderZeroCopiesTheWholeWorldAlsoOutsideTheExtent) {
  for (const Case& c : kAllCases) {
    SCOPED_TRACE(Name(c));
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetQuality(c.high);
    World input = Ramp(40, 30, c.depth);
    World output = Filled(40, 30, c.depth, 0x11);
    output.SetExtent(PF_LRect{5, 5, 20, 20});
    ASSERT_EQ(h.Render(input, output), PF_Err_NONE);
    EXPECT_TRUE(SamePixels(output, input));
    EXPECT_EQ(h.counters.copies, 1);
    EXPECT_EQ(h.counters.iterates, 0);
  }
}

// With a horizontal downsample of 1/64 one 16.16 step of a world position is 1/1024 frame units.
TEST_F(ModuleTest, PointsCloserThanAThousandthCopy) {
  struct Row {
    double bLayerOffset;  // layer pixels between A and B
    bool copied;
  };
  for (const Row& row : {Row{0.0, true}, Row{64.0 / 65536, true}, Row{2 * 64.0 / 65536, false}}) {
    SCOPED_TRACE(row.bLayerOffset);
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetDownsample(PF_RationalScale{1, 64}, PF_RationalScale{1, 1});
    h.SetPoint(PARAM_POINT_A, 128, 4);
    h.SetPoint(PARAM_POINT_B, 128 + row.bLayerOffset, 4);
    h.SetSlider(PARAM_AMOUNT, 100);
    World input = Ramp(8, 8, false);
    World output(8, 8, false);
    ASSERT_EQ(h.Render(input, output), PF_Err_NONE);
    EXPECT_EQ(h.counters.copies, row.copied ? 1 : 0);
    EXPECT_EQ(h.counters.iterates, row.copied ? 0 : 1);
  }
}

TEST_F(ModuleTest, OnlyTheExtentIsIterated) {
  for (const Case& c : kAllCases) {
    SCOPED_TRACE(Name(c));
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetQuality(c.high);
    h.SetSlider(PARAM_AMOUNT, 100);
    World input = Ramp(64, 48, c.depth);
    World output = Filled(64, 48, c.depth, 0x11);
    const PF_LRect extent{10, 20, 50, 40};
    output.SetExtent(extent);
    World before = output;
    ASSERT_EQ(h.Render(input, output), PF_Err_NONE);

    EXPECT_EQ(h.counters.iterateArea.left, 10);
    EXPECT_EQ(h.counters.iterateArea.top, 20);
    EXPECT_EQ(h.counters.iterateArea.right, 50);
    EXPECT_EQ(h.counters.iterateArea.bottom, 40);
    EXPECT_EQ(h.counters.progressBase, 0);
    EXPECT_EQ(h.counters.progressFinal, 20);
    EXPECT_EQ(h.counters.progressReported, 20);
    EXPECT_EQ(h.counters.pixelCalls, 40 * 20);
    for (A_long y = 0; y < 48; ++y) {
      for (A_long x = 0; x < 64; ++x) {
        const bool inside = x >= 10 && x < 50 && y >= 20 && y < 40;
        if (!inside) {
          ASSERT_EQ(At(output, x, y), At(before, x, y)) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(std::vector<uint8_t>(output.bytes().end() - 4, output.bytes().end()),
              std::vector<uint8_t>(4, World::kPadByte));
  }
}

// Which world pixels end up fully transparent.
std::vector<bool> Holes(const World& world) {
  std::vector<bool> holes;
  for (A_long y = 0; y < world.height(); ++y) {
    for (A_long x = 0; x < world.width(); ++x) {
      holes.push_back(At(world, x, y).alpha == 0);
    }
  }
  return holes;
}

// Full resolution, square pixels: 200 x 100, A (50, 50), B (150, 50), slider 100.
World FullResolutionReference() {
  effecthost::Host h(skarveltest::LoadedModule());
  h.SetQuality(false);
  h.SetPoint(PARAM_POINT_A, 50, 50);
  h.SetPoint(PARAM_POINT_B, 150, 50);
  h.SetSlider(PARAM_AMOUNT, 100);
  World input = Filled(200, 100, false, 0xFF);
  World output(200, 100, false);
  EXPECT_EQ(h.Render(input, output), PF_Err_NONE);
  return output;
}

TEST_F(ModuleTest, HalfResolutionAndPixelAspectCoverTheSamePartOfThePicture) {
  const World full = FullResolutionReference();
  const std::vector<bool> fullHoles = Holes(full);
  ASSERT_GT(std::count(fullHoles.begin(), fullHoles.end(), true), 100);

  struct Row {
    const char* name;
    A_long width, height;
    PF_RationalScale dsX, dsY, aspect;
    A_long stepX, stepY;  // full-resolution pixels per world pixel
    double ax, ay, bx, by;  // layer pixels
  };
  const Row rows[] = {
      {"half resolution", 100, 50, {1, 2}, {1, 2}, {1, 1}, 2, 2, 50, 50, 150, 50},
      {"pixel aspect 2/1", 100, 100, {1, 1}, {1, 1}, {2, 1}, 2, 1, 25, 50, 75, 50},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetQuality(false);
    h.SetDownsample(row.dsX, row.dsY);
    h.SetPixelAspect(row.aspect);
    h.SetPoint(PARAM_POINT_A, row.ax, row.ay);
    h.SetPoint(PARAM_POINT_B, row.bx, row.by);
    h.SetSlider(PARAM_AMOUNT, 100);
    World input = Filled(row.width, row.height, false, 0xFF);
    World output(row.width, row.height, false);
    ASSERT_EQ(h.Render(input, output), PF_Err_NONE);
    for (A_long y = 0; y < row.height; ++y) {
      for (A_long x = 0; x < row.width; ++x) {
        ASSERT_EQ(At(output, x, y).alpha == 0, At(full, x * row.stepX, y * row.stepY).alpha == 0)
            << "world pixel " << x << "," << y;
      }
    }
  }
}

TEST_F(ModuleTest, ThreadCountDoesNotChangeAByte) {
  for (const Case& c : kAllCases) {
    SCOPED_TRACE(Name(c));
    World input = Ramp(160, 90, c.depth);
    std::vector<World> outputs;
    for (int threads : {1, 2, 7, 15}) {
      effecthost::Host h(skarveltest::LoadedModule());
      h.SetQuality(c.high);
      h.SetThreads(threads);
      h.SetSlider(PARAM_AMOUNT, 180);
      outputs.emplace_back(160, 90, c.depth);
      ASSERT_EQ(h.Render(input, outputs.back()), PF_Err_NONE);
    }
    for (size_t i = 1; i < outputs.size(); ++i) {
      EXPECT_EQ(outputs[i].bytes(), outputs[0].bytes()) << "run " << i;
    }
  }
}

// A point at the far corner of the 16.16 range with the slider at its top still renders the band and nothing else.
TEST_F(ModuleTest, PointAtTheFarCornerOfTheFixedRange) {
  for (const Case& c : kAllCases) {
    SCOPED_TRACE(Name(c));
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetQuality(c.high);
    h.SetPoint(PARAM_POINT_A, 10, 10);
    h.SetPoint(PARAM_POINT_B, 32767.99, 32767.99);
    h.SetSlider(PARAM_AMOUNT, 250);
    World input = Ramp(64, 64, c.depth);
    World output(64, 64, c.depth);
    ASSERT_EQ(h.Render(input, output), PF_Err_NONE);
    // Beyond Point A, up and to the left, nothing changes.
    EXPECT_EQ(At(output, 2, 2), At(input, 2, 2));
  }
}

}  // namespace
