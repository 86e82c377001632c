#include "WorkerPool.h"

#include <chrono>
#include <new>
#include <system_error>

#include "CpuCount.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace effecthost {

namespace {

// How long a worker looks out for the next job before it sleeps.
constexpr int kLookOutMicroseconds = 100;

// A spinning thread's hint to the processor, which lets the other thread of its core run.
inline void Pause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

}  // namespace

WorkerPool::WorkerPool(int threads) noexcept {
  const int wanted = threads > 1 ? threads - 1 : 0;
  try {
    workers_.reserve(static_cast<size_t>(wanted));
  } catch (...) {
    return;
  }
  for (int i = 0; i < wanted; ++i) {
    // A process at its thread limit refuses a thread; the ones already started do the work.
    try {
      workers_.emplace_back(&WorkerPool::Work, this);
    } catch (...) {
      break;
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    stoppingSeen_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) {
    worker.join();
  }
}

bool WorkerPool::Call(Posted& posted) noexcept {
  try {
    posted.call(posted.context);
    return true;
  } catch (...) {
    return false;
  }
}

WorkerPool::Posted* WorkerPool::Joinable() {
  for (Posted* job = jobs_; job != nullptr; job = job->next) {
    if (job->joined < job->wanted) {
      return job;
    }
  }
  return nullptr;
}

bool WorkerPool::RunPosted(Posted& posted) noexcept {
  if (posted.wanted > 0) {
    int sleepers = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      posted.next = jobs_;
      jobs_ = &posted;
      posts_.fetch_add(1, std::memory_order_release);
      sleepers = std::min(posted.wanted, sleeping_);
    }
    // Workers still looking out for a job see this one without a wake-up; of those asleep, as many as may join, not
    // every one: the others would only wake to find it taken, and small job after small job (a host's tiles)
    // would pay for all of them each time.
    for (int i = 0; i < sleepers; ++i) {
      wake_.notify_one();
    }
  }
  const bool ok = Call(posted);
  if (posted.wanted == 0) {
    return ok;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // Out of the list first, so that no worker joins once the caller has finished its own share.
  for (Posted** link = &jobs_; *link != nullptr; link = &(*link)->next) {
    if (*link == &posted) {
      *link = posted.next;
      break;
    }
  }
  // Workers that joined finish their last bands about when the caller does: waiting a little for them here costs
  // less than a sleep and a wake-up.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kLookOutMicroseconds);
  if (posted.running.load(std::memory_order_acquire) != 0) {
    lock.unlock();
    while (posted.running.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until) {
      Pause();
    }
    lock.lock();
  }
  done_.wait(lock, [&] { return posted.running == 0; });
  return ok && !posted.threw;
}

void WorkerPool::Work() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Posted* job = Joinable();
    // A caller that renders piece after piece posts its next job within microseconds: looking out for it a while,
    // without the lock, spares the caller a wake-up and this worker a sleep each time. A job that others filled
    // before this worker came is no reason to stop looking.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kLookOutMicroseconds);
    while (job == nullptr && !stopping_ && std::chrono::steady_clock::now() < until) {
      const uint64_t seen = posts_.load(std::memory_order_acquire);
      lock.unlock();
      while (posts_.load(std::memory_order_acquire) == seen && !stoppingSeen_.load(std::memory_order_acquire) &&
             std::chrono::steady_clock::now() < until) {
        Pause();
      }
      lock.lock();
      job = Joinable();
    }
    if (job == nullptr && !stopping_) {
      ++sleeping_;
      wake_.wait(lock, [&] { return stopping_ || (job = Joinable()) != nullptr; });
      --sleeping_;
    }
    if (stopping_) {
      return;
    }
    ++job->joined;
    ++job->running;
    lock.unlock();
    const bool ok = Call(*job);
    lock.lock();
    job->threw = job->threw || !ok;
    if (--job->running == 0) {
      done_.notify_all();
    }
  }
}

std::shared_ptr<WorkerPool> SharedWorkerPool() noexcept {
  // Held weakly here: the pool lives exactly as long as its holders.
  static std::mutex mutex;
  static std::weak_ptr<WorkerPool> shared;
  const std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<WorkerPool> pool = shared.lock();
  if (pool == nullptr) {
    try {
      pool = std::make_shared<WorkerPool>(UsableCpuCount());
      shared = pool;
    } catch (...) {
      return nullptr;
    }
  }
  return pool;
}

}  // namespace effecthost
