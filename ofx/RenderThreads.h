// The threads a render runs on: the host's, through its multithread suite, when it lends more than one; else the
// process's pool. The suite runs one call at a time (a second is refused while one runs, as when the host renders
// frames at once), so work it refuses goes to the pool.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Host.h"
#include "HostSuites.h"
#include "WorkerPool.h"

namespace skarvelofx {

class RenderThreads {
 public:
  explicit RenderThreads(effecthost::WorkerPool& pool);
  RenderThreads(const RenderThreads&) = delete;
  RenderThreads& operator=(const RenderThreads&) = delete;

  // For the host library's iterate: the host's threads, or null when it lends none.
  const effecthost::ThreadRunner* runner() const { return runner_.threads > 1 ? &runner_ : nullptr; }
  // The threads a render may use: the host's CPUs, or the pool's.
  int threads() const { return runner_.threads > 1 ? runner_.threads : pool_.threads(); }

  // The threads worth starting on work of this many pixels, each taking at least grain of them: a thread woken for
  // less waits longer for its wake-up and for the slowest of the others than it works, as a small window's are.
  int ThreadsFor(int64_t pixels, int64_t grain) const {
    return static_cast<int>(std::clamp<int64_t>(pixels / std::max<int64_t>(grain, 1), 1, threads()));
  }

  // Calls band(y1, y2) over [begin, end), in bands taken as up to most threads come free. False when a band threw.
  template <class Band>
  bool ForEachBand(int64_t begin, int64_t end, int most, Band& band) {
    return Run(
        begin, end, most, [](void* context, int64_t y1, int64_t y2) { (*static_cast<Band*>(context))(y1, y2); },
        &band);
  }
  template <class Band>
  bool ForEachBand(int64_t begin, int64_t end, Band& band) {
    return ForEachBand(begin, end, threads(), band);
  }

 private:
  using BandCall = void (*)(void* context, int64_t y1, int64_t y2);
  bool Run(int64_t begin, int64_t end, int most, BandCall call, void* context);
  static effecthost::ThreadRunner::Result RunOnHost(void* context, int most, void (*job)(void* jobContext),
                                                    void* jobContext) noexcept;

  effecthost::WorkerPool& pool_;
  effecthost::ThreadRunner runner_;
};

}  // namespace skarvelofx
