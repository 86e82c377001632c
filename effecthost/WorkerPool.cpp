#include "WorkerPool.h"

#include <new>
#include <system_error>

#include "CpuCount.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace effecthost {

namespace {

// A spinning thread's hint to the processor, which lets the other thread of its core run.
inline void Pause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

// How long a caller whose share is done spins for its workers' last calls before it sleeps: about what a wake-up
// costs, and its own thread has nothing else to do.
constexpr std::chrono::microseconds kCallerLookOut{50};

using Clock = std::chrono::steady_clock;

// Spins until done() or until lookOut has gone since now or, later, since the time in *since; true when done()
// came.
template <class Done>
bool LookOut(std::chrono::microseconds lookOut, const std::atomic<Clock::rep>* since, Done done) {
  if (lookOut.count() <= 0) {
    return done();
  }
  const Clock::time_point start = Clock::now();
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (done()) {
        return true;
      }
      Pause();
    }
    const Clock::time_point last =
        since != nullptr ? std::max(start, Clock::time_point(Clock::duration(since->load(std::memory_order_relaxed))))
                         : start;
    if (Clock::now() >= last + lookOut) {
      return done();
    }
  }
}

}  // namespace

WorkerPool::WorkerPool(int threads, std::chrono::microseconds lookOut) noexcept : lookOut_(lookOut) {
  const int wanted = threads > 1 ? threads - 1 : 0;
  seats_.reset(new (std::nothrow) Seat[static_cast<size_t>(wanted)]);
  if (seats_ == nullptr) {
    return;
  }
  try {
    workers_.reserve(static_cast<size_t>(wanted));
  } catch (...) {
    return;
  }
  for (int i = 0; i < wanted; ++i) {
    // A process at its thread limit refuses a thread; the ones already started do the work.
    try {
      workers_.emplace_back(&WorkerPool::Work, this, std::ref(seats_[static_cast<size_t>(i)]));
    } catch (...) {
      break;
    }
  }
}

WorkerPool::~WorkerPool() {
  stopping_.store(true);
  for (size_t i = 0; i < workers_.size(); ++i) {
    Wake(seats_[i]);
  }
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

void WorkerPool::Finish(Posted& posted, bool ok) noexcept {
  if (!ok) {
    posted.threw.store(true);
  }
  // The caller may return as soon as running reaches 0: posted is not touched after.
  if (posted.running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    { const std::lock_guard<std::mutex> lock(doneMutex_); }
    done_.notify_all();
  }
}

void WorkerPool::Wake(Seat& seat) noexcept {
  { const std::lock_guard<std::mutex> lock(seat.mutex); }
  seat.wake.notify_one();
}

void WorkerPool::HandToIdle(Posted& posted, int* handed) noexcept {
  for (size_t i = 0; *handed < posted.wanted && i < workers_.size(); ++i) {
    Seat& seat = seats_[i];
    if (!seat.idle.load() || !seat.idle.exchange(false)) {
      continue;
    }
    posted.running.fetch_add(1, std::memory_order_relaxed);
    seat.job.store(&posted);
    ++*handed;
    // A worker looking out takes the job from its seat at once; one asleep is woken. Read after the job was
    // handed: a worker marks itself asleep before it last looks at its seat.
    if (seat.asleep.load()) {
      Wake(seat);
    }
  }
}

bool WorkerPool::RunPosted(Posted& posted) noexcept {
  if (lookOut_.count() > 0) {
    lastPost_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
  }
  int claimed = 0;
  HandToIdle(posted, &claimed);
  // Too few idle: workers join as they come free, until the caller has done its share.
  const bool isShort = claimed < posted.wanted;
  if (isShort) {
    const std::lock_guard<std::mutex> lock(shortMutex_);
    posted.joined = claimed;
    posted.next = short_;
    short_ = &posted;
    shortCount_.fetch_add(1);
    // A worker that sat down after the first look and before the count rose saw no job short of workers: it is
    // handed this one now. The count and the seats are written and read in one order (seq_cst): of a worker
    // sitting down and this caller, at least one sees the other.
    HandToIdle(posted, &posted.joined);
    if (posted.joined == posted.wanted) {
      shortCount_.fetch_sub(1);
    }
  }
  const bool ok = Call(posted);
  TakeBack(posted);
  if (isShort) {
    const std::lock_guard<std::mutex> lock(shortMutex_);
    for (Posted** link = &short_; *link != nullptr; link = &(*link)->next) {
      if (*link == &posted) {
        *link = posted.next;
        break;
      }
    }
    if (posted.joined < posted.wanted) {
      shortCount_.fetch_sub(1);
    }
  }
  // Workers that joined finish their last bands about when the caller does.
  const auto allBack = [&] { return posted.running.load(std::memory_order_acquire) == 0; };
  if (!LookOut(std::max(lookOut_, kCallerLookOut), nullptr, allBack)) {
    std::unique_lock<std::mutex> lock(doneMutex_);
    done_.wait(lock, allBack);
  }
  return ok && !posted.threw.load();
}

void WorkerPool::TakeBack(Posted& posted) noexcept {
  if (posted.wanted == 0) {
    return;  // handed to no worker
  }
  int taken = 0;
  for (size_t i = 0; i < workers_.size(); ++i) {
    Posted* handed = &posted;
    if (seats_[i].job.load(std::memory_order_relaxed) == &posted &&
        seats_[i].job.compare_exchange_strong(handed, TakenBack())) {
      ++taken;
    }
  }
  if (taken > 0) {
    posted.running.fetch_sub(taken, std::memory_order_relaxed);
  }
}

WorkerPool::Posted* WorkerPool::JoinShort() noexcept {
  if (shortCount_.load(std::memory_order_acquire) == 0) {
    return nullptr;
  }
  const std::lock_guard<std::mutex> lock(shortMutex_);
  for (Posted* job = short_; job != nullptr; job = job->next) {
    if (job->joined < job->wanted) {
      if (++job->joined == job->wanted) {
        shortCount_.fetch_sub(1);
      }
      job->running.fetch_add(1, std::memory_order_relaxed);
      return job;
    }
  }
  return nullptr;
}

WorkerPool::Posted* WorkerPool::Await(Seat& seat) noexcept {
  const auto handed = [&] { return seat.job.load() != nullptr || stopping_.load(); };
  if (!LookOut(lookOut_, &lastPost_, handed)) {
    std::unique_lock<std::mutex> lock(seat.mutex);
    seat.asleep.store(true);
    seat.wake.wait(lock, handed);
    seat.asleep.store(false);
  }
  return seat.job.exchange(nullptr);
}

void WorkerPool::Work(Seat& seat) noexcept {
  for (;;) {
    while (Posted* job = JoinShort()) {
      Finish(*job, Call(*job));
    }
    seat.idle.store(true);
    // A job posted short of workers while this one was on its way here is joined, unless a caller claimed the
    // seat meanwhile and is handing it a job.
    if (shortCount_.load() != 0 && seat.idle.exchange(false)) {
      continue;
    }
    Posted* job = Await(seat);
    if (job == TakenBack()) {
      continue;  // its caller finished without this worker, which sits down again
    }
    if (job == nullptr) {
      return;  // stopping
    }
    Finish(*job, Call(*job));
  }
}

std::shared_ptr<WorkerPool> SharedWorkerPool(std::chrono::microseconds lookOut) noexcept {
  // Held weakly here: the pool lives exactly as long as its holders.
  static std::mutex mutex;
  static std::weak_ptr<WorkerPool> shared;
  const std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<WorkerPool> pool = shared.lock();
  if (pool == nullptr) {
    try {
      pool = std::make_shared<WorkerPool>(UsableCpuCount(), lookOut);
      shared = pool;
    } catch (...) {
      return nullptr;
    }
  }
  return pool;
}

}  // namespace effecthost
