// The stand-in host's samplers, which every expected figure of the effect rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "HostCallbacks.h"
#include "ModuleFixture.h"

namespace {

using effecthost::World;
using skarveltest::ModuleTest;

constexpr PF_Fixed kOne = 65536;

// The host's sampler of the depth at (x, y), its pixel as four channels, alpha first.
PF_Err SampleChannels(effecthost::Host& host, bool deep, PF_Fixed x, PF_Fixed y, const PF_SampPB& sample,
                      uint32_t got[4]) {
  const PF_UtilCallbacks* utils = host.inData().utils;
  PF_Err err;
  if (deep) {
    PF_Pixel16 out{};
    err = utils->area_sample16(host.inData().effect_ref, x, y, &sample, &out);
    got[0] = out.alpha, got[1] = out.red, got[2] = out.green, got[3] = out.blue;
  } else {
    PF_Pixel8 out{};
    err = utils->area_sample(host.inData().effect_ref, x, y, &sample, &out);
    got[0] = out.alpha, got[1] = out.red, got[2] = out.green, got[3] = out.blue;
  }
  return err;
}

// A 4 x 1 world, opaque, whose red channel is 0, 100, 200, 40 (8-bit), 128 times that (16-bit) or that over 256
// (float). The float sampler's answers are the exact averages, in the 8-bit units and alpha from 0 to 1. Beyond the
// world alpha falls off and colour, weighted by alpha, keeps the colour of the pixels inside.
struct SampleRow {
  const char* name;
  PF_Fixed x, y, xRadius, yRadius;
  int red8, alpha8;
  int red16, alpha16;
  double redFloat, alphaFloat;
};

TEST_F(ModuleTest, SamplersAverageByCoverageAndTreatOutsideAsTransparent) {
  World world8(4, 1, false);
  World world16(4, 1, true);
  World worldFloat(4, 1, effecthost::PixelDepth::kFloat);
  const int reds[] = {0, 100, 200, 40};
  for (A_long x = 0; x < 4; ++x) {
    world8.At8(x, 0) = PF_Pixel8{255, static_cast<A_u_char>(reds[x]), 0, 0};
    world16.At16(x, 0) = PF_Pixel16{PF_MAX_CHAN16, static_cast<A_u_short>(reds[x] * 128), 0, 0};
    worldFloat.AtFloat(x, 0) = SkarvelPixelFloat{1.0f, static_cast<float>(reds[x]) / 256, 0, 0};
  }
  const SampleRow rows[] = {
      {"on a pixel centre", 1 * kOne, 0, 0, 0, 100, 255, 12800, 32768, 100, 1},
      {"halfway between two", kOne + kOne / 2, 0, 0, 0, 150, 255, 19200, 32768, 150, 1},
      {"a quarter of the way", 2 * kOne + kOne / 4, 0, 0, 0, 160, 255, 20480, 32768, 160, 1},
      {"half a pixel past the right edge", 3 * kOne + kOne / 2, 0, 0, 0, 40, 128, 5120, 16384, 40, 0.5},
      {"far outside", -10 * kOne, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"box of one pixel", 2 * kOne, 0, kOne / 2, kOne / 2, 200, 255, 25600, 32768, 200, 1},
      // [0.5, 2.5] across holds pixels 1 and 2 whole.
      {"box of two pixels across", kOne + kOne / 2, 0, kOne, kOne / 2, 150, 255, 19200, 32768, 150, 1},
      // [-1, 1] down: half the box lies above and below the one row.
      {"box reaching outside the world", 2 * kOne, 0, kOne / 2, kOne, 200, 128, 25600, 16384, 200, 0.5},
      {"box of three across", 2 * kOne, 0, 3 * kOne / 2, kOne / 2, 113, 255, 14507, 32768, 340.0 / 3, 1},
  };
  const SkarvelHostFloatSuite1* floats = effecthost::FloatSuite();
  const PF_UtilCallbacks* utils = host.inData().utils;
  for (const SampleRow& row : rows) {
    SCOPED_TRACE(row.name);
    PF_SampPB sample{};
    sample.x_radius = row.xRadius;
    sample.y_radius = row.yRadius;

    sample.src = &world8.world();
    PF_Pixel8 out8{};
    ASSERT_EQ(utils->area_sample(host.inData().effect_ref, row.x, row.y, &sample, &out8), PF_Err_NONE);
    EXPECT_EQ(out8.red, row.red8);
    EXPECT_EQ(out8.alpha, row.alpha8);

    sample.src = &world16.world();
    PF_Pixel16 out16{};
    ASSERT_EQ(utils->area_sample16(host.inData().effect_ref, row.x, row.y, &sample, &out16), PF_Err_NONE);
    EXPECT_EQ(out16.red, row.red16);
    EXPECT_EQ(out16.alpha, row.alpha16);

    sample.src = &worldFloat.world();
    SkarvelPixelFloat outFloat{};
    ASSERT_EQ(floats->area_sample(host.inData().effect_ref, row.x, row.y, &sample, &outFloat), PF_Err_NONE);
    EXPECT_NEAR(outFloat.red * 256, row.redFloat, 1e-4);
    EXPECT_NEAR(outFloat.alpha, row.alphaFloat, 1e-6);
  }
}

// Nothing in the float sampler clamps: values below 0 and above 1 are weighted like any other. A 3 x 2 world whose
// red is -0.5, 3, 1 over -2, 5, 0, opaque; a neighbour of weight 0 is not read, so an infinity beside a sampled
// pixel leaves it as it is.
TEST_F(ModuleTest, FloatSamplerPassesValuesBelowZeroAndAboveOne) {
  World world(3, 2, effecthost::PixelDepth::kFloat);
  const float reds[2][3] = {{-0.5f, 3.0f, 1.0f}, {-2.0f, 5.0f, 0.0f}};
  for (A_long y = 0; y < 2; ++y) {
    for (A_long x = 0; x < 3; ++x) {
      world.AtFloat(x, y) = SkarvelPixelFloat{1.0f, reds[y][x], -reds[y][x], 0.0f};
    }
  }
  world.AtFloat(1, 0).blue = std::numeric_limits<float>::infinity();
  struct Row {
    const char* name;
    PF_Fixed x, y, xRadius, yRadius;
    double red, alpha;
    bool besideInfinity;  // blue is then pixel (0, 0)'s own 0
  };
  const Row rows[] = {
      {"on a pixel below 0", 0, 0, 0, 0, -0.5, 1, true},
      {"on a pixel below 0 in the lower row", 0, kOne, 0, 0, -2, 1, false},
      {"halfway across", kOne / 2, 0, 0, 0, 1.25, 1, false},
      {"between all four", kOne / 2, kOne / 2, 0, 0, 1.375, 1, false},
      // Upper row 0.375, lower row -0.25, a quarter and three quarters of each.
      {"a quarter across and three down", kOne / 4, 3 * kOne / 4, 0, 0, -0.09375, 1, false},
      {"half a pixel past the right edge", 2 * kOne + kOne / 2, 0, 0, 0, 1, 0.5, false},
      {"box of the two upper left pixels", kOne / 2, 0, kOne, kOne / 2, 1.25, 1, false},
      {"box of all six", kOne, kOne / 2, 3 * kOne / 2, kOne, 6.5 / 6, 1, false},
      // [-1, 1] down: half a row above the world, the upper row whole, half the lower one; colour over those alone.
      {"box reaching above the world", 0, 0, kOne / 2, kOne, -1, 0.75, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PF_SampPB sample{};
    sample.src = &world.world();
    sample.x_radius = row.xRadius;
    sample.y_radius = row.yRadius;
    SkarvelPixelFloat out{};
    ASSERT_EQ(effecthost::FloatSuite()->area_sample(host.inData().effect_ref, row.x, row.y, &sample, &out),
              PF_Err_NONE);
    EXPECT_NEAR(out.red, row.red, 1e-6);
    EXPECT_NEAR(out.green, -row.red, 1e-6);
    EXPECT_NEAR(out.alpha, row.alpha, 1e-6);
    if (row.besideInfinity) {
      EXPECT_EQ(out.blue, 0.0f);
    }
  }
}

// Sums of weights, alpha and colour that outgrow 64 bits.
__extension__ typedef unsigned __int128 Wide;

// The textbook average of straight pixels weighted by alpha: alpha is sum[0] / whole and colour k is sum[k] / the
// alpha summed, weighted by alpha, each rounded half up; colour is 0 where no alpha is.
struct TextbookAverage {
  Wide sum[4] = {};       // plain sums, weight x channel
  Wide weighted[4] = {};  // weight x alpha x channel; [0] weight x alpha

  void Add(const uint32_t channels[4], uint64_t weight) {
    for (int k = 0; k < 4; ++k) {
      sum[k] += Wide{weight} * channels[k];
      weighted[k] += Wide{weight} * channels[0] * (k == 0 ? 1 : channels[k]);
    }
  }
  uint32_t Channel(int k, Wide whole, bool weighs) const {
    if (!weighs || k == 0) {
      return static_cast<uint32_t>((sum[k] + whole / 2) / whole);
    }
    return weighted[0] == 0 ? 0 : static_cast<uint32_t>((weighted[k] + weighted[0] / 2) / weighted[0]);
  }
};

// Point samples between four pixels inside the world against the textbook sum: each neighbour weighted by the
// product of its two 16-bit weights, the total rounded from 2^32 to one, colour weighted by alpha too or, where the
// world asks for it, each channel on its own. Random channels and fractions, the extreme fractions and channels
// among them.
TEST_F(ModuleTest, PointSamplesInsideMatchTheWeightedSumOfTheFourNeighbours) {
  std::mt19937 random(20261222);
  const uint32_t edgeFractions[] = {0, 1, 255, 256, 32767, 32768, 65280, 65535};
  struct Case {
    const char* name;
    bool deep;
    uint32_t top;   // the largest channel
    bool onColumn;  // every fx 0: the right neighbours weigh nothing, and both blends take a way of their own
  };
  const Case cases[] = {
      {"8-bit", false, 255, false},
      {"16-bit", true, PF_MAX_CHAN16, false},
      // Beyond the host's range, so that a sum the 16-bit blend's 32-bit lanes wrapped would show.
      {"16-bit, whole words", true, 65535, false},
      {"16-bit on a column", true, 65535, true},
      {"8-bit on a column", false, 255, true},
  };
  for (const Case& test : cases) {
    for (const bool weighs : {true, false}) {
      SCOPED_TRACE(std::string(test.name) + (weighs ? ", weighted by alpha" : ", each channel on its own"));
      const bool deep = test.deep;
      const uint32_t top = test.top;
      World world(3, 3, deep);
      if (!weighs) {
        world.world().world_flags |= effecthost::kWorldFlagChannelAverage;
      }
      for (int trial = 0; trial < 40000; ++trial) {
        const uint32_t fx = test.onColumn ? 0 : trial < 64 ? edgeFractions[trial % 8] : random() & 0xFFFF;
        const uint32_t fy = trial < 64 ? edgeFractions[trial / 8] : random() & 0xFFFF;
        // Every 8th world holds only the extremes.
        const auto channel = [&] {
          return trial % 8 == 0 ? ((random() & 1) != 0 ? top : 0) : static_cast<uint32_t>(random() % (top + 1));
        };
        uint32_t c[2][2][4];  // row, column, channel
        for (int j = 0; j < 2; ++j) {
          for (int i = 0; i < 2; ++i) {
            for (uint32_t& value : c[j][i]) {
              value = channel();
            }
            if (deep) {
              world.At16(1 + i, 1 + j) =
                  PF_Pixel16{static_cast<A_u_short>(c[j][i][0]), static_cast<A_u_short>(c[j][i][1]),
                             static_cast<A_u_short>(c[j][i][2]), static_cast<A_u_short>(c[j][i][3])};
            } else {
              world.At8(1 + i, 1 + j) = PF_Pixel8{static_cast<A_u_char>(c[j][i][0]), static_cast<A_u_char>(c[j][i][1]),
                                                  static_cast<A_u_char>(c[j][i][2]), static_cast<A_u_char>(c[j][i][3])};
            }
          }
        }
        const uint64_t wx[2] = {65536 - fx, fx};
        const uint64_t wy[2] = {65536 - fy, fy};
        TextbookAverage average;
        for (int j = 0; j < 2; ++j) {
          for (int i = 0; i < 2; ++i) {
            average.Add(c[j][i], wx[i] * wy[j]);
          }
        }
        uint32_t expected[4];
        for (int k = 0; k < 4; ++k) {
          expected[k] = average.Channel(k, Wide{1} << 32, weighs);
        }
        PF_SampPB sample{};
        sample.src = &world.world();
        const PF_Fixed x = static_cast<PF_Fixed>(kOne + fx);
        const PF_Fixed y = static_cast<PF_Fixed>(kOne + fy);
        uint32_t got[4];
        ASSERT_EQ(SampleChannels(host, deep, x, y, sample, got), PF_Err_NONE);
        for (int k = 0; k < 4; ++k) {
          ASSERT_EQ(got[k], expected[k]) << "channel " << k << " at fx " << fx << ", fy " << fy << ", trial " << trial;
        }
      }
    }
  }
}

// The 16-bit sampler handed an 8-bit world, or the float one a 16-bit world, would read past its rows: each refuses
// instead.
TEST_F(ModuleTest, SamplerRefusesRowsTooShortForItsPixels) {
  World world8(4, 2, false, 0);
  World world16(4, 2, true, 0);
  PF_SampPB sample{};
  PF_Pixel16 out16{1, 2, 3, 4};
  SkarvelPixelFloat outFloat{1, 2, 3, 4};
  for (PF_Fixed radius : {0, kOne}) {
    sample.x_radius = sample.y_radius = radius;
    sample.src = &world8.world();
    EXPECT_EQ(host.inData().utils->area_sample16(host.inData().effect_ref, 3 * kOne, kOne, &sample, &out16),
              PF_Err_BAD_CALLBACK_PARAM);
    sample.src = &world16.world();
    EXPECT_EQ(effecthost::FloatSuite()->area_sample(host.inData().effect_ref, 3 * kOne, kOne, &sample, &outFloat),
              PF_Err_BAD_CALLBACK_PARAM);
  }
  EXPECT_EQ(out16.alpha, 1);
  EXPECT_EQ(outFloat.alpha, 1);
}

}  // namespace

// Box samples against the textbook average: each pixel weighted by the part of it the box covers, outside the
// world transparent, alpha's sum divided by the box's area and rounded, colour's weighted by alpha too or, where the
// world asks for it, divided by the area as alpha's is. Random 8- and 16-bit worlds, with and without
// row padding, and boxes from a sliver to several pixels, inside, across the edges and beyond; inside an iterate
// band (ScopedSampleTally) and outside one, since the band has a short way of its own.
TEST_F(ModuleTest, BoxSamplesMatchTheCoverageWeightedAverage) {
  std::mt19937 random(20261224);
  struct Case {
    bool deep;
    A_long pad;
    bool inBand;
    // Columns alternating between two values one apart, and boxes over an even number of whole columns: means
    // half-way between, so that rounding makes them whole, where a quotient computed a hair short would show.
    bool halfWay;
    // Every channel 0 or the largest: the greatest sums and quotients a box can reach.
    bool extremes = false;
    // Colour weighted by alpha; else each channel on its own.
    bool weighs = true;
    // Every alpha at its maximum, where weighted colour takes the plain average's way.
    bool opaque = false;
  };
  std::vector<Case> cases;
  for (const bool deep : {false, true}) {
    for (const A_long pad : {0, 3}) {
      for (const bool inBand : {false, true}) {
        for (const bool halfWay : {false, true}) {
          for (const bool weighs : {true, false}) {
            cases.push_back({deep, pad, inBand, halfWay, false, weighs});
          }
        }
      }
    }
    cases.push_back({deep, 0, true, false, false, true, true});
  }
  cases.push_back({false, 0, true, false, true});
  cases.push_back({false, 0, true, false, true, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.deep ? "16-bit" : "8-bit") + ", padding " + std::to_string(c.pad) +
                 (c.inBand ? ", in a band" : ", outside a band") + (c.halfWay ? ", half-way means" : "") +
                 (c.extremes ? ", extreme channels" : "") +
                 (c.weighs ? ", weighted by alpha" : ", each channel on its own") + (c.opaque ? ", opaque" : ""));
    const bool deep = c.deep;
    const uint32_t top = deep ? PF_MAX_CHAN16 : 255;
    World world(9, 7, deep, c.pad);
    if (!c.weighs) {
      world.world().world_flags |= effecthost::kWorldFlagChannelAverage;
    }
    const uint32_t colour[4] = {static_cast<uint32_t>(random() % top), top - 1, 0, top / 3};
    for (A_long y = 0; y < world.height(); ++y) {
      for (A_long x = 0; x < world.width(); ++x) {
        int channel = 0;
        const auto value = [&] {
          if (c.extremes) {
            return (random() & 1) != 0 ? top : 0;
          }
          return c.halfWay ? colour[channel++] + static_cast<uint32_t>(x % 2)
                           : static_cast<uint32_t>(random() % (top + 1));
        };
        const uint32_t alpha = c.opaque ? (static_cast<void>(value()), top) : value();
        if (deep) {
          world.At16(x, y) = PF_Pixel16{static_cast<A_u_short>(alpha), static_cast<A_u_short>(value()),
                                        static_cast<A_u_short>(value()), static_cast<A_u_short>(value())};
        } else {
          world.At8(x, y) = PF_Pixel8{static_cast<A_u_char>(alpha), static_cast<A_u_char>(value()),
                                      static_cast<A_u_char>(value()), static_cast<A_u_char>(value())};
        }
      }
    }
    std::optional<effecthost::ScopedSampleTally> band;
    if (c.inBand) {
      band.emplace(effecthost::CallOf(host.inData().effect_ref));
    }
    for (int trial = 0; trial < 20000; ++trial) {
      const bool aligned = c.halfWay && trial % 2 == 0;
      const PF_Fixed x = aligned ? static_cast<PF_Fixed>(random() % 8) * kOne + kOne / 2
                                 : static_cast<PF_Fixed>(random() % (11 * kOne)) - kOne;
      const PF_Fixed y = static_cast<PF_Fixed>(random() % (9 * kOne)) - kOne;
      const PF_Fixed rx = aligned ? static_cast<PF_Fixed>(1 + random() % 2) * kOne
                                  : 1 + static_cast<PF_Fixed>(random() % (trial % 4 == 0 ? 3 * kOne : 2 * kOne));
      const PF_Fixed ry = 1 + static_cast<PF_Fixed>(random() % (trial % 4 == 1 ? 3 * kOne : 2 * kOne));
      const int64_t left = int64_t{x} - rx, right = int64_t{x} + rx, up = int64_t{y} - ry, down = int64_t{y} + ry;
      const auto cover = [](int64_t i, int64_t lo, int64_t hi) {
        const int64_t start = std::max(lo, i * kOne - kOne / 2);
        const int64_t end = std::min(hi, i * kOne + kOne / 2);
        return static_cast<uint64_t>(std::max<int64_t>(end - start, 0));
      };
      TextbookAverage average;
      for (A_long j = 0; j < world.height(); ++j) {
        for (A_long i = 0; i < world.width(); ++i) {
          const uint64_t w = cover(i, left, right) * cover(j, up, down);
          const auto pick = [&](auto member) -> uint32_t {
            return deep ? world.At16(i, j).*member.second : world.At8(i, j).*member.first;
          };
          const uint32_t channels[4] = {pick(std::pair{&PF_Pixel8::alpha, &PF_Pixel16::alpha}),
                                        pick(std::pair{&PF_Pixel8::red, &PF_Pixel16::red}),
                                        pick(std::pair{&PF_Pixel8::green, &PF_Pixel16::green}),
                                        pick(std::pair{&PF_Pixel8::blue, &PF_Pixel16::blue})};
          average.Add(channels, w);
        }
      }
      const auto area = static_cast<uint64_t>(right - left) * static_cast<uint64_t>(down - up);
      PF_SampPB sample{};
      sample.src = &world.world();
      sample.x_radius = rx;
      sample.y_radius = ry;
      uint32_t got[4];
      ASSERT_EQ(SampleChannels(host, deep, x, y, sample, got), PF_Err_NONE);
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(got[k], average.Channel(k, area, c.weighs))
            << "channel " << k << " at (" << x << ", " << y << ") radii " << rx << ", " << ry;
      }
    }
  }
}

// The row suite's samplers take many samples a call: each must be the sample the depth's own sampler takes, inside
// an iterate band (where they take the common paths inline) and outside one, and count as many calls.
TEST_F(ModuleTest, SeveralSamplesACallEqualEachTakenAlone) {
  std::mt19937 random(20261225);
  const SkarvelHostRowSuite1* rows = effecthost::RowSuite();
  for (const effecthost::PixelDepth depth :
       {effecthost::PixelDepth::k8, effecthost::PixelDepth::k16, effecthost::PixelDepth::kFloat}) {
    for (const bool inBand : {false, true}) {
      for (const bool footprints : {false, true}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(depth)) + (inBand ? ", in a band" : ", outside a band") +
                     (footprints ? ", footprints" : ", points"));
        World world(9, 7, depth);
        for (A_long row = 0; row < world.height(); ++row) {
          uint8_t* byte = reinterpret_cast<uint8_t*>(world.Row8(row));
          for (A_long i = 0; i < world.width() * world.pixelBytes(); ++i) {
            byte[i] = static_cast<uint8_t>(random() % 64);  // small enough to stay a plain float in float worlds
          }
        }
        constexpr int kCount = 400;
        std::vector<PF_Fixed> x(kCount), y(kCount), rx(kCount), ry(kCount);
        for (int i = 0; i < kCount; ++i) {
          x[i] = static_cast<PF_Fixed>(random() % (12 * kOne)) - 2 * kOne;
          y[i] = static_cast<PF_Fixed>(random() % (10 * kOne)) - 2 * kOne;
          rx[i] = i % 5 == 0 ? 0 : static_cast<PF_Fixed>(random() % (3 * kOne));
          ry[i] = static_cast<PF_Fixed>(random() % (3 * kOne));
        }
        PF_SampPB sample{};
        sample.src = &world.world();
        const size_t bytes = static_cast<size_t>(world.pixelBytes());
        std::vector<uint8_t> many(kCount * bytes), alone(kCount * bytes);
        std::optional<effecthost::ScopedSampleTally> band;
        if (inBand) {
          band.emplace(effecthost::CallOf(host.inData().effect_ref));
        }
        const PF_ProgPtr ref = host.inData().effect_ref;
        PF_Err err = PF_Err_NONE;
        const PF_Fixed* xRadius = footprints ? rx.data() : nullptr;
        const PF_Fixed* yRadius = footprints ? ry.data() : nullptr;
        const auto targets = [&](auto* first) {
          std::vector<decltype(first)> out(kCount);
          for (int i = 0; i < kCount; ++i) {
            out[i] = first + i;
          }
          return out;
        };
        if (depth == effecthost::PixelDepth::k8) {
          auto* first = reinterpret_cast<PF_Pixel8*>(many.data());
          err = rows->sample8_many(ref, &sample, kCount, x.data(), y.data(), xRadius, yRadius, targets(first).data());
        } else if (depth == effecthost::PixelDepth::k16) {
          auto* first = reinterpret_cast<PF_Pixel16*>(many.data());
          err = rows->sample16_many(ref, &sample, kCount, x.data(), y.data(), xRadius, yRadius, targets(first).data());
        } else {
          auto* first = reinterpret_cast<SkarvelPixelFloat*>(many.data());
          err = rows->sample_float_many(ref, &sample, kCount, x.data(), y.data(), xRadius, yRadius,
                                        targets(first).data());
        }
        ASSERT_EQ(err, PF_Err_NONE);
        band.reset();
        const int64_t manyCalls = host.counters.samples.exchange(0);
        band.emplace(effecthost::CallOf(host.inData().effect_ref));
        for (int i = 0; i < kCount; ++i) {
          PF_SampPB one = sample;
          one.x_radius = footprints ? rx[i] : 0;
          one.y_radius = footprints ? ry[i] : 0;
          uint8_t* out = alone.data() + static_cast<size_t>(i) * bytes;
          if (depth == effecthost::PixelDepth::k8) {
            err = host.inData().utils->area_sample(ref, x[i], y[i], &one, reinterpret_cast<PF_Pixel8*>(out));
          } else if (depth == effecthost::PixelDepth::k16) {
            err = host.inData().utils->area_sample16(ref, x[i], y[i], &one, reinterpret_cast<PF_Pixel16*>(out));
          } else {
            err =
                effecthost::FloatSuite()->area_sample(ref, x[i], y[i], &one, reinterpret_cast<SkarvelPixelFloat*>(out));
          }
          ASSERT_EQ(err, PF_Err_NONE);
        }
        band.reset();
        EXPECT_EQ(many, alone);
        EXPECT_EQ(manyCalls, kCount);
        EXPECT_EQ(host.counters.samples.exchange(0), kCount);
      }
    }
  }
  // Arguments the one-by-one sampler would also refuse, and a count below zero.
  World world(4, 4, false);
  PF_SampPB sample{};
  sample.src = &world.world();
  PF_Fixed at[1] = {kOne};
  PF_Pixel8 pixel{};
  PF_Pixel8* out[1] = {&pixel};
  const PF_ProgPtr ref = host.inData().effect_ref;
  EXPECT_EQ(rows->sample8_many(ref, nullptr, 1, at, at, nullptr, nullptr, out), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(rows->sample8_many(ref, &sample, -1, at, at, nullptr, nullptr, out), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(rows->sample8_many(ref, &sample, 1, nullptr, at, nullptr, nullptr, out), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(rows->sample8_many(ref, &sample, 1, at, at, at, nullptr, out), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(rows->sample8_many(nullptr, &sample, 1, at, at, nullptr, nullptr, out), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(rows->sample8_many(ref, &sample, 0, nullptr, nullptr, nullptr, nullptr, nullptr), PF_Err_NONE);
}
