// Suites the effect acquires by name and version through the host's basic suite.
#pragma once

#include <cstddef>

#include "EffectWorld.h"
#include "HostBasics.h"

// Tables of host functions, called by slot position, so members the effect leaves alone still hold
// their place. SuiteCache asks the basic suite for a table by name and version and releases it on
// going out of scope, so the pointer must not outlive the cache. RenderOpeningAtDepth picks the
// table for the output's depth and passes its context to iterate as refcon.
struct PF_InData;

using SPErr = int32_t;
using SPBoolean = int32_t;  // a Windows BOOL

struct SPBasicSuite {
  // Nonzero means failure. SuiteCache also handles success with a null suite, which it gives back
  // at once through ReleaseSuite.
  SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, int32_t version);
  SPBoolean (*IsEqual)(const char* token1, const char* token2);
  SPErr (*AllocateBlock)(size_t size, void** block);
  SPErr (*FreeBlock)(void* block);
  SPErr (*ReallocateBlock)(void* block, size_t new_size, void** new_block);
  SPErr (*Undefined)();
};

#define kPFIterate8Suite "PF Iterate8 Suite"
// Lower-case "iterate16", unlike the 8-bit name; SuiteCache compares names with strcmp, so case
// counts.
#define kPFIterate16Suite "PF iterate16 Suite"
constexpr int32_t kPFIterate8SuiteVersion1 = 1;
constexpr int32_t kPFIterate16SuiteVersion1 = 1;

// iterate runs the pixel function over every pixel of area, possibly on several threads at once; the effect calls
// nothing else of these suites.
struct PF_Iterate8Suite1 {
  // The progress range is counted in rows: an extent from top 10 to bottom 110 is passed as 0 and
  // 100.
  PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
  PF_Err (*iterate_origin)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*, void*,
                           PF_IteratePixel8Func, PF_EffectWorld*);
  PF_Err (*iterate_lut)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, A_u_char*, A_u_char*, A_u_char*,
                        A_u_char*, PF_EffectWorld*);
  PF_Err (*iterate_origin_non_clip_src)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*,
                                        void*, PF_IteratePixel8Func, PF_EffectWorld*);
  PF_Err (*iterate_generic)(A_long, void*, PF_Err (*)(void*, A_long, A_long, A_long));
};

// There is no iterate_lut here, so iterate_origin_non_clip_src is the third slot, not the fourth
// as in the 8-bit table.
struct PF_iterate16Suite1 {
  PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                    const PF_Rect* area, void* refcon, PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
  PF_Err (*iterate_origin)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*, void*,
                           PF_IteratePixel16Func, PF_EffectWorld*);
  PF_Err (*iterate_origin_non_clip_src)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*,
                                        void*, PF_IteratePixel16Func, PF_EffectWorld*);
};
