#include <algorithm>
#include <atomic>

#include "HostCallbacks.h"
#include "RefusedCalls.h"
#include "WorkerPool.h"

namespace effecthost {

namespace {

template <class Pixel>
Pixel* RowOf(PF_EffectWorld* world, A_long y) {
  // rowbytes counts bytes and may include padding, so the step is made on a char pointer before
  // the cast to pixels. Widening first keeps the product from overflowing 32 bits: row 40000 of
  // 64000 bytes starts at 2,560,000,000.
  return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(world->data) + static_cast<ptrdiff_t>(y) * world->rowbytes);
}

// One row, the pixel function called with pointers that step along it; stops at the first error.
template <class Pixel, class PixelFunc>
[[gnu::noinline]] PF_Err RunRow(PixelFunc fn, void* refcon, A_long y, A_long left, A_long right, Pixel* in,
                                Pixel* out) {
  // The caller passes in and out already at pixel left. An empty span makes no call and succeeds.
  for (A_long x = left; x < right; ++x, ++in, ++out) {
    const PF_Err err = fn(refcon, x, y, in, out);
    if (err != PF_Err_NONE) {
      return err;
    }
  }
  return PF_Err_NONE;
}

// Rows are handed out in bands to the host's threads; the first error stops every band and is returned. runRow(y,
// left, right, in, out) covers one row, in and out at pixel left.
template <class Pixel, class RunRowOf>
PF_Err IterateRows(PF_InData* inData, A_long progressBase, A_long progressFinal, PF_EffectWorld* src,
                   const PF_Rect* area, RunRowOf runRow, PF_EffectWorld* dst) noexcept {
  if (inData == nullptr || src == nullptr || dst == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // Rows too short for this suite's pixels would be walked past their end.
  if (!RowsHoldPixelsOf<Pixel>(*src) || !RowsHoldPixelsOf<Pixel>(*dst)) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  CommandCall* call = CallOf(inData->effect_ref);
  if (call == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  Host* host = call->host;
  if (host->faults.failIterate) {
    return host->faults.iterateError;
  }
  CallCounts& counts = call->counts;
  ++counts.iterates;
  counts.iterated = true;
  counts.progressBase = progressBase;
  counts.progressFinal = progressFinal;
  counts.progressReported = 0;

  // The area is clipped to what both worlds hold, as a host does.
  PF_Rect r = area != nullptr ? *area : PF_Rect{0, 0, dst->width, dst->height};
  r.left = std::max<A_long>(r.left, 0);
  r.top = std::max<A_long>(r.top, 0);
  r.right = std::min({r.right, dst->width, src->width});
  r.bottom = std::min({r.bottom, dst->height, src->height});
  counts.iterateArea = r;
  if (r.right <= r.left || r.bottom <= r.top) {
    counts.progressReported = progressFinal;
    AddStandingCounts(*call);
    return PF_Err_NONE;
  }

  const A_long rows = r.bottom - r.top;
  const A_long width = r.right - r.left;
  const ThreadRunner* runner = host->runner();
  const bool lending = runner != nullptr && runner->run != nullptr;
  WorkerPool* pool = host->pool();
  const int available = lending ? runner->threads : pool == nullptr ? 1 : pool->threads();
  const int threads = std::max(1, std::min({host->threads(), available, rows}));
  // Bands of rows go out from a shared counter, as the pool hands them out; a band of a narrow area takes rows
  // enough for kMinBandPixels, so that a thread stays on neighbouring rows, whose samples share source rows in its
  // cache. Rows of a frame are wider than that, and keep the last bands a row each.
  constexpr int64_t kMinBandPixels = 2048;
  const int64_t bandDivisor = int64_t{threads} * 8;
  const int64_t minRows = std::max<int64_t>(1, kMinBandPixels / std::max<A_long>(width, 1));
  std::atomic<int64_t> nextRow{r.top};
  std::atomic<PF_Err> firstError{PF_Err_NONE};
  std::atomic<A_long> rowsDone{0};
  std::atomic<int64_t> pixels{0};
  std::atomic<A_long> progressReported{progressBase};

  // Bands of the render's own output are reported as they complete, whole: a band cut short by an error is not.
  const RowsDone* report =
      call->rowsDone != nullptr && call->rowsDone->fn != nullptr && dst == call->output ? call->rowsDone : nullptr;
  auto work = [&] {
    const A_long last = r.bottom;
    ScopedSampleTally tally(call);
    int64_t visited = 0;
    int64_t takenTop = 0;
    int64_t takenBottom = 0;
    while (TakeBand(nextRow, last, bandDivisor, &takenTop, &takenBottom, minRows)) {
      const auto top = static_cast<A_long>(takenTop);
      const auto bottom = static_cast<A_long>(takenBottom);
      A_long y = top;
      for (; y < bottom; ++y) {
        if (firstError.load(std::memory_order_relaxed) != PF_Err_NONE) {
          break;
        }
        const PF_Err err = runRow(y, r.left, r.right, RowOf<Pixel>(src, y) + r.left, RowOf<Pixel>(dst, y) + r.left);
        if (err != PF_Err_NONE) {
          PF_Err none = PF_Err_NONE;
          firstError.compare_exchange_strong(none, err);
        }
        visited += width;
      }
      if (report != nullptr && y == bottom && firstError.load(std::memory_order_relaxed) == PF_Err_NONE) {
        report->fn(report->context, *dst, PF_Rect{r.left, top, r.right, bottom});
      }
      const A_long done = rowsDone.fetch_add(y - top) + (y - top);
      const A_long progress = static_cast<A_long>(progressBase + (int64_t{progressFinal} - progressBase) * done / rows);
      A_long seen = progressReported.load(std::memory_order_relaxed);
      while (progress > seen && !progressReported.compare_exchange_weak(seen, progress, std::memory_order_relaxed)) {
      }
      if (y < bottom) {
        break;
      }
    }
    pixels += visited;
  };

  // Without a pool the caller works alone; with one, workers busy with another render leave this one fewer. A pixel
  // function that throws, which no C function may, stops at the pool and fails the iterate.
  bool ran = true;
  ThreadRunner::Result lent = ThreadRunner::kRefused;
  if (lending && threads > 1) {
    lent = runner->run(
        runner->context, threads, [](void* job) { (*static_cast<decltype(work)*>(job))(); }, &work);
  }
  if (lent != ThreadRunner::kRefused) {
    ran = lent == ThreadRunner::kRan;
  } else if (pool == nullptr) {
    try {
      work();
    } catch (...) {
      ran = false;
    }
  } else {
    ran = pool->Run(threads, work);
  }
  if (!ran) {
    PF_Err none = PF_Err_NONE;
    firstError.compare_exchange_strong(none, PF_Err_INTERNAL_STRUCT_DAMAGED);
  }
  host->counters.pixelCalls.fetch_add(pixels.load(), std::memory_order_relaxed);
  counts.progressReported = progressReported.load();
  AddStandingCounts(*call);
  return firstError.load();
}

template <class Pixel, class PixelFunc>
PF_Err Iterate(PF_InData* inData, A_long progressBase, A_long progressFinal, PF_EffectWorld* src, const PF_Rect* area,
               void* refcon, PixelFunc pixFn, PF_EffectWorld* dst) noexcept {
  // Tested here because IterateRows sees only the lambda wrapped round it.
  if (pixFn == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  return IterateRows<Pixel>(
      inData, progressBase, progressFinal, src, area,
      [pixFn, refcon](A_long y, A_long left, A_long right, Pixel* in, Pixel* out) {
        return RunRow(pixFn, refcon, y, left, right, in, out);
      },
      dst);
}

// The pixels are the destination's depth; both worlds' rows must hold them.
PF_Err IterateWholeRows(PF_InData* inData, A_long progressBase, A_long progressFinal, PF_EffectWorld* src,
                        const PF_Rect* area, void* refcon, SkarvelIterateRowFunc rowFn, PF_EffectWorld* dst) noexcept {
  // dst is tested here as well, since its flags are read before IterateRows can check it.
  if (rowFn == nullptr || dst == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  // Only the argument's type matters: it selects the instantiation, and its value is not used.
  const auto run = [&](auto pixel) {
    using Pixel = decltype(pixel);
    return IterateRows<Pixel>(
        inData, progressBase, progressFinal, src, area,
        [rowFn, refcon](A_long y, A_long left, A_long right, Pixel* in, Pixel* out) {
          return rowFn(refcon, y, left, right, in, out);
        },
        dst);
  };
  // Float is tested first, so a world with both flags is float; one with neither is 8-bit.
  if ((dst->world_flags & SKARVEL_WorldFlag_FLOAT) != 0) {
    return run(SkarvelPixelFloat{});
  }
  if ((dst->world_flags & PF_WorldFlag_DEEP) != 0) {
    return run(PF_Pixel16{});
  }
  return run(PF_Pixel8{});
}

PF_Err Iterate8(PF_InData* inData, A_long progressBase, A_long progressFinal, PF_EffectWorld* src, const PF_Rect* area,
                void* refcon, PF_IteratePixel8Func pixFn, PF_EffectWorld* dst) noexcept {
  return Iterate<PF_Pixel8>(inData, progressBase, progressFinal, src, area, refcon, pixFn, dst);
}

PF_Err Iterate16(PF_InData* inData, A_long progressBase, A_long progressFinal, PF_EffectWorld* src, const PF_Rect* area,
                 void* refcon, PF_IteratePixel16Func pixFn, PF_EffectWorld* dst) noexcept {
  return Iterate<PF_Pixel16>(inData, progressBase, progressFinal, src, area, refcon, pixFn, dst);
}

PF_Err IterateFloat(PF_InData* inData, A_long progressBase, A_long progressFinal, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, SkarvelIteratePixelFloatFunc pixFn,
                    PF_EffectWorld* dst) noexcept {
  return Iterate<SkarvelPixelFloat>(inData, progressBase, progressFinal, src, area, refcon, pixFn, dst);
}

}  // namespace

const PF_Iterate8Suite1* Iterate8Suite() {
  // Built on the first call, and once even if threads race to it. The pointer stays the same for
  // the life of the program.
  static const PF_Iterate8Suite1 suite = [] {
    PF_Iterate8Suite1 s{};
    s.iterate = Iterate8;
    EFFECTHOST_REFUSE(s, kPFIterate8Suite, iterate_origin);
    EFFECTHOST_REFUSE(s, kPFIterate8Suite, iterate_lut);
    EFFECTHOST_REFUSE(s, kPFIterate8Suite, iterate_origin_non_clip_src);
    EFFECTHOST_REFUSE(s, kPFIterate8Suite, iterate_generic);
    return s;
  }();
  return &suite;
}

const PF_iterate16Suite1* Iterate16Suite() {
  static const PF_iterate16Suite1 suite = [] {
    PF_iterate16Suite1 s{};
    s.iterate = Iterate16;
    EFFECTHOST_REFUSE(s, kPFIterate16Suite, iterate_origin);
    EFFECTHOST_REFUSE(s, kPFIterate16Suite, iterate_origin_non_clip_src);
    return s;
  }();
  return &suite;
}

const SkarvelHostRowSuite1* RowSuite() {
  static const SkarvelHostRowSuite1 suite = [] {
    const SamplerVersion samplers = SamplersFor(ChosenSimdLevel());
    return SkarvelHostRowSuite1{IterateWholeRows, samplers.many8, samplers.many16, samplers.manyFloat};
  }();
  return &suite;
}

const SkarvelHostFloatSuite1* FloatSuite() {
  static const SkarvelHostFloatSuite1 suite{IterateFloat, SamplersFor(ChosenSimdLevel()).areaFloat};
  return &suite;
}

}  // namespace effecthost
