#include "WorkerPool.h"

namespace effecthost {

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) {
    worker.join();
  }
}

bool WorkerPool::TryRun(int helpers, const std::function<void()>& job) {
  std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
  if (!busy.owns_lock()) {
    return false;
  }
  const size_t count = helpers > 0 ? static_cast<size_t>(helpers) : 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (workers_.size() < count) {
      workers_.emplace_back(&WorkerPool::Work, this, workers_.size(), generation_);
    }
    job_ = &job;
    wanted_ = count;
    pending_ = count;
    ++generation_;
  }
  wake_.notify_all();
  job();
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return pending_ == 0; });
  job_ = nullptr;
  return true;
}

void WorkerPool::Work(size_t index, uint64_t seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) {
      return;
    }
    seen = generation_;
    if (index >= wanted_) {
      continue;
    }
    const std::function<void()>* job = job_;
    lock.unlock();
    (*job)();
    lock.lock();
    if (--pending_ == 0) {
      done_.notify_one();
    }
  }
}

WorkerPool& SharedWorkerPool() {
  static WorkerPool pool;
  return pool;
}

}  // namespace effecthost
