// The stand-in host's iterate on several threads: every pixel visited once, every sampler call counted.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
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
  using effecthost::PixelDepth;
  for (const PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat}) {
    SCOPED_TRACE(depth == PixelDepth::kFloat ? "float" : depth == PixelDepth::k16 ? "16-bit" : "8-bit");
    World input(160, 90, depth);
    effecthost::FillPositionRamp(input);
    std::vector<int64_t> samples;
    for (const int threads : {1, 2, 7, 15, 64}) {
      SCOPED_TRACE(threads);
      effecthost::Host h(skarveltest::LoadedModule());
      h.SetThreads(threads);
      h.SetSlider(PARAM_AMOUNT, 100);
      World output(160, 90, depth);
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

// What a render's RowsDone heard: each row's report count, and the row as it stood when reported.
struct Heard {
  std::mutex mutex;
  std::vector<int> reports;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<PF_Rect> bands;
};

void Hear(void* context, const PF_EffectWorld& output, const PF_Rect& band) noexcept {
  auto* heard = static_cast<Heard*>(context);
  const std::lock_guard<std::mutex> lock(heard->mutex);
  heard->bands.push_back(band);
  for (A_long y = band.top; y < band.bottom; ++y) {
    ++heard->reports[static_cast<size_t>(y)];
    const auto* row = static_cast<const uint8_t*>(static_cast<const void*>(output.data)) +
                      static_cast<ptrdiff_t>(y) * output.rowbytes;
    heard->rows[static_cast<size_t>(y)].assign(row, row + output.rowbytes);
  }
}

// A render reports every row of its area once, after the row's last pixel is written, on any number of threads;
// a render that fails on its first sample reports nothing.
TEST(Iterate, ReportsEachFinishedBandOfTheRendersOutputOnce) {
  struct Row {
    const char* what;
    int threads;
    PF_LRect extent;  // right 0: the whole world
    bool failFirstSample;
  };
  const Row rows[] = {
      {"one thread", 1, {0, 0, 0, 0}, false},
      {"seven threads", 7, {0, 0, 0, 0}, false},
      {"an extent", 5, {10, 20, 150, 61}, false},
      {"a failing sampler", 1, {0, 0, 0, 0}, true},
  };
  World input(160, 90, false);
  effecthost::FillPositionRamp(input);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetThreads(row.threads);
    h.SetSlider(PARAM_AMOUNT, 100);
    World output(160, 90, false);
    if (row.extent.right != 0) {
      output.SetExtent(row.extent);
    }
    const PF_LRect area = output.world().extent_hint;
    Heard heard;
    heard.reports.assign(90, 0);
    heard.rows.resize(90);
    const effecthost::RowsDone rowsDone{Hear, &heard};
    ASSERT_EQ(h.Render(input, output), PF_Err_NONE);  // sets the effect up, so that a fault hits the render below
    if (row.failFirstSample) {
      h.faults.failSampleAtCall = h.counters.samples + 1;
      EXPECT_NE(h.Render(input, output, &rowsDone), PF_Err_NONE);
      EXPECT_TRUE(heard.bands.empty());
      continue;
    }
    ASSERT_EQ(h.Render(input, output, &rowsDone), PF_Err_NONE);
    for (const PF_Rect& band : heard.bands) {
      EXPECT_EQ(band.left, area.left);
      EXPECT_EQ(band.right, area.right);
    }
    for (A_long y = 0; y < 90; ++y) {
      const bool inArea = y >= area.top && y < area.bottom;
      ASSERT_EQ(heard.reports[static_cast<size_t>(y)], inArea ? 1 : 0) << "row " << y;
      if (inArea) {
        const auto* final = output.bytes().data() + static_cast<size_t>(y) * output.world().rowbytes;
        EXPECT_TRUE(std::equal(heard.rows[static_cast<size_t>(y)].begin(), heard.rows[static_cast<size_t>(y)].end(),
                               final))
            << "row " << y << " changed after it was reported";
      }
    }
  }
}

PF_Err ThrowingPixel(void*, A_long, A_long y, PF_Pixel8* in, PF_Pixel8* out) {
  if (y == 20) {
    throw std::runtime_error("pixel");
  }
  *out = *in;
  return PF_Err_NONE;
}

// A pixel function that throws, which no C function may: the exception stops in the host, on the caller alone and on
// the pool alike, and the iterate fails with the host's code.
TEST(Iterate, AThrowingPixelFunctionFailsTheIterate) {
  World input(16, 40, false);
  World output(16, 40, false);
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    effecthost::Host h(skarveltest::LoadedModule());
    h.SetThreads(threads);
    EXPECT_EQ(effecthost::Iterate8Suite()->iterate(&h.inData(), 0, 40, &input.world(), nullptr, nullptr,
                                                   ThrowingPixel, &output.world()),
              PF_Err_INTERNAL_STRUCT_DAMAGED);
  }
}

}  // namespace
