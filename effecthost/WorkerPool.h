// Threads kept for the life of their owner (a host instance, the tool's session, a filter instance): starting a
// thread costs as much as a band of a small frame, and a plug-in must not leave threads behind when it unloads.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace effecthost {

// The next band [*top, *bottom) of rows up to end, taken from the counter next that the threads of a run share:
// (end - top) / divisor rows and at least minRows (or what is left). With divisor eight times the threads, a thread
// held up takes fewer and the last bands, a row or so, leave no thread waiting long. False once every row is taken.
inline bool TakeBand(std::atomic<int64_t>& next, int64_t end, int64_t divisor, int64_t* top, int64_t* bottom,
                     int64_t minRows = 1) {
  int64_t first = next.load(std::memory_order_relaxed);
  int64_t last = first;
  do {
    if (first >= end) {
      return false;
    }
    last = first + std::min(end - first, std::max<int64_t>(minRows, (end - first) / divisor));
  } while (!next.compare_exchange_weak(first, last, std::memory_order_relaxed));
  *top = first;
  *bottom = last;
  return true;
}

class WorkerPool {
 public:
  // Starts threads - 1 workers, as many as the system grants: a pool that got none runs every job on its caller.
  // A worker that finishes a job looks out for the next one until lookOut has gone since then and since the last
  // job posted to any worker, before it sleeps, and a caller waits as long for its workers' last calls: for an
  // owner that posts small job after small job (a host's tiles), whose workers would otherwise sleep and be woken,
  // at tens of microseconds each on a virtual machine, for every job. Workers a small job leaves out keep looking
  // out while jobs come.
  explicit WorkerPool(int threads, std::chrono::microseconds lookOut = std::chrono::microseconds(0)) noexcept;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Joins the workers; no job may be running.
  ~WorkerPool();

  // The workers started, plus the caller of Run.
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls job() on the calling thread and on up to most - 1 idle workers, and returns when every call that started
  // has returned; a worker that has not started when the caller's own call returns is left out. Runs posted from
  // several threads at once share the workers: one that finds too few idle is joined by workers as they come free.
  // None starts a thread. Returns false when a call threw (the exception stops there).
  template <class Job>
  bool Run(int most, Job& job) noexcept {
    Posted posted;
    posted.call = [](void* context) { (*static_cast<Job*>(context))(); };
    posted.context = const_cast<void*>(static_cast<const void*>(&job));
    posted.wanted = std::max(0, std::min(most, threads()) - 1);
    return RunPosted(posted);
  }

  // Calls band(top, bottom) over [begin, end) in bands from TakeBand, on the caller and up to most - 1 workers.
  // Returns false when a call threw.
  template <class Band>
  bool ForEachBand(int64_t begin, int64_t end, int most, Band&& band) noexcept {
    if (end <= begin) {
      return true;
    }
    const int64_t threadsUsed = std::max<int64_t>(1, std::min<int64_t>({most, threads(), end - begin}));
    const int64_t divisor = threadsUsed * 8;
    std::atomic<int64_t> next{begin};
    auto job = [&] {
      int64_t top = 0;
      int64_t bottom = 0;
      while (TakeBand(next, end, divisor, &top, &bottom)) {
        band(top, bottom);
      }
    };
    return Run(static_cast<int>(threadsUsed), job);
  }

 private:
  // A job on its caller's stack.
  struct Posted {
    void (*call)(void*) = nullptr;
    void* context = nullptr;
    int wanted = 0;               // workers that may join
    int joined = 0;               // handed or joined; under shortMutex_ while the job is short of workers
    std::atomic<int> running{0};  // workers handed the job or joined, not yet returned nor taken back
    std::atomic<bool> threw{false};
    Posted* next = nullptr;  // in the list of jobs short of workers
  };
  // A worker's own place, where a caller hands it a job: a worker looking out for one sees it there without a lock.
  struct Seat {
    std::atomic<bool> idle{false};      // waiting for a job; a caller claims the seat by clearing it
    std::atomic<Posted*> job{nullptr};  // set by the caller that claimed the seat, or TakenBack() by it
    std::atomic<bool> asleep{false};    // set under mutex before the worker last looks at job
    std::mutex mutex;
    std::condition_variable wake;
  };

  // Hands posted to idle workers, counting them in *handed, until it reaches posted.wanted.
  void HandToIdle(Posted& posted, int* handed) noexcept;
  bool RunPosted(Posted& posted) noexcept;
  // Takes posted back from the seats whose workers have not yet picked it up: a worker that wakes late, hundreds of
  // microseconds on a busy or virtual machine, would otherwise hold its caller for a call that finds no work left.
  void TakeBack(Posted& posted) noexcept;
  // What a seat holds once its job was taken back: the worker sees it, and sits down again.
  static Posted* TakenBack() noexcept {
    static Posted takenBack;
    return &takenBack;
  }
  static bool Call(Posted& posted) noexcept;
  void Finish(Posted& posted, bool ok) noexcept;
  Posted* JoinShort() noexcept;
  Posted* Await(Seat& seat) noexcept;
  void Wake(Seat& seat) noexcept;
  void Work(Seat& seat) noexcept;

  const std::chrono::microseconds lookOut_;
  std::atomic<std::chrono::steady_clock::rep> lastPost_{0};  // when the last job was posted, with a look-out
  std::atomic<bool> stopping_{false};
  std::unique_ptr<Seat[]> seats_;
  std::mutex shortMutex_;
  Posted* short_ = nullptr;         // jobs short of workers, newest first
  std::atomic<int> shortCount_{0};  // jobs in short_ still wanting workers, so that no worker takes the lock for none
  std::mutex doneMutex_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
};

// The process's pool, as many threads as UsableCpuCount() when the first holder asks for it, joined when the last
// holder lets it go: the instances of a plug-in share it, so that a timeline of many instances does not multiply
// threads. Its workers look out for the next job for lookOut, as the first holder asks. Null when memory for it
// could not be had. The last holder must not be one of its workers.
std::shared_ptr<WorkerPool> SharedWorkerPool(std::chrono::microseconds lookOut = std::chrono::microseconds(0)) noexcept;

}  // namespace effecthost
