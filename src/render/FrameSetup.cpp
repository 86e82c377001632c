/*
 * Turns a render request into calls of the opening kernel across the output's extent. The output
 * world's flags pick a depth, and one template does the work for each depth, drawing its suite,
 * kernels and row functions from a small traits struct. Parameters are read first and become
 * geometry in a context on the stack. If the geometry says nothing changes, the input is copied
 * and no suite is acquired. Otherwise the context is completed before iteration starts, because
 * the kernels receive it as their refcon and may read it from several threads at once.
 */
#include "render/FrameSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/FloatWorlds.h"
#include "host/KernelLevel.h"
#include "host/PremultipliedWorlds.h"
#include "host/RowIterate.h"
#include "host/Suites.h"
#include "render/OpeningArea.h"
#include "render/OpeningContext.h"
#include "render/OpeningKernel.h"
#include "render/RenderScale.h"
#include "render/SimdLevel.h"

namespace {

// The version of a kernel for x86-64-v3, where the build has them.
#if defined(SKARVEL_SIMD_VERSIONS)
#define SKARVEL_V3_OR(kernel) kernel##V3
#else
// In a build without the v3 versions both names of a pair are the same function, so KernelLevel's
// answer makes no difference to the pixels.
#define SKARVEL_V3_OR(kernel) kernel
#endif

// The kernels' version for this processor, held lower where our own host says so (the setting that holds its
// samplers to the baseline), so that a render can match another machine's as a whole.
SimdLevel KernelLevel(SuiteCache& suites) {
  const SimdLevel level = ProcessorSimdLevel();
  // The host's setting can only lower the level, so a baseline processor is settled without
  // looking for the suite.
  if (level == SimdLevel::kBaseline) {
    return level;
  }
  const auto* cap =
      suites.Find<SkarvelHostKernelLevelSuite1>(kSkarvelHostKernelLevelSuite, kSkarvelHostKernelLevelSuiteVersion1);
  // A missing suite or an empty function slot counts as no limit, and the processor's own level
  // stands.
  if (cap == nullptr || cap->highest_level == nullptr) {
    return level;
  }
  // A limit below kV3 drops to the baseline; one at or above it leaves the level alone and cannot
  // raise it.
  return cap->highest_level() < static_cast<A_long>(SimdLevel::kV3) ? SimdLevel::kBaseline : level;
}

// The 8- and 16-bit samplers are the utility callbacks the context already reaches through inData.
struct Iterate8 {
  using Suite = PF_Iterate8Suite1;
  static constexpr const char* kSuiteName = kPFIterate8Suite;
  static constexpr int32_t kSuiteVersion = kPFIterate8SuiteVersion1;
  static constexpr PF_IteratePixel8Func kDraftKernel = OpeningPixel8;
  static constexpr PF_IteratePixel8Func kDraftKernelV3 = SKARVEL_V3_OR(OpeningPixel8);
  static constexpr PF_IteratePixel8Func kHighKernel = OpeningPixel8High;
  static constexpr PF_IteratePixel8Func kHighKernelV3 = SKARVEL_V3_OR(OpeningPixel8High);
  static constexpr SkarvelIterateRowFunc kDraftRow = OpeningRow8;
  static constexpr SkarvelIterateRowFunc kDraftRowV3 = SKARVEL_V3_OR(OpeningRow8);
  static constexpr SkarvelIterateRowFunc kHighRow = OpeningRow8High;
  static constexpr SkarvelIterateRowFunc kHighRowV3 = SKARVEL_V3_OR(OpeningRow8High);
  static void BindSampler(const Suite& /*suite*/, OpeningContext& /*context*/) {}
};

struct Iterate16 {
  using Suite = PF_iterate16Suite1;
  static constexpr const char* kSuiteName = kPFIterate16Suite;
  static constexpr int32_t kSuiteVersion = kPFIterate16SuiteVersion1;
  static constexpr PF_IteratePixel16Func kDraftKernel = OpeningPixel16;
  static constexpr PF_IteratePixel16Func kDraftKernelV3 = SKARVEL_V3_OR(OpeningPixel16);
  static constexpr PF_IteratePixel16Func kHighKernel = OpeningPixel16High;
  static constexpr PF_IteratePixel16Func kHighKernelV3 = SKARVEL_V3_OR(OpeningPixel16High);
  static constexpr SkarvelIterateRowFunc kDraftRow = OpeningRow16;
  static constexpr SkarvelIterateRowFunc kDraftRowV3 = SKARVEL_V3_OR(OpeningRow16);
  static constexpr SkarvelIterateRowFunc kHighRow = OpeningRow16High;
  static constexpr SkarvelIterateRowFunc kHighRowV3 = SKARVEL_V3_OR(OpeningRow16High);
  static void BindSampler(const Suite& /*suite*/, OpeningContext& /*context*/) {}
};

// The float sampler comes with the float iterate, in one suite of our own host.
struct IterateFloat {
  using Suite = SkarvelHostFloatSuite1;
  static constexpr const char* kSuiteName = kSkarvelHostFloatSuite;
  static constexpr int32_t kSuiteVersion = kSkarvelHostFloatSuiteVersion1;
  static constexpr SkarvelIteratePixelFloatFunc kDraftKernel = OpeningPixelFloat;
  static constexpr SkarvelIteratePixelFloatFunc kDraftKernelV3 = SKARVEL_V3_OR(OpeningPixelFloat);
  static constexpr SkarvelIteratePixelFloatFunc kHighKernel = OpeningPixelFloatHigh;
  static constexpr SkarvelIteratePixelFloatFunc kHighKernelV3 = SKARVEL_V3_OR(OpeningPixelFloatHigh);
  static constexpr SkarvelIterateRowFunc kDraftRow = OpeningRowFloat;
  static constexpr SkarvelIterateRowFunc kDraftRowV3 = SKARVEL_V3_OR(OpeningRowFloat);
  static constexpr SkarvelIterateRowFunc kHighRow = OpeningRowFloatHigh;
  static constexpr SkarvelIterateRowFunc kHighRowV3 = SKARVEL_V3_OR(OpeningRowFloatHigh);
  // Must run before iteration, since the context is the float kernels' only way to this sampler.
  static void BindSampler(const Suite& suite, OpeningContext& context) { context.areaSampleFloat = suite.area_sample; }
};

struct PointValue {
  double x;  // world pixels
  double y;
};

// A failed check-out leaves nothing checked out; the check-in's own result is not acted on.
PF_Err ReadPoint(PF_InData* inData, PF_ParamIndex index, PointValue* point) {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  const PF_Err err = inData->inter.checkout_param(inData->effect_ref, index, inData->current_time, inData->time_step,
                                                  inData->time_scale, &def);
  if (err != PF_Err_NONE) {
    return err;
  }
  // Coordinates are 16.16 fixed point, so a stored 98304 becomes 1.5 pixels. They are copied out
  // before the check-in, after which def is no longer ours to read.
  point->x = def.u.td.x_value / 65536.0;
  point->y = def.u.td.y_value / 65536.0;
  inData->inter.checkin_param(inData->effect_ref, &def);
  return PF_Err_NONE;
}

PF_Err CopyThrough(const RenderRequest& request) {
  // Null rectangles ask for the whole worlds, where the kernel path covers only the output's
  // extent_hint.
  return request.inData->utils->copy(request.inData->effect_ref, request.input, request.output, nullptr, nullptr);
}

// Depth is one of the Iterate structs. Their members are looked up by name here, so a further
// depth has to supply the same set, with kernels of the type its suite's iterate accepts.
template <class Depth>
PF_Err RenderOpeningAtDepth(RenderRequest& request) {
  PF_InData* inData = request.inData;
  const RenderScale scale = ComputeRenderScale(*inData);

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
  // Tested before the slider is used: a failed read yields 0, which OpeningGeometry would take for
  // a slider at 0 and answer with a plain copy, hiding the error.
  if (err != PF_Err_NONE) {
    return err;
  }

  // Zeroed as a whole because OpeningGeometry fills only the geometry. The sampling block keeps
  // its zeros except for src, and rows stays null unless the row suite is found.
  OpeningContext context{};
  if (!OpeningGeometry(scale, a.x, a.y, b.x, b.y, slider, inData->utils->ansi.sqrt, &context)) {
    return CopyThrough(request);
  }
  context.sample.src = request.input;
  context.inData = inData;
  context.premultiplied = (request.output->world_flags & SKARVEL_WorldFlag_PREMULTIPLIED) != 0;
  // The alpha-last flag counts only together with the float flag; on an 8-bit or 16-bit world it
  // is ignored.
  context.alphaLast = (request.output->world_flags & SKARVEL_WorldFlag_FLOAT) != 0 &&
                      (request.output->world_flags & SKARVEL_WorldFlag_ALPHA_LAST) != 0;

  // Declared in this scope so that the suites are released only after the iteration below has
  // returned. A null basic suite, or a missing iterate suite in Get, leaves as a thrown PF_Err and
  // not as a return value, so callers must be ready for both. Three suites at most are held here,
  // within the cache's capacity of four.
  SuiteCache suites(inData->pica_basicP);
  const auto* suite = suites.Get<typename Depth::Suite>(Depth::kSuiteName, Depth::kSuiteVersion);
  Depth::BindSampler(*suite, context);
  const PF_LRect& extent = request.output->extent_hint;
  // Decided once per frame, so all its pixels come from the same version of the kernel.
  const bool v3 = KernelLevel(suites) == SimdLevel::kV3;
  const bool high = request.highQuality;
  // Our own host hands over whole rows, which skip the columns beyond the band; any other host calls per pixel.
  const auto* rows = suites.Find<SkarvelHostRowSuite1>(kSkarvelHostRowSuite, kSkarvelHostRowSuiteVersion1);
  if (rows != nullptr) {
    // Set before the call because the row function sees only the context; on the per-pixel path
    // below it remains null.
    context.rows = rows;
    const SkarvelIterateRowFunc row =
        high ? (v3 ? Depth::kHighRowV3 : Depth::kHighRow) : (v3 ? Depth::kDraftRowV3 : Depth::kDraftRow);
    // Progress runs from 0 to the number of rows: an extent from 10 to 110 gives 100.
    return rows->iterate_rows(inData, 0, extent.bottom - extent.top, request.input, &extent, &context, row,
                              request.output);
  }
  const auto kernel =
      high ? (v3 ? Depth::kHighKernelV3 : Depth::kHighKernel) : (v3 ? Depth::kDraftKernelV3 : Depth::kDraftKernel);
  return suite->iterate(inData, 0, extent.bottom - extent.top, request.input, &extent, &context, kernel,
                        request.output);
}

}  // namespace

// Writes err on success too, so an earlier error held there is overwritten; check it after each
// call.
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

// The three fixed-depth entries trust the caller's choice and do not test the world's flags.
PF_Err RenderOpening8(RenderRequest& request) { return RenderOpeningAtDepth<Iterate8>(request); }

PF_Err RenderOpening16(RenderRequest& request) { return RenderOpeningAtDepth<Iterate16>(request); }

PF_Err RenderOpeningFloat(RenderRequest& request) { return RenderOpeningAtDepth<IterateFloat>(request); }

PF_Err RenderOpening(RenderRequest& request) {
  // Float is tested first, so a world that also carries the deep flag still renders as float.
  if ((request.output->world_flags & SKARVEL_WorldFlag_FLOAT) != 0) {
    return RenderOpeningFloat(request);
  }
  if ((request.output->world_flags & PF_WorldFlag_DEEP) != 0) {
    return RenderOpening16(request);
  }
  return RenderOpening8(request);
}
