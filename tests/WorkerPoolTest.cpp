// The pool that a host, the tool and the filter own: every row once whatever the threads, runs posted at once
// sharing the workers, and a throwing job stopped at the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "CpuCount.h"
#include "WorkerPool.h"

namespace {

using effecthost::WorkerPool;
using std::chrono::microseconds;

TEST(WorkerPool, EveryRowOnceOnAnyNumberOfThreads) {
  struct Row {
    int poolThreads;
    int most;
    int64_t begin, end;
    microseconds lookOut;
  };
  const Row rows[] = {
      {1, 8, 0, 100, microseconds(0)},     // no workers: the caller alone
      {4, 4, 0, 1000, microseconds(0)},    // caller and three workers
      {4, 16, 5, 7, microseconds(0)},      // more asked than rows and than the pool has
      {3, 2, -50, 50, microseconds(0)},    // fewer asked than the pool has
      {4, 4, 10, 10, microseconds(0)},     // nothing to do
      {4, 4, 0, 1000, microseconds(100)},  // workers looking out for the next job
      {1, 8, 0, 100, microseconds(100)},   // looking out with no workers
  };
  for (const Row& row : rows) {
    WorkerPool pool(row.poolThreads, row.lookOut);
    // Fewer when the system grants fewer threads (the thread-limit runs): the caller alone at least.
    EXPECT_GE(pool.threads(), 1);
    EXPECT_LE(pool.threads(), row.poolThreads);
    std::vector<std::atomic<int>> visits(static_cast<size_t>(row.end - row.begin + 1));
    EXPECT_TRUE(pool.ForEachBand(row.begin, row.end, row.most, [&](int64_t top, int64_t bottom) {
      for (int64_t y = top; y < bottom; ++y) {
        ++visits[static_cast<size_t>(y - row.begin)];
      }
    }));
    for (int64_t y = row.begin; y < row.end; ++y) {
      EXPECT_EQ(visits[static_cast<size_t>(y - row.begin)], 1) << row.poolThreads << " threads, row " << y;
    }
  }
}

// Bands follow one another from begin to end, each a share of what is left and at least the minimum, the last cut
// at end.
TEST(WorkerPool, BandsCoverTheRowsOnceWithTheirMinimum) {
  struct Row {
    int64_t begin, end, divisor, minRows;
  };
  const Row rows[] = {
      {0, 256, 96, 8},    // a narrow window's rows on twelve threads
      {0, 10, 8, 4},      // the minimum larger than the shares: the last band is what is left
      {5, 6, 8, 8},       // one row
      {0, 2160, 120, 1},  // a frame's rows, one row at least
  };
  for (const Row& row : rows) {
    std::atomic<int64_t> next{row.begin};
    int64_t expected = row.begin;
    int64_t top = 0;
    int64_t bottom = 0;
    while (effecthost::TakeBand(next, row.end, row.divisor, &top, &bottom, row.minRows)) {
      EXPECT_EQ(top, expected);
      EXPECT_GT(bottom, top);
      EXPECT_LE(bottom, row.end);
      EXPECT_GE(bottom - top, std::min(row.minRows, row.end - top));
      EXPECT_GE(bottom - top, (row.end - top) / row.divisor);
      expected = bottom;
    }
    EXPECT_EQ(expected, row.end) << row.begin << ".." << row.end;
  }
}

// A run of four on a pool of four holds each call until all four have started: only workers running at once pass.
// Half the rounds post it to a new pool, while its workers are still sitting down for the first time; the other half
// after runs too short for the workers woken for them, which their callers took back, so that every worker must
// have sat down again.
TEST(WorkerPool, WorkersJoinTheCallersRun) {
  for (int round = 0; round < 200; ++round) {
    WorkerPool pool(4);
    ASSERT_EQ(pool.threads(), 4);
    if (round % 2 == 1) {
      for (int i = 0; i < 20; ++i) {
        auto nothing = [] {};
        EXPECT_TRUE(pool.Run(4, nothing));
      }
    }
    std::atomic<int> started{0};
    auto job = [&] {
      ++started;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (started.load() < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
    };
    EXPECT_TRUE(pool.Run(4, job));
    ASSERT_EQ(started.load(), 4) << "round " << round;
  }
}

void RunsShareTheWorkers(microseconds lookOut) {
  WorkerPool pool(5, lookOut);
  ASSERT_EQ(pool.threads(), 5);
  constexpr int kRounds = 200;
  std::atomic<int> calls[2] = {{0}, {0}};
  std::vector<std::thread> callers;
  for (int c = 0; c < 2; ++c) {
    callers.emplace_back([&, c] {
      for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> started{0};
        auto job = [&] {
          ++started;
          ++calls[c];
        };
        EXPECT_TRUE(pool.Run(5, job));
        EXPECT_GE(started.load(), 1);
        EXPECT_LE(started.load(), 5);
      }
    });
  }
  for (std::thread& caller : callers) {
    caller.join();
  }
  EXPECT_GE(calls[0].load(), kRounds);
  EXPECT_GE(calls[1].load(), kRounds);
}

// Two callers posting at once, each asking for the whole pool: each run ends with its caller's call at least and
// no more than it asked, and neither waits for the other, whether workers sleep or look out between jobs.
TEST(WorkerPool, RunsPostedAtOnceShareTheWorkers) {
  for (const microseconds lookOut : {microseconds(0), microseconds(100)}) {
    RunsShareTheWorkers(lookOut);
  }
}

// A run posted while another holds every worker is joined by them as that one lets them go.
TEST(WorkerPool, WorkersComingFreeJoinARunShortOfThem) {
  for (const microseconds lookOut : {microseconds(0), microseconds(100)}) {
    WorkerPool pool(4, lookOut);
    ASSERT_EQ(pool.threads(), 4);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::atomic<int> firstStarted{0};
    std::atomic<bool> release{false};
    auto first = [&] {
      ++firstStarted;
      while (!release.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
    };
    std::thread holder([&] { EXPECT_TRUE(pool.Run(4, first)); });
    while (firstStarted.load() < 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    if (firstStarted.load() != 4) {
      release.store(true);
      holder.join();
      ADD_FAILURE() << "the first run did not hold every worker";
      continue;
    }
    std::atomic<int> secondStarted{0};
    auto second = [&] {
      // The caller's own call lets the workers go and waits for one of them.
      if (secondStarted.fetch_add(1) == 0) {
        release.store(true);
        while (secondStarted.load() < 2 && std::chrono::steady_clock::now() < deadline) {
          std::this_thread::yield();
        }
      }
    };
    EXPECT_TRUE(pool.Run(4, second));
    holder.join();
    EXPECT_GE(secondStarted.load(), 2) << "look-out " << lookOut.count() << " us";
    EXPECT_LE(secondStarted.load(), 4);
  }
}

TEST(WorkerPool, ThrowingJobIsReportedAndThePoolGoesOn) {
  WorkerPool pool(3);
  auto throwing = [] { throw std::runtime_error("job"); };
  EXPECT_FALSE(pool.Run(3, throwing));
  std::atomic<int> calls{0};
  auto counting = [&] { ++calls; };
  EXPECT_TRUE(pool.Run(1, counting));
  EXPECT_EQ(calls.load(), 1) << "a run of one is the caller alone";
}

int ThreadsOfProcess() {
  int threads = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ++threads;
  }
  return threads;
}

// A joined thread can stay listed for a moment after its join returns: wait until the count reads as expected.
int ThreadsOfProcessOnceSettled(int expected) {
  int threads = ThreadsOfProcess();
  for (int tries = 0; threads != expected && tries < 200; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    threads = ThreadsOfProcess();
  }
  return threads;
}

TEST(WorkerPool, SharedPoolLivesWhileHeldAndIsJoinedAfterTheLast) {
  // ThreadSanitizer starts a thread of its own with the program's first: that one is not the pool's.
  std::thread([] {}).join();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int before = ThreadsOfProcess();
  std::shared_ptr<WorkerPool> first = effecthost::SharedWorkerPool();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->threads(), effecthost::UsableCpuCount());
  EXPECT_EQ(ThreadsOfProcess(), before + first->threads() - 1);
  std::shared_ptr<WorkerPool> second = effecthost::SharedWorkerPool();
  EXPECT_EQ(second.get(), first.get()) << "a second holder shares the pool";
  EXPECT_EQ(ThreadsOfProcess(), before + first->threads() - 1);
  first.reset();
  std::atomic<int> calls{0};
  auto counting = [&] { ++calls; };
  EXPECT_TRUE(second->Run(1, counting)) << "the pool outlives its first holder";
  second.reset();
  EXPECT_EQ(ThreadsOfProcessOnceSettled(before), before) << "the last holder's going joins the workers";
}

}  // namespace
