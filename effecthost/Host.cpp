/*
 * Plays the host's side of the effect interface for one module. Settings gather in a standing
 * in_data; Send copies it for each command, points the copy's effect reference at a CommandCall on
 * the stack and calls the module's entry. Callbacks find their way back through that reference,
 * read the shared definitions and values, and count in the record, which Send adds to the host's
 * counters at the end. Renders may overlap, so definitions, values and settings must not change
 * while one runs.
 */
#include "Host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "CpuCount.h"
#include "HostCallbacks.h"
#include "HostTables.h"

namespace effecthost {

// Converts to 16.16 fixed point, rounding to nearest: 1.5 becomes 98304. Values out of range stop
// at the type's limits. The first test is negated so that NaN, which fails every comparison, gives
// the minimum instead of reaching the cast.
PF_Fixed ToFixed(double value) {
  const double scaled = std::round(value * 65536.0);
  if (!(scaled > -2147483648.0)) {
    return std::numeric_limits<PF_Fixed>::min();
  }
  if (scaled >= 2147483647.0) {
    return std::numeric_limits<PF_Fixed>::max();
  }
  return static_cast<PF_Fixed>(scaled);
}

namespace {

// Divides as doubles, so 1/2 is 0.5 and not 0.
double Ratio(PF_RationalScale r) { return static_cast<double>(r.num) / static_cast<double>(r.den); }

}  // namespace

// The fields are cleared one after another, not in one step, so call this between commands: one
// ending meanwhile could leave part of its counts behind.
void Counters::Reset() {
  suitesAcquired = 0;
  suitesReleased = 0;
  checkouts = 0;
  checkins = 0;
  addParams = 0;
  copies = 0;
  iterates = 0;
  samples = 0;
  pixelCalls = 0;
  progressReported = 0;
  progressBase = 0;
  progressFinal = 0;
  iterateArea = PF_LRect{};
}

int DefaultThreadCount() { return UsableCpuCount(); }

Host::Host(const Module& module) : Host(module, DefaultThreadCount()) {}

// The pool's count rather than the CPUs' again, whose count reads the process's cgroup files: no more can run.
Host::Host(const Module& module, WorkerPool& pool) : Host(module, pool.threads()) { pool_ = &pool; }

// The pool is made on first need, so a host that never iterates starts no threads. Null means the
// caller has no pool to use: either the host has a single thread and was given no pool, or the
// allocation failed, in which case the next call tries again.
WorkerPool* Host::pool() {
  WorkerPool* pool = pool_.load(std::memory_order_acquire);
  if (pool != nullptr || threads_ == 1) {
    return pool;
  }
  // Several threads may have seen null above; the check under the lock lets only the first create
  // the pool.
  const std::lock_guard<std::mutex> lock(poolMutex_);
  if (ownedPool_ == nullptr) {
    ownedPool_.reset(new (std::nothrow) WorkerPool(threads_));
    pool_.store(ownedPool_.get(), std::memory_order_release);
  }
  return ownedPool_.get();
}

// in_data keeps the addresses of utils_ and standing_, so the host must stay where it was built.
// num_params starts at 1 for the input layer alone.
Host::Host(const Module& module, int threads) : module_(module), threads_(threads) {
  FillUtilCallbacks(&utils_);
  standing_.host = this;
  standing_.standing = true;
  PF_InData& in = standing_.inData;
  FillInteractCallbacks(&in.inter);
  in.utils = &utils_;
  in.effect_ref = reinterpret_cast<PF_ProgPtr>(&standing_);
  in.quality = PF_Quality_HI;
  in.version = PF_SpecVersion{13, 28};
  in.num_params = 1;
  SetTime(0, 1, 24);
  in.field = PF_Field_FRAME;
  in.shutter_angle = 0;
  in.pre_effect_source_origin_x = 0;
  in.pre_effect_source_origin_y = 0;
  in.downsample_x = PF_RationalScale{1, 1};
  in.downsample_y = PF_RationalScale{1, 1};
  in.pixel_aspect_ratio = PF_RationalScale{1, 1};
  in.pica_basicP = BasicSuite();
}

// Unbinds the slot so that no suite table leads to a host that is gone.
Host::~Host() {
  ReleaseBasicSuiteTable(suiteTable_);
  standing_.tag = 0;
}

// Keeps the slot it has, so calling it again is harmless; the slot is held until the host is
// destroyed. False means every slot was taken, and the plain table stays in use.
bool Host::WatchSuites() {
  if (suiteTable_ < 0) {
    suiteTable_ = ClaimBasicSuiteTable(this);
    if (suiteTable_ >= 0) {
      standing_.inData.pica_basicP = BasicSuiteTable(suiteTable_);
    }
  }
  return suiteTable_ >= 0;
}

// Send calls this under outMutex_, so commands starting together can't claim two slots. Suite
// faults take effect only through a watched table, hence the claim as soon as one is set. A null
// basic suite overrides everything else.
const SPBasicSuite* Host::BasicSuiteForCommand() {
  if (faults.nullBasicSuite) {
    return nullptr;
  }
  if (suiteTable_ < 0 && (!faults.withheldSuite.empty() || !faults.nullSuite.empty())) {
    WatchSuites();
  }
  return suiteTable_ >= 0 ? BasicSuiteTable(suiteTable_) : BasicSuite();
}

// Sums can be relaxed, since no other data is read on the strength of them. Suite calls are
// missing here because the watched tables count them directly.
void Host::AddCounts(const CallCounts& counts) {
  counters.checkouts.fetch_add(counts.checkouts, std::memory_order_relaxed);
  counters.checkins.fetch_add(counts.checkins, std::memory_order_relaxed);
  counters.addParams.fetch_add(counts.addParams, std::memory_order_relaxed);
  counters.copies.fetch_add(counts.copies, std::memory_order_relaxed);
  counters.iterates.fetch_add(counts.iterates, std::memory_order_relaxed);
  // The last iterate's values belong together, so they are written under one lock. A command that
  // never iterated must leave them alone, or its zeros would replace an earlier command's values.
  if (counts.iterated) {
    const std::lock_guard<std::mutex> lock(lastIterateMutex_);
    counters.progressBase = counts.progressBase;
    counters.progressFinal = counts.progressFinal;
    counters.progressReported = counts.progressReported;
    counters.iterateArea = counts.iterateArea;
  }
}

// The standing record has no command end at which to be added. Clearing it afterwards keeps the
// same calls from being added again next time.
void AddStandingCounts(CommandCall& call) {
  if (call.standing) {
    call.host->AddCounts(call.counts);
    call.counts = CallCounts{};
  }
}

// Refusals recorded without a host are included, so they show up for whichever host is asked.
bool AnyRefusedCall(const Host& host) { return host.refusedCalls().Any() || UnattributedRefusedCalls().Any(); }

std::string RefusedCallsText(const Host& host) {
  const std::string own = host.refusedCalls().Text();
  const std::string other = UnattributedRefusedCalls().Text();
  return own.empty() || other.empty() ? own + other : own + ", " + other;
}

// Neither part of a scale may be zero: CheckoutParam divides by the ratio to find the layer's
// size.
void Host::SetDownsample(PF_RationalScale x, PF_RationalScale y) {
  standing_.inData.downsample_x = x;
  standing_.inData.downsample_y = y;
}

// total_time only grows: time 10 with step 1 makes it 11, and going back to time 3 leaves it at
// 11.
void Host::SetTime(A_long time, A_long step, A_u_long scale) {
  PF_InData& in = standing_.inData;
  in.current_time = time;
  in.time_step = step;
  in.local_time_step = step;
  in.time_scale = scale;
  // The layer lasts at least to the end of the frame being rendered.
  in.total_time = std::max(in.total_time, time + step);
}

// A width of zero or less makes CheckoutParam derive both dimensions from the input world.
void Host::SetLayerSize(double width, double height) {
  layerWidth_ = width;
  layerHeight_ = height;
}

// Slots are numbered like the parameters, so slot 0, the input layer's, stays unused. The index
// must not be negative, and growing the vector invalidates references returned earlier.
Host::ParamValue& Host::ValueOf(PF_ParamIndex index) {
  if (values_.size() <= static_cast<size_t>(index)) {
    values_.resize(static_cast<size_t>(index) + 1);
  }
  return values_[static_cast<size_t>(index)];
}

// The set flag, not the value, decides whether a checkout uses the track or the definition's
// default, so a point set to 0 still counts.
void Host::SetPoint(PF_ParamIndex index, PointValue value) {
  ParamValue& slot = ValueOf(index);
  slot.point = std::move(value);
  slot.set = true;
}

void Host::SetSlider(PF_ParamIndex index, Track value) {
  ParamValue& slot = ValueOf(index);
  slot.slider = std::move(value);
  slot.set = true;
}

PF_Err Host::Command(PF_Cmd cmd, World* input, World* output) noexcept { return Send(cmd, input, output, false); }

// Runs one command from start to end on the caller's thread. frame is true for renders: they get
// the output's size in in_data and work on a private copy of out_data.
PF_Err Host::Send(PF_Cmd cmd, World* input, World* output, bool frame, const RowsDone* rowsDone) noexcept {
  CommandCall call;
  call.host = this;
  call.input = input;
  call.output = output != nullptr ? &output->world() : nullptr;
  call.rowsDone = rowsDone;
  call.inData = standing_.inData;
  call.inData.effect_ref = reinterpret_cast<PF_ProgPtr>(&call);
  call.inData.num_params = static_cast<A_long>(definitions_.size()) + 1;
  if (frame && output != nullptr) {
    call.inData.width = output->width();
    call.inData.height = output->height();
    call.inData.extent_hint = output->world().extent_hint;
  }

  // Entry 0 is the input layer; the others carry the definitions as the host holds them. Held here for the effect's
  // few parameters, so that a command allocates nothing.
  constexpr size_t kHeld = 8;
  // One more than the definitions, for the input layer: up to seven parameters fit the held
  // arrays.
  const size_t count = definitions_.size() + 1;
  PF_ParamDef heldParams[kHeld];
  PF_ParamDef* heldPointers[kHeld];
  std::unique_ptr<PF_ParamDef[]> moreParams;
  std::unique_ptr<PF_ParamDef*[]> morePointers;
  PF_ParamDef* params = heldParams;
  PF_ParamDef** pointers = heldPointers;
  if (count > kHeld) {
    moreParams.reset(new (std::nothrow) PF_ParamDef[count]);
    morePointers.reset(new (std::nothrow) PF_ParamDef*[count]);
    if (moreParams == nullptr || morePointers == nullptr) {
      return PF_Err_OUT_OF_MEMORY;
    }
    params = moreParams.get();
    pointers = morePointers.get();
  }
  // Also leaves entry 0 as an empty layer when the command has no input.
  std::memset(static_cast<void*>(params), 0, sizeof(PF_ParamDef) * count);
  params[0].param_type = PF_Param_LAYER;
  if (input != nullptr) {
    // Copies the world's description, not its pixels, so the flag added below does not reach the
    // caller's world.
    params[0].u.ld = input->world();
    if (channelAverage_) {
      params[0].u.ld.world_flags |= kWorldFlagChannelAverage;
    }
  }
  // The module gets copies, so what it writes into an entry does not change the host's
  // definitions. The pointers are good only until the command returns.
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      params[i] = definitions_[i - 1];
    }
    pointers[i] = &params[i];
  }

  // Renders that may run at once each write a copy of out_data; the other commands come one at a time and write
  // the host's own, as a host hands it over.
  PF_OutData copy;
  PF_OutData* out = frame ? &copy : &outData_;
  {
    // Held only to choose the suite table and take the snapshot. Keeping it through the module's
    // call would make renders wait for each other.
    const std::lock_guard<std::mutex> lock(outMutex_);
    call.inData.pica_basicP = BasicSuiteForCommand();
    if (frame) {
      copy = outData_;
    }
  }
  const PF_Err err =
      module_.mainEntry()(cmd, &call.inData, out, pointers, output != nullptr ? &output->world() : nullptr, nullptr);
  // The copy goes back whole, so of several overlapping renders the last to finish decides what
  // outData_ holds.
  if (frame) {
    const std::lock_guard<std::mutex> lock(outMutex_);
    outData_ = copy;
  }
  AddCounts(call.counts);
  call.tag = 0;
  return err;
}

// Clears the definitions first, or a second setup would append every parameter again. setUp_ is
// stored last with release order, so a render that reads true also sees the finished definitions.
PF_Err Host::ParamsSetup() {
  definitions_.clear();
  const PF_Err err = Command(PF_Cmd_PARAMS_SETUP);
  setUp_.store(err == PF_Err_NONE, std::memory_order_release);
  return err;
}

// Sets the module up on the first render if nobody has done so. A failed setup is returned and
// leaves setUp_ false, so the next render tries again.
PF_Err Host::Render(World& input, World& output, const RowsDone* rowsDone) noexcept {
  if (!setUp_.load(std::memory_order_acquire)) {
    const std::lock_guard<std::mutex> lock(setupMutex_);
    // Another render may have finished the setup while this one waited for the lock.
    if (!setUp_.load(std::memory_order_acquire)) {
      PF_Err err = GlobalSetup();
      if (err == PF_Err_NONE) {
        err = ParamsSetup();
      }
      if (err != PF_Err_NONE) {
        return err;
      }
    }
  }
  return Send(PF_Cmd_RENDER, &input, &output, true, rowsDone);
}

// Fills param with the definition plus its value at the given time. Index 0, the input layer, is
// refused. Types other than points and fixed sliders come back just as they were defined.
PF_Err Host::CheckoutParam(const CommandCall& call, PF_ParamIndex index, A_long time, PF_ParamDef* param) const {
  if (index < 1 || static_cast<size_t>(index) > definitions_.size()) {
    return PF_Err_INVALID_INDEX;
  }
  *param = definitions_[static_cast<size_t>(index) - 1];
  // Values are stored at the index itself, definitions one lower: parameter 3 uses values_[3] and
  // definitions_[2]. The values may be the shorter list, as it grows only when one is set.
  const ParamValue* value =
      static_cast<size_t>(index) < values_.size() ? &values_[static_cast<size_t>(index)] : nullptr;
  const bool isSet = value != nullptr && value->set;

  if (param->param_type == PF_Param_POINT) {
    // The layer's full-resolution size, from the input world when the caller gave none.
    double layerW = layerWidth_;
    double layerH = layerHeight_;
    // The input is already downsampled, so dividing restores full size: 960 pixels at 1/2 is a
    // layer 1920 wide.
    if (layerW <= 0.0 && call.input != nullptr) {
      layerW = call.input->width() / Ratio(call.inData.downsample_x);
      layerH = call.input->height() / Ratio(call.inData.downsample_y);
    }
    // Defaults are fixed-point percentages of the layer: 3276800 is 50 percent, or 960 on a width
    // of 1920. At a downsample of 1/2 the effect then receives 480.
    double x = param->u.td.x_dephault / 65536.0 / 100.0 * layerW;
    double y = param->u.td.y_dephault / 65536.0 / 100.0 * layerH;
    if (isSet) {
      x = value->point.x.At(time);
      y = value->point.y.At(time);
    }
    // Points reach the effect in world pixels: layer pixels times the downsample factor.
    param->u.td.x_value = ToFixed(x * Ratio(call.inData.downsample_x));
    param->u.td.y_value = ToFixed(y * Ratio(call.inData.downsample_y));
  } else if (param->param_type == PF_Param_FIX_SLIDER) {
    // The default is already fixed point; only the track's value needs converting.
    param->u.fd.value = isSet ? ToFixed(value->slider.At(time)) : param->u.fd.dephault;
  }
  return PF_Err_NONE;
}

// The time is taken in the host's own units, as step and scale are ignored. A checkout that fails,
// by fault or by index, is not counted, so checkouts matches those that owe a checkin.
PF_Err HostCallbacks::CheckoutParam(PF_ProgPtr effectRef, PF_ParamIndex index, A_long time, A_long /*step*/,
                                    A_u_long /*scale*/, PF_ParamDef* param) noexcept {
  CommandCall* call = CallOf(effectRef);
  if (call == nullptr || param == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const Host& host = *call->host;
  if (host.faults.failCheckoutOf == index) {
    return host.faults.checkoutError;
  }
  const PF_Err err = host.CheckoutParam(*call, index, time, param);
  if (err == PF_Err_NONE) {
    ++call->counts.checkouts;
    AddStandingCounts(*call);
  }
  return err;
}

// Counted before the fault is considered, so a checkin told to fail still balances its checkout.
PF_Err HostCallbacks::CheckinParam(PF_ProgPtr effectRef, PF_ParamDef* param) noexcept {
  CommandCall* call = CallOf(effectRef);
  if (call == nullptr || param == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  ++call->counts.checkins;
  AddStandingCounts(*call);
  const Faults& faults = call->host->faults;
  return faults.failCheckin ? faults.checkinError : PF_Err_NONE;
}

// Parameters can only be appended, and their order of arrival sets their numbers: after two
// definitions the next is 3. That number is what refuseAddParamAt is compared with, and a refused
// parameter is not stored.
PF_Err HostCallbacks::AddParam(PF_ProgPtr effectRef, PF_ParamIndex index, PF_ParamDefPtr def) noexcept {
  CommandCall* call = CallOf(effectRef);
  if (call == nullptr || def == nullptr || index != PF_ParamIndex_APPEND) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  Host& host = *call->host;
  const auto newIndex = static_cast<PF_ParamIndex>(host.definitions_.size()) + 1;
  if (host.faults.refuseAddParamAt == newIndex) {
    return host.faults.addParamError;
  }
  // An exception must not leave a noexcept callback, where it would end the process, so it becomes
  // an error code.
  try {
    host.definitions_.push_back(*def);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  }
  ++call->counts.addParams;
  AddStandingCounts(*call);
  return PF_Err_NONE;
}

// The rectangles are ignored: the area copied starts at the top left corner and spans the smaller
// width and height of the two worlds.
PF_Err HostCallbacks::Copy(PF_ProgPtr effectRef, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* /*srcRect*/,
                           PF_Rect* /*dstRect*/) noexcept {
  CommandCall* call = CallOf(effectRef);
  if (call == nullptr || src == nullptr || dst == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const Faults& faults = call->host->faults;
  if (faults.failCopy) {
    return faults.copyError;
  }
  // Rows are copied as raw bytes with no conversion, so both worlds must have the same depth.
  constexpr PF_WorldFlags kDepthFlags = PF_WorldFlag_DEEP | SKARVEL_WorldFlag_FLOAT;
  if ((src->world_flags & kDepthFlags) != (dst->world_flags & kDepthFlags)) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  ++call->counts.copies;
  AddStandingCounts(*call);
  // Bytes for four channels of 4, 2 or 1 bytes each. The float flag is tested first, so it wins if
  // both flags are set.
  const size_t pixelSize = (dst->world_flags & SKARVEL_WorldFlag_FLOAT) != 0 ? 16
                           : (dst->world_flags & PF_WorldFlag_DEEP) != 0     ? 8
                                                                             : 4;
  const A_long width = std::min(src->width, dst->width);
  const A_long height = std::min(src->height, dst->height);
  // Goes row by row because the worlds may have different rowbytes. Only pixels are copied, not
  // the padding: 100 pixels of 16-bit channels take 800 bytes of each row.
  for (A_long y = 0; y < height; ++y) {
    std::memcpy(reinterpret_cast<char*>(dst->data) + static_cast<ptrdiff_t>(y) * dst->rowbytes,
                reinterpret_cast<const char*>(src->data) + static_cast<ptrdiff_t>(y) * src->rowbytes,
                static_cast<size_t>(width) * pixelSize);
  }
  return PF_Err_NONE;
}

}  // namespace effecthost
