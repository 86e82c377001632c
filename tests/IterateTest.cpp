// The stand-in host's iterate on several threads: every pixel visited once, every sampler call counted.
#include <cstdint>
#include <string>
#include <vector>

#include "HostCallbacks.h"

#include "ModuleFixture.h"
#include "render/ParamIndices.h"

namespace {

using effecthost::World;

// Sampler calls are tallied per thread and added up when the threads finish: the total must not depend on how many
// threads shared the frame, nor may any pixel be visited twice or missed.
TEST(Iterate, CountsAreTheSameOnAnyNumberOfThreads) {
  for (const bool deep : {false, true}) {
    SCOPED_TRACE(deep ? "16-bit" : "8-bit");
    World input(160, 90, deep);
    effecthost::FillPositionRamp(input);
    std::vector<int64_t> samples;
    for (const int threads : {1, 2, 7, 15, 64}) {
      SCOPED_TRACE(threads);
      effecthost::Host h(skarveltest::LoadedModule());
      h.SetThreads(threads);
      h.SetSlider(PARAM_AMOUNT, 100);
      World output(160, 90, deep);
      ASSERT_EQ(h.Render(input, output), PF_Err_NONE);
      EXPECT_EQ(h.counters.pixelCalls, 160 * 90);
      EXPECT_EQ(h.counters.progressReported, 90);
      samples.push_back(h.counters.samples);
    }
    EXPECT_GT(samples[0], 0);
    for (const int64_t count : samples) {
      EXPECT_EQ(count, samples[0]);
    }
  }
}

PF_Err CopyPixel(void*, A_long, A_long, PF_Pixel8* in, PF_Pixel8* out) {
  *out = *in;
  return PF_Err_NONE;
}

// Progress runs from base to final whatever the two are: the span between the extremes of A_long is twice what
// 32 bits hold.
TEST(Iterate, ProgressReachesFinalOverAnySpan) {
  struct Row {
    A_long base, final;
  };
  const Row rows[] = {{0, 90}, {-100, -10}, {INT32_MIN, INT32_MAX}, {INT32_MIN, 0}, {0, INT32_MAX}, {7, 7}};
  World input(16, 40, false);
  effecthost::FillPositionRamp(input);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.base) + " to " + std::to_string(row.final));
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetThreads(3);
    World output(16, 40, false);
    ASSERT_EQ(effecthost::Iterate8Suite()->iterate(&h.inData(), row.base, row.final, &input.world(), nullptr, nullptr,
                                                   CopyPixel, &output.world()),
              PF_Err_NONE);
    EXPECT_EQ(h.counters.progressBase, row.base);
    EXPECT_EQ(h.counters.progressFinal, row.final);
    EXPECT_EQ(h.counters.progressReported, row.final);
    EXPECT_TRUE(skarveltest::SamePixels(input, output));
  }
}

}  // namespace
