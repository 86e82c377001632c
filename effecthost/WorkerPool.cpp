/*
 * Lends a fixed set of threads to jobs that live on their callers' stacks. RunPosted links a job
 * into jobs_, wakes workers and runs the job itself too, then unlinks it and waits for workers
 * still inside. Work sleeps until Joinable finds a job with room or the destructor sets stopping_.
 * The list, the job counters and stopping_ are guarded by mutex_, which is released while a job
 * runs.
 */
#include "WorkerPool.h"

#include <new>
#include <system_error>

#include "CpuCount.h"

namespace effecthost {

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
    // Set under the lock: a worker between testing the condition and falling asleep could
    // otherwise miss the wake-up, and join would hang.
    stopping_ = true;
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
    // joined is never lowered, so a job with wanted 3 gets at most three workers in all, even
    // after one returns.
    if (job->joined < job->wanted) {
      return job;
    }
  }
  return nullptr;
}

bool WorkerPool::RunPosted(Posted& posted) noexcept {
  if (posted.wanted > 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      posted.next = jobs_;
      jobs_ = &posted;
    }
    if (posted.wanted == 1) {
      wake_.notify_one();
    } else {
      wake_.notify_all();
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
  done_.wait(lock, [&] { return posted.running == 0; });
  return ok && !posted.threw;
}

void WorkerPool::Work() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Posted* job = nullptr;
    wake_.wait(lock, [&] { return stopping_ || (job = Joinable()) != nullptr; });
    if (stopping_) {
      return;
    }
    ++job->joined;
    // Counted before the unlock, so RunPosted cannot see zero and let the job's stack frame go
    // during the call.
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
  // Held through creation, so two first holders at once get one pool.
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
