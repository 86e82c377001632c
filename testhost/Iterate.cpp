/*
 * Runs a pixel function over the area that two worlds share, spread over several threads, for
 * 8-bit and 16-bit pixels. Both suite entries forward to one template, which finds the host from
 * effect_ref, applies its faults, clips the area and gives each thread a band of rows. The bands
 * share atomics for the first error, finished rows and pixel count, while progress goes straight
 * to the host's counters.
 */
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "HostCallbacks.h"

namespace testhost {

namespace {

template <class Pixel>
Pixel* RowOf(PF_EffectWorld* world, A_long y) {
  return reinterpret_cast<Pixel*>(static_cast<char*>(world->data) + static_cast<ptrdiff_t>(y) * world->rowbytes);
}

// Rows are split into one contiguous band per thread; the first error stops every band and is returned.
template <class Pixel, class PixelFunc>
PF_Err Iterate(PF_InData* inData, A_long progressBase, A_long progressFinal, PF_EffectWorld* src,
               const PF_Rect* area, void* refcon, PixelFunc pixFn, PF_EffectWorld* dst) {
  if (inData == nullptr || src == nullptr || dst == nullptr || pixFn == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  Host* host = HostOf(inData->effect_ref);
  if (host == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  if (host->faults.failIterate) {
    return host->faults.iterateError;
  }
  Counters& counters = host->counters;
  ++counters.iterates;
  counters.progressBase = progressBase;
  counters.progressFinal = progressFinal;

  // The area is clipped to what both worlds hold, as a host does.
  PF_Rect r = area != nullptr ? *area : PF_Rect{0, 0, dst->width, dst->height};
  r.left = std::max<A_long>(r.left, 0);
  r.top = std::max<A_long>(r.top, 0);
  r.right = std::min({r.right, dst->width, src->width});
  r.bottom = std::min({r.bottom, dst->height, src->height});
  counters.iterateArea = r;
  // An empty or inverted area is a success: progress jumps to its final value and pixFn is not
  // called.
  if (r.right <= r.left || r.bottom <= r.top) {
    counters.progressReported = progressFinal;
    return PF_Err_NONE;
  }

  const A_long rows = r.bottom - r.top;
  // No more bands than rows, so no band is empty, and at least one even if threads() gives 0.
  const int bands = std::max(1, std::min<int>(host->threads(), rows));
  std::atomic<PF_Err> firstError{PF_Err_NONE};
  std::atomic<A_long> rowsDone{0};
  std::atomic<int64_t> pixels{0};

  auto runBand = [&](int band) {
    // Each band's bottom is the next one's top, so no row is lost or done twice: 10 rows in 4
    // bands split at 0, 2, 5, 7 and 10. The product is taken in 64 bits to keep it from
    // overflowing.
    const A_long top = r.top + static_cast<A_long>(static_cast<int64_t>(rows) * band / bands);
    const A_long bottom = r.top + static_cast<A_long>(static_cast<int64_t>(rows) * (band + 1) / bands);
    int64_t visited = 0;
    for (A_long y = top; y < bottom; ++y) {
      if (firstError.load(std::memory_order_relaxed) != PF_Err_NONE) {
        break;
      }
      Pixel* in = RowOf<Pixel>(src, y);
      Pixel* out = RowOf<Pixel>(dst, y);
      for (A_long x = r.left; x < r.right; ++x) {
        const PF_Err err = pixFn(refcon, x, y, in + x, out + x);
        if (err != PF_Err_NONE) {
          PF_Err none = PF_Err_NONE;
          // Succeeds only while no error is stored, so a later failure in another band cannot
          // replace the first.
          firstError.compare_exchange_strong(none, err);
          break;
        }
      }
      visited += r.right - r.left;
      const A_long done = rowsDone.fetch_add(1) + 1;
      const A_long progress =
          progressBase + static_cast<A_long>(static_cast<int64_t>(progressFinal - progressBase) * done / rows);
      // Bands finish rows out of step, so this loop only raises the value. A failed exchange
      // reloads seen, and the loop ends once another thread has reported as much.
      A_long seen = counters.progressReported.load();
      while (progress > seen && !counters.progressReported.compare_exchange_weak(seen, progress)) {
      }
    }
    pixels += visited;
  };

  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(bands - 1));
  for (int band = 1; band < bands; ++band) {
    workers.emplace_back(runBand, band);
  }
  runBand(0);
  // The workers hold references to this function's locals, so they must end before it returns;
  // joining also makes the pixel total final.
  for (std::thread& worker : workers) {
    worker.join();
  }
  counters.pixelCalls += pixels.load();
  return firstError.load();
}

PF_Err Iterate8(PF_InData* inData, A_long progressBase, A_long progressFinal, PF_EffectWorld* src,
                const PF_Rect* area, void* refcon, PF_IteratePixel8Func pixFn, PF_EffectWorld* dst) {
  return Iterate<PF_Pixel8>(inData, progressBase, progressFinal, src, area, refcon, pixFn, dst);
}

PF_Err Iterate16(PF_InData* inData, A_long progressBase, A_long progressFinal, PF_EffectWorld* src,
                 const PF_Rect* area, void* refcon, PF_IteratePixel16Func pixFn, PF_EffectWorld* dst) {
  return Iterate<PF_Pixel16>(inData, progressBase, progressFinal, src, area, refcon, pixFn, dst);
}

constexpr PF_Iterate8Suite1 kIterate8Suite = {Iterate8};
constexpr PF_Iterate16Suite1 kIterate16Suite = {Iterate16};

}  // namespace

const PF_Iterate8Suite1* Iterate8Suite() { return &kIterate8Suite; }
const PF_Iterate16Suite1* Iterate16Suite() { return &kIterate16Suite; }

}  // namespace testhost
