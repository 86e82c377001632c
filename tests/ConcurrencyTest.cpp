// Several render commands at once on one loaded module, one host per thread, each iterating on several threads:
// every output must be the same, byte for byte, as the same render made alone on one thread.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "HostCallbacks.h"
#include "ModuleFixture.h"
#include "WorkerPool.h"
#include "render/ParamIndices.h"

namespace {

using effecthost::Host;
using effecthost::PixelDepth;
using effecthost::World;

struct Job {
  std::string name;
  PixelDepth depth;
  bool high;
  double ax, ay, bx, by;  // layer pixels
  double slider;
  PF_RationalScale downsample;
  PF_LRect extent;  // right 0 means the whole world
};

constexpr A_long kWidth = 96;
constexpr A_long kHeight = 64;

const Job kJobs[] = {
    {"8-bit draft, across", PixelDepth::k8, false, 10, 32, 86, 32, 100, {1, 1}, {}},
    {"8-bit high, diagonal", PixelDepth::k8, true, 8, 8, 80, 56, 180, {1, 1}, {}},
    {"16-bit draft, down", PixelDepth::k16, false, 48, 4, 48, 60, 250, {1, 1}, {}},
    {"16-bit high, across", PixelDepth::k16, true, 10, 32, 86, 32, 100, {1, 1}, {}},
    {"8-bit high, half resolution", PixelDepth::k8, true, 20, 64, 172, 64, 120, {1, 2}, {}},
    {"16-bit high, part of the extent", PixelDepth::k16, true, 90, 60, 6, 10, 140, {1, 1}, {12, 6, 70, 50}},
    {"8-bit draft, slider 0 copies", PixelDepth::k8, false, 10, 32, 86, 32, 0, {1, 1}, {}},
    {"16-bit draft, points off the layer", PixelDepth::k16, false, -300, 20, 400, 40, 200, {1, 1}, {}},
    {"float high, diagonal", PixelDepth::kFloat, true, 8, 8, 80, 56, 180, {1, 1}, {}},
    {"float draft, part of the extent at half resolution",
     PixelDepth::kFloat,
     false,
     20,
     64,
     172,
     64,
     120,
     {1, 2},
     {12, 6, 70, 50}},
};

World SharedInput(PixelDepth depth) {
  World input(kWidth, kHeight, depth);
  effecthost::FillPositionRamp(input);
  return input;
}

// The whole render command as a host makes it, from set-up on.
PF_Err RenderJob(const Job& job, const World& input, int threads, World* output) {
  Host host(skarveltest::LoadedModule());
  host.SetThreads(threads);
  host.SetQuality(job.high);
  host.SetDownsample(job.downsample, job.downsample);
  host.SetPoint(PARAM_POINT_A, job.ax, job.ay);
  host.SetPoint(PARAM_POINT_B, job.bx, job.by);
  host.SetSlider(PARAM_AMOUNT, job.slider);
  *output = World(kWidth, kHeight, job.depth);
  if (job.extent.right != 0) {
    output->SetExtent(job.extent);
  }
  // The host never writes the input layer while effects read it; several renders share it.
  return host.Render(const_cast<World&>(input), *output);
}

TEST(ConcurrentRenders, MatchTheSameRendersMadeOneAtATime) {
  const World input8 = SharedInput(PixelDepth::k8);
  const World input16 = SharedInput(PixelDepth::k16);
  const World inputFloat = SharedInput(PixelDepth::kFloat);
  const auto inputOf = [&](const Job& job) -> const World& {
    return job.depth == PixelDepth::kFloat ? inputFloat : job.depth == PixelDepth::k16 ? input16 : input8;
  };
  constexpr size_t kJobCount = sizeof kJobs / sizeof kJobs[0];

  std::vector<World::Bytes> alone;
  for (const Job& job : kJobs) {
    World output(1, 1, false);
    ASSERT_EQ(RenderJob(job, inputOf(job), 1, &output), PF_Err_NONE) << job.name;
    alone.push_back(output.bytes());
  }

  // Two threads per job and a few rounds each, all let loose at once.
  constexpr int kThreadsPerJob = 2;
  constexpr int kRounds = 3;
  constexpr int kIterateThreads = 4;
  struct Result {
    size_t job;
    PF_Err err;
    World::Bytes bytes;
  };
  std::vector<std::vector<Result>> results(kJobCount * kThreadsPerJob);
  std::atomic<int> waiting{static_cast<int>(results.size())};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      const size_t first = t % kJobCount;
      waiting.fetch_sub(1);
      while (waiting.load() > 0) {
        std::this_thread::yield();
      }
      for (int round = 0; round < kRounds; ++round) {
        // Each thread walks the jobs from its own starting point, so different renders overlap every round.
        const size_t j = (first + static_cast<size_t>(round)) % kJobCount;
        World output(1, 1, false);
        const PF_Err err = RenderJob(kJobs[j], inputOf(kJobs[j]), kIterateThreads, &output);
        results[t].push_back(Result{j, err, output.bytes()});
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  int compared = 0;
  for (const auto& perThread : results) {
    for (const Result& result : perThread) {
      SCOPED_TRACE(kJobs[result.job].name);
      EXPECT_EQ(result.err, PF_Err_NONE);
      EXPECT_TRUE(result.bytes == alone[result.job]) << "differs from the same render made alone";
      ++compared;
    }
  }
  EXPECT_EQ(compared, static_cast<int>(kJobCount) * kThreadsPerJob * kRounds);
  EXPECT_EQ(input8.bytes(), SharedInput(PixelDepth::k8).bytes());
  EXPECT_EQ(input16.bytes(), SharedInput(PixelDepth::k16).bytes());
  EXPECT_EQ(inputFloat.bytes(), SharedInput(PixelDepth::kFloat).bytes());
  RecordProperty("renders_compared", compared);
  std::printf("concurrent renders compared with renders made alone: %d\n", compared);
}

// One host instance, set up once, rendering from several threads at once on its one pool, each thread with inputs
// of its own size: the points' defaults are fractions of each render's own input, so a render that saw another's
// input or in_data would place the opening elsewhere.
TEST(ConcurrentRenders, OneHostRendersSeveralFramesAtOnce) {
  struct Frame {
    A_long width, height;
    bool deep;
  };
  const Frame frames[] = {{96, 64, false}, {64, 96, false}, {120, 40, true}, {80, 80, true}};
  const auto setUp = [](Host& host) {
    host.SetQuality(true);
    host.SetSlider(PARAM_AMOUNT, 160);
  };
  std::vector<World::Bytes> alone;
  for (const Frame& f : frames) {
    Host host(skarveltest::LoadedModule());
    host.SetThreads(1);
    setUp(host);
    World input(f.width, f.height, f.deep);
    effecthost::FillPositionRamp(input);
    World output(f.width, f.height, f.deep);
    ASSERT_EQ(host.Render(input, output), PF_Err_NONE);
    alone.push_back(output.bytes());
  }

  effecthost::WorkerPool pool(4);
  Host shared(skarveltest::LoadedModule(), pool);
  shared.SetThreads(4);
  setUp(shared);
  ASSERT_EQ(shared.GlobalSetup(), PF_Err_NONE);
  ASSERT_EQ(shared.ParamsSetup(), PF_Err_NONE);
  constexpr size_t kFrames = sizeof frames / sizeof frames[0];
  constexpr int kRounds = 4;
  std::vector<std::vector<World::Bytes>> results(kFrames);
  std::vector<PF_Err> errors(kFrames, PF_Err_NONE);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kFrames; ++t) {
    threads.emplace_back([&, t] {
      const Frame& f = frames[t];
      World input(f.width, f.height, f.deep);
      effecthost::FillPositionRamp(input);
      for (int round = 0; round < kRounds; ++round) {
        World output(f.width, f.height, f.deep);
        const PF_Err err = shared.Render(input, output);
        if (err != PF_Err_NONE) {
          errors[t] = err;
        }
        results[t].push_back(output.bytes());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (size_t t = 0; t < kFrames; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(errors[t], PF_Err_NONE);
    for (const World::Bytes& bytes : results[t]) {
      EXPECT_TRUE(bytes == alone[t]) << "differs from the same render made alone";
    }
  }
  EXPECT_EQ(shared.counters.checkouts, shared.counters.checkins);
  EXPECT_EQ(shared.counters.checkouts.load() % static_cast<int>(kFrames * kRounds), 0)
      << "every render checks out as many parameters";
}

// The basic suite answers on any thread: here on iterate's workers, from a pixel function, as a module might. A
// host that watches its suites counts each of those calls as its own.
struct SuiteCalls {
  const SPBasicSuite* basic;
  std::atomic<int> failed{0};
};

PF_Err AcquireInPixel(void* refcon, A_long, A_long, PF_Pixel8*, PF_Pixel8*) {
  auto* calls = static_cast<SuiteCalls*>(refcon);
  const void* suite = nullptr;
  if (calls->basic->AcquireSuite(kPFIterate8Suite, 1, &suite) != 0 || suite != effecthost::Iterate8Suite() ||
      calls->basic->ReleaseSuite(kPFIterate8Suite, 1) != 0) {
    ++calls->failed;
  }
  return PF_Err_NONE;
}

TEST(ConcurrentRenders, SuitesAreAcquiredFromAnyThread) {
  constexpr A_long kSide = 48;
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "watched" : "plain");
    Host host(skarveltest::LoadedModule());
    host.SetThreads(4);
    if (watched) {
      ASSERT_TRUE(host.WatchSuites());
    }
    World input(kSide, kSide, false);
    World output(kSide, kSide, false);
    SuiteCalls calls{host.inData().pica_basicP};
    ASSERT_EQ(effecthost::Iterate8Suite()->iterate(&host.inData(), 0, kSide, &input.world(), nullptr, &calls,
                                                   AcquireInPixel, &output.world()),
              PF_Err_NONE);
    EXPECT_EQ(calls.failed.load(), 0);
    EXPECT_EQ(host.counters.suitesAcquired.load(), watched ? kSide * kSide : 0);
    EXPECT_EQ(host.counters.suitesReleased.load(), watched ? kSide * kSide : 0);
  }
}

}  // namespace
