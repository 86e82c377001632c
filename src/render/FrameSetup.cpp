#include "render/FrameSetup.h"

#include <cmath>
#include <cstring>

#include "host/Suites.h"
#include "render/OpeningContext.h"
#include "render/OpeningKernel.h"
#include "render/RenderScale.h"

namespace {

struct Iterate8 {
  using Suite = PF_Iterate8Suite1;
  static constexpr const char* kSuiteName = kPFIterate8Suite;
  static constexpr int32_t kSuiteVersion = kPFIterate8SuiteVersion1;
  static constexpr PF_IteratePixel8Func kKernel = OpeningPixel8;
};

struct Iterate16 {
  using Suite = PF_Iterate16Suite1;
  static constexpr const char* kSuiteName = kPFIterate16Suite;
  static constexpr int32_t kSuiteVersion = kPFIterate16SuiteVersion1;
  static constexpr PF_IteratePixel16Func kKernel = OpeningPixel16;
};

struct PointValue {
  double x;  // world pixels
  double y;
};

// A failed check-out leaves nothing checked out; the check-in's own result is not acted on.
PF_Err ReadPoint(PF_InData* inData, PF_ParamIndex index, PointValue* point) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  const PF_Err err = inData->inter.checkout_param(inData->effect_ref, index, inData->current_time,
                                                  inData->time_step, inData->time_scale, &def);
  if (err != PF_Err_NONE) {
    return err;
  }
  point->x = def.u.td.x_value / 65536.0;
  point->y = def.u.td.y_value / 65536.0;
  inData->inter.checkin_param(inData->effect_ref, &def);
  return PF_Err_NONE;
}

PF_Err CopyThrough(const RenderRequest& request) {
  return request.inData->utils->copy(request.inData->effect_ref, request.input, request.output, nullptr, nullptr);
}

template <class Depth>
PF_Err RenderOpeningAtDepth(RenderRequest& request) {
  PF_InData* inData = request.inData;
  const RenderScale scale = ComputeRenderScale(*inData);
  const double edgeScale = 1.0 / ((scale.invScaleY + scale.invScaleX) * 1.414 * 0.5);

  PointValue a{};
  PointValue b{};
  PF_Err err = ReadPoint(inData, PARAM_POINT_A, &a);
  if (err != PF_Err_NONE) {
    return err;
  }
  err = ReadPoint(inData, PARAM_POINT_B, &b);
  if (err != PF_Err_NONE) {
    return err;
  }
  const double slider = ReadFixedParam(inData, PARAM_AMOUNT, &err);
  if (err != PF_Err_NONE) {
    return err;
  }

  const double amount = slider * 0.005;
  if (amount == 0.0) {
    return CopyThrough(request);
  }

  const double ax = a.x * scale.invScaleX;
  const double ay = a.y * scale.invScaleY;
  const double bx = b.x * scale.invScaleX;
  const double by = b.y * scale.invScaleY;
  const double dx = ax - bx;
  const double dy = ay - by;
  const double length = inData->utils->ansi.sqrt(dy * dy + dx * dx);
  if (length < 0.001) {
    return CopyThrough(request);
  }

  OpeningContext context{};
  context.pointAX = ax;
  context.pointAY = ay;
  context.dirY = -dy / length;
  context.dirX = -dx / length;
  context.dirYOverLen = context.dirY / length;
  context.dirXOverLen = context.dirX / length;
  context.radiusX = std::fabs(context.dirY * amount);
  context.radiusY = std::fabs(context.dirX * amount);
  context.amount = amount;
  context.reach = length * amount;
  context.length = length;
  context.highQuality = request.highQuality;
  context.invScaleX = scale.invScaleX;
  context.invScaleY = scale.invScaleY;
  context.fixedScaleX = scale.fixedScaleX;
  context.fixedScaleY = scale.fixedScaleY;
  context.edgeScale = edgeScale;
  context.sample.src = request.input;
  context.inData = inData;

  SuiteCache suites(inData->pica_basicP);
  const auto* suite = suites.Get<typename Depth::Suite>(Depth::kSuiteName, Depth::kSuiteVersion);
  const PF_LRect& extent = request.output->extent_hint;
  return suite->iterate(inData, 0, extent.bottom - extent.top, request.input, &extent, &context, Depth::kKernel,
                        request.output);
}

}  // namespace

double ReadFixedParam(PF_InData* inData, PF_ParamIndex index, PF_Err* err) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  *err = inData->inter.checkout_param(inData->effect_ref, index, inData->current_time, inData->time_step,
                                      inData->time_scale, &def);
  if (*err != PF_Err_NONE) {
    return 0.0;
  }
  const double value = def.u.fd.value / 65536.0;
  inData->inter.checkin_param(inData->effect_ref, &def);
  return value;
}

PF_Err RenderOpening8(RenderRequest& request) { return RenderOpeningAtDepth<Iterate8>(request); }

PF_Err RenderOpening16(RenderRequest& request) { return RenderOpeningAtDepth<Iterate16>(request); }

PF_Err RenderOpening(RenderRequest& request) {
  if ((request.output->world_flags & PF_WorldFlag_DEEP) != 0) {
    return RenderOpening16(request);
  }
  return RenderOpening8(request);
}
