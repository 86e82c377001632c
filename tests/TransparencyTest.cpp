// Transparency through the effect: a straight picture's colour weighted by alpha, so that a shape's soft edge keeps
// its colour, and a premultiplied picture rendered premultiplied, its colour never divided by alpha.
#include <cmath>
#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "host/RowIterate.h"
#include "render/ParamIndices.h"

namespace {

using effecthost::PixelDepth;
using effecthost::World;
using skarveltest::LoadedModule;

std::string DepthName(PixelDepth depth) {
  return depth == PixelDepth::kFloat ? "float" : depth == PixelDepth::k16 ? "16-bit" : "8-bit";
}

double MaxOf(PixelDepth depth) {
  return depth == PixelDepth::kFloat ? 1.0 : depth == PixelDepth::k16 ? PF_MAX_CHAN16 : PF_MAX_CHAN8;
}

// Channels as fractions of the depth's maximum, alpha first.
struct Value {
  double alpha, red, green, blue;
};

void Put(World& world, A_long x, A_long y, const Value& v) {
  const double top = MaxOf(world.depth());
  const auto step = [&](double f) { return std::lround(f * top); };
  if (world.isFloat()) {
    world.AtFloat(x, y) = SkarvelPixelFloat{static_cast<float>(v.alpha), static_cast<float>(v.red),
                                            static_cast<float>(v.green), static_cast<float>(v.blue)};
  } else if (world.deep()) {
    world.At16(x, y) = PF_Pixel16{static_cast<A_u_short>(step(v.alpha)), static_cast<A_u_short>(step(v.red)),
                                  static_cast<A_u_short>(step(v.green)), static_cast<A_u_short>(step(v.blue))};
  } else {
    world.At8(x, y) = PF_Pixel8{static_cast<A_u_char>(step(v.alpha)), static_cast<A_u_char>(step(v.red)),
                                static_cast<A_u_char>(step(v.green)), static_cast<A_u_char>(step(v.blue))};
  }
}

// In the depth's own steps, float as it is.
Value Get(const World& world, A_long x, A_long y) {
  if (world.isFloat()) {
    const SkarvelPixelFloat& p = world.AtFloat(x, y);
    return {p.alpha, p.red, p.green, p.blue};
  }
  if (world.deep()) {
    const PF_Pixel16& p = world.At16(x, y);
    return {static_cast<double>(p.alpha), static_cast<double>(p.red), static_cast<double>(p.green),
            static_cast<double>(p.blue)};
  }
  const PF_Pixel8& p = world.At8(x, y);
  return {static_cast<double>(p.alpha), static_cast<double>(p.red), static_cast<double>(p.green),
          static_cast<double>(p.blue)};
}

// 160 x 100, A (50, 50), B (110, 50): the band is 50 < x < 110, and the opening's middle (80, 50) is hole.
constexpr A_long kWidth = 160;
constexpr A_long kHeight = 100;

struct Render {
  PixelDepth depth;
  bool high;
  bool premultiplied;
  bool channelAverage = false;
  bool byPixels = false;  // the row suite withheld, as the compositing host iterates
};

World RenderOf(const World& input, const Render& r, double slider) {
  effecthost::Host h(LoadedModule());
  if (r.byPixels) {
    h.faults.withheldSuite = kSkarvelHostRowSuite;
  }
  h.SetQuality(r.high);
  h.SetChannelAverage(r.channelAverage);
  h.SetPoint(PARAM_POINT_A, 50, 50);
  h.SetPoint(PARAM_POINT_B, 110, 50);
  h.SetSlider(PARAM_AMOUNT, slider);
  World in = input;
  in.SetPremultiplied(r.premultiplied);
  World out(kWidth, kHeight, r.depth);
  out.SetPremultiplied(r.premultiplied);
  EXPECT_EQ(h.Render(in, out), PF_Err_NONE);
  return out;
}

// A white square with a transparent window on transparent black: the opening pulls both its edges in. Every pixel
// the render leaves partly transparent must be white, within a step, whatever the depth and quality; premultiplied,
// colour must equal alpha. With each channel averaged on its own the same pixels come out dark: the fringe.
TEST(Transparency, AWhiteShapeStaysWhiteWhereItsEdgeIsPartlyTransparent) {
  struct Row {
    Render render;
    bool fringe;  // the darkest straight colour is expected below half white
  };
  std::vector<Row> rows;
  for (const PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat}) {
    for (const bool high : {false, true}) {
      rows.push_back({{depth, high, false}, false});
      rows.push_back({{depth, high, true}, false});
      rows.push_back({{depth, high, false, false, true}, false});
      rows.push_back({{depth, high, false, true}, true});
    }
  }
  for (const Row& row : rows) {
    const Render& r = row.render;
    SCOPED_TRACE(DepthName(r.depth) + (r.high ? ", high" : ", draft") +
                 (r.premultiplied    ? ", premultiplied"
                  : r.channelAverage ? ", each channel averaged"
                                     : ", straight") +
                 (r.byPixels ? ", by pixels" : ""));
    World input(kWidth, kHeight, r.depth);
    for (A_long y = 0; y < kHeight; ++y) {
      for (A_long x = 0; x < kWidth; ++x) {
        const bool square = x >= 30 && x < 130 && y >= 15 && y < 85;
        const bool window = x >= 65 && x < 95 && y >= 40 && y < 60;
        Put(input, x, y, square && !window ? Value{1, 1, 1, 1} : Value{0, 0, 0, 0});
      }
    }
    const World out = RenderOf(input, r, 120);
    const double top = MaxOf(r.depth);
    const double step = r.depth == PixelDepth::kFloat ? 1e-6 : 1.0;
    int partly = 0;
    double darkest = top;
    for (A_long y = 0; y < kHeight; ++y) {
      for (A_long x = 0; x < kWidth; ++x) {
        const Value v = Get(out, x, y);
        if (!(v.alpha > 0.0 && v.alpha < top)) {
          continue;
        }
        ++partly;
        for (const double c : {v.red, v.green, v.blue}) {
          // Premultiplied white is its alpha: within a step of it is within a step of white, straight.
          const double white = r.premultiplied ? v.alpha : top;
          darkest = std::min(darkest, c / white * top);
          if (!row.fringe) {
            ASSERT_LE(std::fabs(c - white), step) << "at (" << x << ", " << y << "), alpha " << v.alpha;
          }
        }
      }
    }
    // The soft edge and the footprints that cross the shape's edges: draft's point samples blend at them too.
    EXPECT_GT(partly, 40);
    if (row.fringe) {
      EXPECT_LT(darkest, 0.5 * top);
    }
  }
}

// A premultiplied picture of one colour throughout, among them light at alpha 0 and alphas a straight picture could
// not be divided by: every pixel beyond the band is its input to the bit, the opening's middle is cleared whole, and
// nothing comes out infinite or not a number; rendered a row at a time or a pixel at a time, the same bytes.
TEST(Transparency, PremultipliedPicturesKeepTheirColourWhereNothingMovesAndClearTheHole) {
  struct Row {
    const char* name;
    PixelDepth depth;
    Value value;
  };
  const Row rows[] = {
      {"8-bit light at alpha 0", PixelDepth::k8, {0, 0.5, 0.25, 1}},
      {"16-bit light at alpha 0", PixelDepth::k16, {0, 0.5, 0.25, 1}},
      {"float light at alpha 0", PixelDepth::kFloat, {0, 0.5, 0.25, 4}},
      {"8-bit half transparent", PixelDepth::k8, {0.5, 0.25, 0.5, 0.125}},
      {"float alpha 1e-39", PixelDepth::kFloat, {1e-39, 0.5, 0.5, 0.5}},
      {"float alpha below 0", PixelDepth::kFloat, {-0.5, 0.5, -0.25, 2}},
  };
  for (const Row& row : rows) {
    for (const bool high : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (high ? ", high" : ", draft"));
      World input(kWidth, kHeight, row.depth);
      for (A_long y = 0; y < kHeight; ++y) {
        for (A_long x = 0; x < kWidth; ++x) {
          Put(input, x, y, row.value);
        }
      }
      const World out = RenderOf(input, {row.depth, high, true}, 100);
      EXPECT_TRUE(skarveltest::SamePixels(out, RenderOf(input, {row.depth, high, true, false, true}, 100)));
      for (A_long y = 0; y < kHeight; ++y) {
        for (A_long x = 0; x < kWidth; ++x) {
          const Value v = Get(out, x, y);
          for (const double c : {v.alpha, v.red, v.green, v.blue}) {
            ASSERT_TRUE(std::isfinite(c)) << "at (" << x << ", " << y << ")";
          }
          if (x <= 50 || x >= 110) {
            const Value in = Get(input, x, y);
            ASSERT_TRUE(v.alpha == in.alpha && v.red == in.red && v.green == in.green && v.blue == in.blue)
                << "at (" << x << ", " << y << ")";
          }
        }
      }
      const Value middle = Get(out, 80, 50);
      EXPECT_TRUE(middle.alpha == 0 && middle.red == 0 && middle.green == 0 && middle.blue == 0);
    }
  }
}

}  // namespace
