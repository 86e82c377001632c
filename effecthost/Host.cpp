#include "Host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <thread>

#include "HostCallbacks.h"
#include "HostTables.h"

namespace effecthost {

namespace {

thread_local Host* tCurrentHost = nullptr;

// A host rounds its stored value to 16.16, saturating rather than wrapping.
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

double Ratio(PF_RationalScale r) { return static_cast<double>(r.num) / static_cast<double>(r.den); }

}  // namespace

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

ScopedCurrentHost::ScopedCurrentHost(Host* host) : previous_(tCurrentHost) { tCurrentHost = host; }
ScopedCurrentHost::~ScopedCurrentHost() { tCurrentHost = previous_; }
Host* CurrentHost() { return tCurrentHost; }

int DefaultThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

Host::Host(const Module& module, WorkerPool& pool) : Host(module) { pool_ = &pool; }

WorkerPool* Host::pool() {
  WorkerPool* pool = pool_.load(std::memory_order_acquire);
  if (pool != nullptr || threads_ == 1) {
    return pool;
  }
  const std::lock_guard<std::mutex> lock(poolMutex_);
  if (ownedPool_ == nullptr) {
    ownedPool_.reset(new (std::nothrow) WorkerPool(threads_));
    pool_.store(ownedPool_.get(), std::memory_order_release);
  }
  return ownedPool_.get();
}

Host::Host(const Module& module) : module_(module), threads_(DefaultThreadCount()) {
  FillUtilCallbacks(&utils_);
  FillInteractCallbacks(&inData_.inter);
  inData_.utils = &utils_;
  inData_.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
  inData_.quality = PF_Quality_HI;
  inData_.version = PF_SpecVersion{13, 28};
  inData_.num_params = 1;
  SetTime(0, 1, 24);
  inData_.field = PF_Field_FRAME;
  inData_.shutter_angle = 0;
  inData_.pre_effect_source_origin_x = 0;
  inData_.pre_effect_source_origin_y = 0;
  inData_.downsample_x = PF_RationalScale{1, 1};
  inData_.downsample_y = PF_RationalScale{1, 1};
  inData_.pixel_aspect_ratio = PF_RationalScale{1, 1};
  inData_.pica_basicP = BasicSuite();
}

void Host::SetDownsample(PF_RationalScale x, PF_RationalScale y) {
  inData_.downsample_x = x;
  inData_.downsample_y = y;
}

void Host::SetTime(A_long time, A_long step, A_u_long scale) {
  inData_.current_time = time;
  inData_.time_step = step;
  inData_.local_time_step = step;
  inData_.time_scale = scale;
  // The layer lasts at least to the end of the frame being rendered.
  inData_.total_time = std::max(inData_.total_time, time + step);
}

void Host::SetLayerSize(double width, double height) {
  layerWidth_ = width;
  layerHeight_ = height;
}

Host::ParamValue& Host::ValueOf(PF_ParamIndex index) {
  if (values_.size() <= static_cast<size_t>(index)) {
    values_.resize(static_cast<size_t>(index) + 1);
  }
  return values_[static_cast<size_t>(index)];
}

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

PF_Err Host::Command(PF_Cmd cmd, World* input, World* output) {
  ScopedCurrentHost current(this);
  inData_.pica_basicP = faults.nullBasicSuite ? nullptr : BasicSuite();
  inData_.num_params = static_cast<A_long>(definitions_.size()) + 1;

  // Entry 0 is the input layer; the others carry the definitions as the host holds them.
  std::vector<PF_ParamDef> params(definitions_.size() + 1);
  std::memset(static_cast<void*>(params.data()), 0, sizeof(PF_ParamDef) * params.size());
  params[0].param_type = PF_Param_LAYER;
  if (input != nullptr) {
    params[0].u.ld = input->world();
  }
  for (size_t i = 0; i < definitions_.size(); ++i) {
    params[i + 1] = definitions_[i];
  }
  std::vector<PF_ParamDef*> pointers(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    pointers[i] = &params[i];
  }

  currentInput_ = input;
  const PF_Err err = module_.mainEntry()(cmd, &inData_, &outData_, pointers.data(),
                                         output != nullptr ? &output->world() : nullptr, nullptr);
  currentInput_ = nullptr;
  return err;
}

PF_Err Host::ParamsSetup() {
  definitions_.clear();
  const PF_Err err = Command(PF_Cmd_PARAMS_SETUP);
  setUp_ = err == PF_Err_NONE;
  return err;
}

PF_Err Host::Render(World& input, World& output) {
  if (!setUp_) {
    PF_Err err = GlobalSetup();
    if (err == PF_Err_NONE) {
      err = ParamsSetup();
    }
    if (err != PF_Err_NONE) {
      return err;
    }
  }
  inData_.width = output.width();
  inData_.height = output.height();
  inData_.extent_hint = output.world().extent_hint;
  return Command(PF_Cmd_RENDER, &input, &output);
}

PF_Err Host::CheckoutParam(PF_ParamIndex index, A_long time, PF_ParamDef* param) {
  if (index < 1 || static_cast<size_t>(index) > definitions_.size()) {
    return PF_Err_INVALID_INDEX;
  }
  *param = definitions_[static_cast<size_t>(index) - 1];
  const ParamValue* value =
      static_cast<size_t>(index) < values_.size() ? &values_[static_cast<size_t>(index)] : nullptr;
  const bool isSet = value != nullptr && value->set;

  if (param->param_type == PF_Param_POINT) {
    // The layer's full-resolution size, from the input world when the caller gave none.
    double layerW = layerWidth_;
    double layerH = layerHeight_;
    if (layerW <= 0.0 && currentInput_ != nullptr) {
      layerW = currentInput_->width() / Ratio(inData_.downsample_x);
      layerH = currentInput_->height() / Ratio(inData_.downsample_y);
    }
    double x = param->u.td.x_dephault / 65536.0 / 100.0 * layerW;
    double y = param->u.td.y_dephault / 65536.0 / 100.0 * layerH;
    if (isSet) {
      x = value->point.x.At(time);
      y = value->point.y.At(time);
    }
    // Points reach the effect in world pixels: layer pixels times the downsample factor.
    param->u.td.x_value = ToFixed(x * Ratio(inData_.downsample_x));
    param->u.td.y_value = ToFixed(y * Ratio(inData_.downsample_y));
  } else if (param->param_type == PF_Param_FIX_SLIDER) {
    param->u.fd.value = isSet ? ToFixed(value->slider.At(time)) : param->u.fd.dephault;
  }
  return PF_Err_NONE;
}

PF_Err HostCallbacks::CheckoutParam(PF_ProgPtr effectRef, PF_ParamIndex index, A_long time, A_long /*step*/,
                                    A_u_long /*scale*/, PF_ParamDef* param) {
  Host* host = HostOf(effectRef);
  if (host == nullptr || param == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  if (host->faults.failCheckoutOf == index) {
    return host->faults.checkoutError;
  }
  switch (host->faults.throwFromCheckout) {
    case Faults::Throw::kBadAlloc:
      throw std::bad_alloc();
    case Faults::Throw::kErrorCode:
      throw PF_Err(host->faults.thrownCode);
    case Faults::Throw::kOther:
      throw std::runtime_error("host fault");
    case Faults::Throw::kNothing:
      break;
  }
  const PF_Err err = host->CheckoutParam(index, time, param);
  if (err == PF_Err_NONE) {
    ++host->counters.checkouts;
  }
  return err;
}

PF_Err HostCallbacks::CheckinParam(PF_ProgPtr effectRef, PF_ParamDef* param) {
  Host* host = HostOf(effectRef);
  if (host == nullptr || param == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  ++host->counters.checkins;
  return host->faults.failCheckin ? host->faults.checkinError : PF_Err_NONE;
}

PF_Err HostCallbacks::AddParam(PF_ProgPtr effectRef, PF_ParamIndex index, PF_ParamDefPtr def) {
  Host* host = HostOf(effectRef);
  if (host == nullptr || def == nullptr || index != PF_ParamIndex_APPEND) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const auto newIndex = static_cast<PF_ParamIndex>(host->definitions_.size()) + 1;
  if (host->faults.refuseAddParamAt == newIndex) {
    return host->faults.addParamError;
  }
  ++host->counters.addParams;
  host->definitions_.push_back(*def);
  return PF_Err_NONE;
}

PF_Err HostCallbacks::Copy(PF_ProgPtr effectRef, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* /*srcRect*/,
                           PF_Rect* /*dstRect*/) {
  Host* host = HostOf(effectRef);
  if (host == nullptr || src == nullptr || dst == nullptr) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  if (host->faults.failCopy) {
    return host->faults.copyError;
  }
  if ((src->world_flags & PF_WorldFlag_DEEP) != (dst->world_flags & PF_WorldFlag_DEEP)) {
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  ++host->counters.copies;
  const size_t pixelSize = (dst->world_flags & PF_WorldFlag_DEEP) != 0 ? 8 : 4;
  const A_long width = std::min(src->width, dst->width);
  const A_long height = std::min(src->height, dst->height);
  for (A_long y = 0; y < height; ++y) {
    std::memcpy(reinterpret_cast<char*>(dst->data) + static_cast<size_t>(y) * dst->rowbytes,
                reinterpret_cast<const char*>(src->data) + static_cast<size_t>(y) * src->rowbytes,
                static_cast<size_t>(width) * pixelSize);
  }
  return PF_Err_NONE;
}

}  // namespace effecthost
