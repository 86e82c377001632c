// The stand-in host: plays the host's side of every command for one effect instance of a loaded module.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CommandCall.h"
#include "Keyframes.h"
#include "RefusedCalls.h"
#include "Module.h"
#include "WorkerPool.h"
#include "World.h"
#include "host/InOutData.h"
#include "host/ParamDef.h"
#include "host/Suites.h"

namespace effecthost {

// Switches that make one host call fail; each failure returns its own code so a test can tell them apart.
struct Faults {
  PF_ParamIndex refuseAddParamAt = -1;  // the index the refused parameter would have had
  PF_Err addParamError = PF_Err_INTERNAL_STRUCT_DAMAGED;
  PF_ParamIndex failCheckoutOf = -1;
  PF_Err checkoutError = PF_Err_INVALID_INDEX;
  bool failCheckin = false;
  PF_Err checkinError = PF_Err_INVALID_CALLBACK;
  bool failCopy = false;
  PF_Err copyError = PF_Err_OUT_OF_MEMORY;
  bool failIterate = false;
  PF_Err iterateError = PF_Interrupt_CANCEL;
  int64_t failSampleAtCall = 0;  // the Nth sampler call since counters were reset, from 1; 0 never fails
  PF_Err sampleError = PF_Err_CANNOT_PARSE_KEYFRAME_TEXT;
  // The suite faults are served by a basic suite table of the host's own, which also counts its suites.
  std::string withheldSuite;  // a suite name AcquireSuite refuses
  std::string nullSuite;      // a suite name AcquireSuite "acquires" as a null pointer, reporting success
  bool nullBasicSuite = false;
};

// What the module asked of the host, added up over its commands; atomics because commands may run at once. Suites
// are counted only while the host watches them (WatchSuites, or a suite fault).
struct Counters {
  std::atomic<int> suitesAcquired{0};
  std::atomic<int> suitesReleased{0};
  std::atomic<int> checkouts{0};
  std::atomic<int> checkins{0};
  std::atomic<int> addParams{0};
  std::atomic<int> copies{0};
  std::atomic<int> iterates{0};
  std::atomic<int64_t> samples{0};
  std::atomic<int64_t> pixelCalls{0};
  std::atomic<A_long> progressReported{0};  // the last progress value iterate reported
  A_long progressBase = 0;
  A_long progressFinal = 0;
  PF_LRect iterateArea{};

  void Reset();
};

// Adds the counts of a call made outside any command to its host's counters, as that call ends.
void AddStandingCounts(CommandCall& call);

// Threads lent by the program that holds the host (an OpenFX host's multithread suite), which iterate runs its bands
// on instead of the pool: run calls job(jobContext) on up to most threads and returns when every call has returned.
struct ThreadRunner {
  enum Result { kRan, kRefused, kThrew };  // kRefused: no call started, and iterate falls back on the pool
  Result (*run)(void* context, int most, void (*job)(void* jobContext), void* jobContext) noexcept = nullptr;
  void* context = nullptr;
  int threads = 0;  // the most it runs at once
};

struct PointValue {
  Track x;  // layer pixels at full resolution
  Track y;
};

class Host {
 public:
  // Renders on a pool of its own, started by the first render that asks for more than one thread and sized then.
  explicit Host(const Module& module);
  // Renders on its owner's pool, which must outlive it, with as many threads as the pool has until told otherwise.
  Host(const Module& module, WorkerPool& pool);
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  ~Host();

  // Sends one command as a host would; input and output may be null for commands that take no worlds. Each command
  // has in_data of its own, copied from inData(), so renders may run at once from several threads.
  PF_Err Command(PF_Cmd cmd, World* input = nullptr, World* output = nullptr) noexcept;
  PF_Err About() { return Command(PF_Cmd_ABOUT); }
  PF_Err GlobalSetup() { return Command(PF_Cmd_GLOBAL_SETUP); }
  PF_Err ParamsSetup();
  // Sets the effect up on first use, then renders input into output at the current time and settings. Several
  // threads may render through one host at once while nobody changes its settings. rowsDone, when given, hears of
  // each band of output rows an iterate of this render completes.
  PF_Err Render(World& input, World& output, const RowsDone* rowsDone = nullptr) noexcept;

  // Settings of the next commands.
  void SetQuality(bool high) { standing_.inData.quality = high ? PF_Quality_HI : PF_Quality_LO; }
  void SetDownsample(PF_RationalScale x, PF_RationalScale y);
  void SetPixelAspect(PF_RationalScale aspect) { standing_.inData.pixel_aspect_ratio = aspect; }
  // A straight input's samples average each channel on its own, as renders before colour was weighted by alpha
  // did, rather than colour weighted by alpha (the default). Premultiplied worlds always average each channel.
  void SetChannelAverage(bool channels) { channelAverage_ = channels; }
  bool channelAverage() const { return channelAverage_; }
  void SetTime(A_long time, A_long step, A_u_long scale);
  void SetThreads(int threads) { threads_ = threads < 1 ? 1 : threads; }
  int threads() const { return threads_; }
  // The pool renders run on; null for one thread, or when memory for a pool could not be had: the caller works alone.
  WorkerPool* pool();
  // Iterate runs on runner's threads when set (it must outlive the renders), on the pool when it refuses.
  void SetRunner(const ThreadRunner* runner) { runner_ = runner; }
  const ThreadRunner* runner() const { return runner_; }
  // The layer's full-resolution size, which point defaults are percentages of; by default the input's size
  // scaled up by the downsample factors.
  void SetLayerSize(double width, double height);

  void SetPoint(PF_ParamIndex index, double x, double y) { SetPoint(index, PointValue{Track(x), Track(y)}); }
  void SetPoint(PF_ParamIndex index, PointValue value);
  void SetSlider(PF_ParamIndex index, double value) { SetSlider(index, Track(value)); }
  void SetSlider(PF_ParamIndex index, Track value);

  // What every command's in_data starts from; its effect reference is the host's own, outside any command.
  PF_InData& inData() { return standing_.inData; }
  PF_OutData& outData() { return outData_; }
  const std::vector<PF_ParamDef>& definitions() const { return definitions_; }
  bool setUp() const { return setUp_.load(std::memory_order_acquire); }

  // Test machinery: read by the callbacks only where a fault can strike, never per pixel.
  Faults faults;
  Counters counters;
  // Counts suites acquired and released through a basic suite table of this host's own; false when every such
  // table is taken.
  bool WatchSuites();
  // The slots the module called that it has no business calling, under an effect reference of this host.
  RefusedCalls& refusedCalls() { return refused_; }
  const RefusedCalls& refusedCalls() const { return refused_; }

 private:
  Host(const Module& module, int threads);
  friend struct HostCallbacks;
  friend void AddStandingCounts(CommandCall& call);

  struct ParamValue {
    PointValue point;
    Track slider;
    bool set = false;
  };

  PF_Err CheckoutParam(const CommandCall& call, PF_ParamIndex index, A_long time, PF_ParamDef* param) const;
  ParamValue& ValueOf(PF_ParamIndex index);
  PF_Err Send(PF_Cmd cmd, World* input, World* output, bool frame, const RowsDone* rowsDone = nullptr) noexcept;
  const SPBasicSuite* BasicSuiteForCommand();
  void AddCounts(const CallCounts& counts);

  const Module& module_;
  CommandCall standing_;
  PF_OutData outData_{};
  std::mutex outMutex_;          // around commands' copies of outData_
  std::mutex lastIterateMutex_;  // around the counters' members of the last iterate
  PF_UtilCallbacks utils_{};
  std::vector<PF_ParamDef> definitions_;  // as add_param received them, index 1 first
  std::vector<ParamValue> values_;
  double layerWidth_ = 0.0;
  double layerHeight_ = 0.0;
  int threads_;
  bool channelAverage_ = false;
  std::atomic<bool> setUp_{false};
  std::mutex setupMutex_;  // around the set-up of the first render
  RefusedCalls refused_;
  int suiteTable_ = -1;  // the basic suite table of the host's own, once it has one
  std::atomic<WorkerPool*> pool_{nullptr};
  const ThreadRunner* runner_ = nullptr;
  std::mutex poolMutex_;  // around starting the owned pool
  std::unique_ptr<WorkerPool> ownedPool_;
};

// The host behind an effect reference it gave the module, or null.
inline Host* HostOf(PF_ProgPtr effectRef) noexcept {
  const CommandCall* call = CallOf(effectRef);
  return call != nullptr ? call->host : nullptr;
}

// The host's refused calls together with those that carry no effect reference: what a program with one host checks.
bool AnyRefusedCall(const Host& host);
std::string RefusedCallsText(const Host& host);

// A value as the effect checks it out: the host rounds what it stores to 16.16, saturating rather than wrapping.
// Points reach the effect in world pixels, layer pixels times the downsample factor.
PF_Fixed ToFixed(double value);

// The CPUs the process may run on (UsableCpuCount), at least one.
int DefaultThreadCount();

}  // namespace effecthost
