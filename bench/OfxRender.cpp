#include "OfxRender.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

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

// The test host holds one session at a time: the other bench's goes when this one starts.
OfxBench* gLive = nullptr;

bool Ready(benchmark::State& state, OfxBench& b) {
  if (gLive != nullptr && gLive != &b) {
    gLive->session.reset();
    gLive->frame = nullptr;
    gLive->ready = false;
  }
  gLive = &b;
  if (!b.ready) {
    b.session = std::make_unique<ofxtest::Session>(b.options, b.picture);
    b.session->SetQuiet(true);
    if (b.session->SetUp() != 0) {
      state.SkipWithError("the bundle did not load");
      return false;
    }
    b.frame = &b.session->Prepare(0.0);
    b.ready = true;
  }
  // The first render makes the bundle's worlds; only renders after it are timed.
  if (b.session->Render(*b.frame) != 0) {
    state.SkipWithError("render failed");
    return false;
  }
  return true;
}

void OfxFloatRender(benchmark::State& state, OfxBench* bench) {
  OfxBench& b = *bench;
  if (!Ready(state, b)) {
    return;
  }
  for (auto _ : state) {
    // A frame of its own each time, as a host's later frames are: nothing converted before is the same image.
    ++b.frame->generation;
    if (b.session->Render(*b.frame) != 0) {
      state.SkipWithError("render failed");
      break;
    }
  }
}

// The same frame as tiles of 256 x 256 (135 at 4K), one render action after another from one thread, as a host
// that renders a viewer's part of a frame or works in tiles asks for it, handing over the same Source image, by its
// unique identifier, for each.
void OfxFloatTiles(benchmark::State& state, OfxBench* bench) {
  OfxBench& b = *bench;
  if (!Ready(state, b)) {
    return;
  }
  constexpr int kTile = 256;
  for (auto _ : state) {
    // A frame of its own each time, one image for all of its tiles.
    ++b.frame->generation;
    for (int y = 0; y < b.picture.height; y += kTile) {
      for (int x = 0; x < b.picture.width; x += kTile) {
        const OfxRectI tile{x, y, std::min(x + kTile, b.picture.width), std::min(y + kTile, b.picture.height)};
        if (b.session->Render(*b.frame, tile) != 0) {
          state.SkipWithError("render failed");
          return;
        }
      }
    }
  }
}

}  // namespace

void RegisterOfxFloatRender(const effecthost::World& picture) {
  // Straight, as a file holds it, and premultiplied, as compositing programs hand their images over.
  static OfxBench straight;
  static OfxBench premultiplied;
  straight.options.bundle = SKARVEL_OFX_BUNDLE;
  straight.options.depth = kOfxBitDepthFloat;
  straight.options.params = {{"skarvel", "100"}};
  straight.options.times = {0.0};
  straight.picture.width = picture.width();
  straight.picture.height = picture.height();
  straight.picture.maxval = 32768;
  straight.picture.samples.resize(static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height()) * 4);
  uint16_t* s = straight.picture.samples.data();
  for (A_long y = 0; y < picture.height(); ++y) {
    const PF_Pixel16* row = picture.Row16(y);
    for (A_long x = 0; x < picture.width(); ++x, s += 4) {
      s[0] = row[x].red;
      s[1] = row[x].green;
      s[2] = row[x].blue;
      s[3] = row[x].alpha;
    }
  }
  premultiplied.options = straight.options;
  premultiplied.picture = straight.picture;
  premultiplied.options.premult = kOfxImagePreMultiplied;
  for (const auto& [prefix, bench] : {std::pair{"ofx/float/high/", &straight},
                                      std::pair{"ofx/float-premultiplied/high/", &premultiplied}}) {
    benchmark::RegisterBenchmark((std::string(prefix) + "all").c_str(), OfxFloatRender, bench)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(prefix) + "tiles").c_str(), OfxFloatTiles, bench)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace skarvelbench
