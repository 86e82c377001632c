#include "RenderThreads.h"

#include <algorithm>
#include <atomic>

namespace skarvelofx {

namespace {

// One call of the host's multithread suite: the job on each thread it starts.
struct HostJob {
  void (*job)(void* jobContext) = nullptr;
  void* jobContext = nullptr;
  std::atomic<int> started{0};
  std::atomic<bool> threw{false};
};

// Runs on the host's threads: nothing may be thrown into the host.
void RunJob(unsigned int /*threadIndex*/, unsigned int /*threadMax*/, void* customArg) {
  auto* run = static_cast<HostJob*>(customArg);
  run->started.fetch_add(1);
  try {
    run->job(run->jobContext);
  } catch (...) {
    run->threw.store(true);
  }
}

}  // namespace

RenderThreads::RenderThreads(effecthost::WorkerPool& pool) : pool_(pool) {
  runner_.run = RunOnHost;
  const OfxMultiThreadSuiteV1* suite = Suites().threads;
  unsigned int cpus = 0;
  if (suite != nullptr && suite->multiThread != nullptr && suite->multiThreadNumCPUs != nullptr &&
      suite->multiThreadNumCPUs(&cpus) == kOfxStatOK && cpus > 1) {
    runner_.threads = static_cast<int>(std::min(cpus, 1024u));
  }
}

effecthost::ThreadRunner::Result RenderThreads::RunOnHost(void* /*context*/, int most, void (*job)(void* jobContext),
                                                          void* jobContext) noexcept {
  HostJob run;
  run.job = job;
  run.jobContext = jobContext;
  Suites().threads->multiThread(RunJob, static_cast<unsigned int>(std::max(1, most)), &run);
  // Each call of the job goes on until no work is left, so any call that started did all that was not taken.
  if (run.threw.load()) {
    return effecthost::ThreadRunner::kThrew;
  }
  return run.started.load() == 0 ? effecthost::ThreadRunner::kRefused : effecthost::ThreadRunner::kRan;
}

bool RenderThreads::Run(int64_t begin, int64_t end, int mostThreads, BandCall call, void* context) {
  if (end <= begin) {
    return true;
  }
  const int most = static_cast<int>(std::min<int64_t>(std::clamp(mostThreads, 1, threads()), end - begin));
  std::atomic<int64_t> next{begin};
  const int64_t divisor = int64_t{most} * 8;
  auto work = [&] {
    int64_t y1 = 0;
    int64_t y2 = 0;
    while (effecthost::TakeBand(next, end, divisor, &y1, &y2)) {
      call(context, y1, y2);
    }
  };
  if (runner() != nullptr && most > 1) {
    const effecthost::ThreadRunner::Result result = RunOnHost(
        nullptr, most, [](void* job) { (*static_cast<decltype(work)*>(job))(); }, &work);
    if (result != effecthost::ThreadRunner::kRefused) {
      return result == effecthost::ThreadRunner::kRan;
    }
  }
  return pool_.Run(most, work);
}

}  // namespace skarvelofx
