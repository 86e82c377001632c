// The host functions handed to the module. None lets an exception out: each failure is the host's error code.
#pragma once

#include "Host.h"
#include "host/Callbacks.h"
#include "host/FloatWorlds.h"
#include "host/KernelLevel.h"
#include "host/RowIterate.h"
#include "host/Suites.h"
#include "render/SimdLevel.h"

namespace effecthost {

struct HostCallbacks {
  static PF_Err CheckoutParam(PF_ProgPtr effectRef, PF_ParamIndex index, A_long time, A_long step, A_u_long scale,
                              PF_ParamDef* param) noexcept;
  static PF_Err CheckinParam(PF_ProgPtr effectRef, PF_ParamDef* param) noexcept;
  static PF_Err AddParam(PF_ProgPtr effectRef, PF_ParamIndex index, PF_ParamDefPtr def) noexcept;
  static PF_Err Copy(PF_ProgPtr effectRef, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcRect,
                     PF_Rect* dstRect) noexcept;
};

// Whether a world's rows are long enough for its width in pixels of this type, whichever way they go: a world
// over an image whose rows go up steps back from one row to the next. Only the memory is checked, not the depth
// flag: which depth to use is the effect's choice, made by the output world.
template <class Pixel>
bool RowsHoldPixelsOf(const PF_EffectWorld& world) {
  const int64_t rowbytes = world.rowbytes;
  return world.width >= 0 && world.height >= 0 &&
         (rowbytes < 0 ? -rowbytes : rowbytes) >= static_cast<int64_t>(world.width) * int64_t{sizeof(Pixel)};
}

PF_Err AreaSample8(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel8* out) noexcept;
PF_Err AreaSample16(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel16* out) noexcept;
// The 16-bit sampler's footprint and weights over float pixels, unrounded: no value is clamped.
PF_Err AreaSampleFloat(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                       SkarvelPixelFloat* out) noexcept;

// Each version of the samplers gives the same bytes (render/SimdLevel.h).
struct SamplerVersion {
  PF_Err (*area8)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel8*) noexcept;
  PF_Err (*area16)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel16*) noexcept;
  PF_Err (*areaFloat)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, SkarvelPixelFloat*) noexcept;
  // The row suite's samplers of several samples a call.
  SkarvelSampleManyFunc<PF_Pixel8> many8;
  SkarvelSampleManyFunc<PF_Pixel16> many16;
  SkarvelSampleManyFunc<SkarvelPixelFloat> manyFloat;
};
SamplerVersion SamplersFor(SimdLevel level);
// The version that the effect's kernels (through the kernel level suite), the samplers and the PNG writer's rows
// run: the processor's, or the baseline when the environment's SKARVEL_SIMD is "x86-64", read once.
SimdLevel ChosenSimdLevel();

// While one lives, this thread's sampler calls for the command are tallied on the thread and added to its host's
// count when it dies, so that threads sampling at once do not contend on one counter. A host set to fail the Nth
// call is counted call by call, as it must be.
class ScopedSampleTally {
 public:
  explicit ScopedSampleTally(CommandCall* call) noexcept;
  ~ScopedSampleTally();
  ScopedSampleTally(const ScopedSampleTally&) = delete;
  ScopedSampleTally& operator=(const ScopedSampleTally&) = delete;

 private:
  CommandCall* previousCall_;
  int64_t previousCalls_;
};

// The basic suite serves the iterate suites, the float suite and the row suite. It has no effect reference and needs
// none: it works from any thread.
const SPBasicSuite* BasicSuite();
const PF_Iterate8Suite1* Iterate8Suite();
const PF_iterate16Suite1* Iterate16Suite();
// Our own host's float suite: float iterate and sampler, for the programs that link the effect.
const SkarvelHostFloatSuite1* FloatSuite();
// Our own host's row suite: iterate a row at a time, for the programs that link the effect.
const SkarvelHostRowSuite1* RowSuite();
const SkarvelHostKernelLevelSuite1* KernelLevelSuite();

// Basic suite tables bound to one host each, for hosts that count suites or fail them: each table's functions know
// their host without being told. A claim returns the table's index, or -1 when all are taken.
int ClaimBasicSuiteTable(Host* host) noexcept;
void ReleaseBasicSuiteTable(int index) noexcept;
const SPBasicSuite* BasicSuiteTable(int index) noexcept;

}  // namespace effecthost
