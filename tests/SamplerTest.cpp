// The stand-in host's samplers, which every expected figure of the effect rests on.
#include <gtest/gtest.h>

#include "ModuleFixture.h"

namespace {

using skarveltest::ModuleTest;
using testhost::World;

constexpr PF_Fixed kOne = 65536;

// A 4 x 1 world, opaque, whose red channel is 0, 100, 200, 40 (8-bit) or 128 times that (16-bit).
struct SampleRow {
  const char* name;
  PF_Fixed x, y, xRadius, yRadius;
  int red8, alpha8;
  int red16, alpha16;
};

TEST_F(ModuleTest, SamplersAverageByCoverageAndTreatOutsideAsTransparent) {
  World world8(4, 1, false);
  World world16(4, 1, true);
  const int reds[] = {0, 100, 200, 40};
  for (A_long x = 0; x < 4; ++x) {
    world8.At8(x, 0) = PF_Pixel8{255, static_cast<A_u_char>(reds[x]), 0, 0};
    world16.At16(x, 0) = PF_Pixel16{PF_MAX_CHAN16, static_cast<A_u_short>(reds[x] * 128), 0, 0};
  }
  const SampleRow rows[] = {
      {"on a pixel centre", 1 * kOne, 0, 0, 0, 100, 255, 12800, 32768},
      {"halfway between two", kOne + kOne / 2, 0, 0, 0, 150, 255, 19200, 32768},
      {"a quarter of the way", 2 * kOne + kOne / 4, 0, 0, 0, 160, 255, 20480, 32768},
      {"half a pixel past the right edge", 3 * kOne + kOne / 2, 0, 0, 0, 20, 128, 2560, 16384},
      {"far outside", -10 * kOne, 0, 0, 0, 0, 0, 0, 0},
      {"box of one pixel", 2 * kOne, 0, kOne / 2, kOne / 2, 200, 255, 25600, 32768},
      // [0.5, 2.5] across holds pixels 1 and 2 whole.
      {"box of two pixels across", kOne + kOne / 2, 0, kOne, kOne / 2, 150, 255, 19200, 32768},
      // [-1, 1] down: half the box lies above and below the one row.
      {"box reaching outside the world", 2 * kOne, 0, kOne / 2, kOne, 100, 128, 12800, 16384},
      {"box of three across", 2 * kOne, 0, 3 * kOne / 2, kOne / 2, 113, 255, 14507, 32768},
  };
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
  }
}

// The 16-bit sampler handed an 8-bit world would read past its rows: it refuses instead.
TEST_F(ModuleTest, SamplerRefusesRowsTooShortForItsPixels) {
  World world8(4, 2, false, 0);
  PF_SampPB sample{};
  sample.src = &world8.world();
  PF_Pixel16 out16{1, 2, 3, 4};
  for (PF_Fixed radius : {0, kOne}) {
    sample.x_radius = sample.y_radius = radius;
    EXPECT_EQ(host.inData().utils->area_sample16(host.inData().effect_ref, 3 * kOne, kOne, &sample, &out16),
              PF_Err_BAD_CALLBACK_PARAM);
  }
  EXPECT_EQ(out16.alpha, 1);
}

}  // namespace
