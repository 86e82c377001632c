// The stand-in host's iterate on several threads: every pixel visited once, every sampler call counted.
#include <vector>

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

}  // namespace
