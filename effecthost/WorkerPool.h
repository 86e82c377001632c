// Threads kept from one iterate to the next: starting a thread costs as much as a band of a small frame.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace effecthost {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  // Runs job on the calling thread and on helpers more, and returns when every run has returned. Returns false,
  // running nothing, while another call holds the pool: concurrent iterates start threads of their own.
  bool TryRun(int helpers, const std::function<void()>& job);

 private:
  void Work(size_t index, uint64_t seen);

  std::mutex busy_;  // held for the whole of one TryRun
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
  const std::function<void()>* job_ = nullptr;
  uint64_t generation_ = 0;  // one per TryRun
  size_t wanted_ = 0;        // workers with an index below this run the current job
  size_t pending_ = 0;
  bool stopping_ = false;
};

// The one pool of the process.
WorkerPool& SharedWorkerPool();

}  // namespace effecthost
