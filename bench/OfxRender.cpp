#include "OfxRender.h"

#include <benchmark/benchmark.h>

#include <memory>

#include "Session.h"

namespace skarvelbench {

namespace {

// The session stays set up for the run: one instance, one frame rendered again and again, as a host renders a
// frame after each change of a parameter.
struct OfxBench {
  ofxtest::Options options;
  ofxtest::Picture picture;
  std::unique_ptr<ofxtest::Session> session;
  ofxtest::Frame* frame = nullptr;
  bool ready = false;
};

OfxBench* gOfx = nullptr;

void OfxFloatRender(benchmark::State& state) {
  OfxBench& b = *gOfx;
  if (!b.ready) {
    b.session = std::make_unique<ofxtest::Session>(b.options, b.picture);
    b.session->SetQuiet(true);
    if (b.session->SetUp() != 0) {
      state.SkipWithError("the bundle did not load");
      return;
    }
    b.frame = &b.session->Prepare(0.0);
    b.ready = true;
  }
  // The first render makes the bundle's worlds; only renders after it are timed.
  if (b.session->Render(*b.frame) != 0) {
    state.SkipWithError("render failed");
    return;
  }
  for (auto _ : state) {
    if (b.session->Render(*b.frame) != 0) {
      state.SkipWithError("render failed");
      break;
    }
  }
}

}  // namespace

void RegisterOfxFloatRender(const effecthost::World& picture) {
  static OfxBench bench;
  gOfx = &bench;
  bench.options.bundle = SKARVEL_OFX_BUNDLE;
  bench.options.depth = kOfxBitDepthFloat;
  bench.options.params = {{"skarvel", "100"}};
  bench.options.times = {0.0};
  bench.picture.width = picture.width();
  bench.picture.height = picture.height();
  bench.picture.maxval = 32768;
  bench.picture.samples.resize(static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height()) * 4);
  uint16_t* s = bench.picture.samples.data();
  for (A_long y = 0; y < picture.height(); ++y) {
    const PF_Pixel16* row = picture.Row16(y);
    for (A_long x = 0; x < picture.width(); ++x, s += 4) {
      s[0] = row[x].red;
      s[1] = row[x].green;
      s[2] = row[x].blue;
      s[3] = row[x].alpha;
    }
  }
  benchmark::RegisterBenchmark("ofx/float/high/all", OfxFloatRender)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace skarvelbench
